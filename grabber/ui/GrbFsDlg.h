// grabber/ui/GrbFsDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "grabber/engine/GrabberSettings.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrbFsDlgRes.h"
#include <vector>

// The list of one kind of filters (include or exclude): add, edit and delete, each made at once.
// The caller reads the list again after the dialog, whatever it returned.
class GrbFsDlg : public CDialog {
public:
    enum { IDD = IDD_GR_FILTERS };
    explicit GrbFsDlg(CWnd* parent = NULL) : CDialog(IDD, parent), caption("Filters"), filters(nullptr) {}

    CString caption;
    std::vector<GrFilter>* filters;  // not owned

    // The id of a new filter from "nextFilterID" under GrabberSts: the stored value plus one, 100
    // when there is none; the new id is stored.  False (logged) when the key cannot be opened.
    static bool AllocateFilterId(long* id);
    // The index of the first filter of that name (case folded), -1 when none has it; skip: an
    // index not to look at.
    static int FindByName(const std::vector<GrFilter>& list, const char* name, int skip = -1);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void InsertRow(int row, const GrFilter& filter);
    int SelectedRow() const;
    CString RowText(int row, int column) const;
    void EnableRowButtons(bool enable);
    void SayNameTaken(const char* name);

    HWND m_list = NULL;
    DialogFont m_font;
};

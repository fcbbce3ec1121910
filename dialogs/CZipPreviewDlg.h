// dialogs/CZipPreviewDlg.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CZipPreviewDlgRes.h"
#include <commctrl.h>
#include <vector>

class ZipDirectory;
class ZipEntry;
struct ZipIconJob;

// How the zip preview orders two entries by a column (0 name, 1 size, 2 packed size, 3 modified);
// an item compared with itself gives 0, two different items never do.
int CompareZipEntries(const ZipEntry& first, const ZipEntry& second, bool sameItem, int column, bool ascending);

// "Zip preview": the files inside an archive whose central directory has arrived, before the
// download is complete.  The directory stays the download's; the dialog only reads it on its
// own thread.  The list holds no items of its own: it asks for each row it shows, so that an
// archive of any size opens at once.
class CZipPreviewDlg : public CDialog {
public:
    enum { IDD = IDD_ZIP_PREVIEW };
    CZipPreviewDlg(const wchar_t* archiveName, ZipDirectory* directory, CWnd* parent = NULL);
    ~CZipPreviewDlg();

    ZipDirectory* directory;
    WideString archiveName;
    int sortColumn;
    int ascending;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The entry a row shows (its position in the directory), or -1.
    int EntryOfRow(int row) const;

private:
    void OnColumnClick(int column);
    void FillItem(LVITEMA& item) const;
    void FillItem(LVITEMW& item) const;
    CString CellText(int entry, int column) const;
    int FindRow(const char* prefix, int start) const;
    void Reorder(const std::vector<int>& order);
    void StartIconThread();
    void ShowFoundIcons();
    void StopIconThread();
    HWND m_list;
    std::vector<int> m_order;  // by row: the entry it shows
    std::vector<int> m_icons;  // by entry: its system icon
    // The icon worker: it finds each entry's icon on its own thread and hands them over in turns.
    ZipIconJob* m_iconJob;
    HANDLE m_iconThread;
};

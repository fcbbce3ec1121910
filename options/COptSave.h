// options/COptSave.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CString.h"

// One download category as the "Save to" page shows and changes it.
struct SaveToCategory {
    CString displayName;
    CString mask;
    WideString folder;
    BYTE rememberLastFolder = 0;
};

// The program's download categories, lent to the page; Put stores the whole list at once.
class SaveToCategories {
public:
    virtual ~SaveToCategories() {}
    virtual int Count() const = 0;
    virtual bool Get(int index, SaveToCategory& category) const = 0;
    virtual void Put(int index, const SaveToCategory& category) = 0;
};

// The folder dialog: false when cancelled.  The system's by default; tests install their own.
typedef bool (*FolderChooser)(HWND owner, const char* title, const WideString& preselected, WideString& chosen);

// The "Save to" tab of the options sheet: everything is written at once.
class COptSave : public COptionsPage {
public:
    COptSave();

    // Only before the page's window is made; null: only "General" is listed.
    void SetCategories(SaveToCategories* categories) { m_categories = categories; }
    void Lend(const OptionsSheetContext& context) override { m_categories = context.categories; }

    // Stores the shown folder and the remember box for the selected category.
    void StoreCategoryFolder();

    // The folder as the page shows it: the user's "Personal" folder as its last component.
    static WideString DisplayForm(const WideString& folder);
    // The stored default folder: LocalPathW when it is whole UTF-16 text, else LocalPath, else
    // empty.
    static WideString StoredDefaultFolder();
    // Returns the chooser it replaced; null puts the system's back.
    static FolderChooser SetFolderChooser(FolderChooser chooser);

protected:
    BOOL OnInitDialog() override;

private:
    void ShowTemporaryFolder();
    void ShowFolder(const WideString& folder);
    void SetLabels(const char* name);
    int SelectedCategory(CString& name) const;
    void OnCategorySelected();
    void OnBrowse();
    void OnRemember();
    void OnTypesKillFocus();
    void OnTempBrowse();

    SaveToCategories* m_categories = nullptr;
    WideString m_shownFolder;
    OptionsPageLook m_look;

    DECLARE_MESSAGE_MAP()
};

// options/COptSitesPasswords.h
#pragma once
#include "options/COptionsPage.h"
#include "options/OptionsPageLook.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/COptSitesPasswordsRes.h"
#include <map>

class SiteLoginStore;

// The Sites Logins page: the stored logins per site or site folder, each change stored at once
// and offered to the downloads of the site.  Passwords are never shown: the list gives a fixed
// mask, whatever the password's length.
class COptSitesPasswords : public COptionsPage {
public:
    enum { IDD = IDD_OPT_SITES_PASSWORDS };

    COptSitesPasswords();
    ~COptSitesPasswords() override;

    void Lend(const OptionsSheetContext& context) override;

    static const char kPasswordMask[];

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnNew();
    void OnEdit();
    void OnRemove();

    DECLARE_MESSAGE_MAP()

private:
    void AddColumns();
    void AddRow(const CString& key, const CString& user);
    void DeleteRow(LPARAM id);
    int RowOf(LPARAM id) const;
    LPARAM SelectedId() const;
    bool Has(const CString& key) const;
    // Stores the login, lists it and offers it to the site's downloads; false when the store
    // refused it (nothing changed).
    bool SaveAndList(const CString& key, const CString& user, const CString& password);

    OptionsPageLook m_look;
    HFONT m_tahoma;
    SiteLoginStore* m_store;
    // The store's key of each row by the row's id: what Edit and Remove act on, whatever the row
    // shows.
    std::map<LPARAM, CString> m_rowKeys;
    LPARAM m_nextId;
};

// options/COptFileTypes.h
#pragma once
#include <windows.h>
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CString.h"

class HostPatternList;

// The "File types" tab of the options sheet: the extension list is written when its edit loses
// focus and at OK (Apply), the exception sites at OK.
class COptFileTypes : public COptionsPage {
public:
    COptFileTypes();

    // Only before the page's window is made.  Without a list the site edit starts empty and OK
    // stores no sites; without an editor "Edit list ..." is disabled.
    void SetExceptionServers(HostPatternList* servers) { m_servers = servers; }
    void SetAddressExceptionsEditor(AddressExceptionsEditor editor) { m_editor = editor; }
    void Lend(const OptionsSheetContext& context) override
    {
        m_servers = context.exceptionServers;
        m_editor = context.addressExceptions;
    }

    bool Apply() override;
    // Set by Apply when the extension list differs from the opening one other than by case.
    bool ExtensionsChanged() const { return m_extensionsChanged != 0; }

    static const char kBuiltInExtensions[];

protected:
    BOOL OnInitDialog() override;

private:
    void OnTypesDefault();
    void OnSitesDefault();
    void OnTypesKillFocus();
    void OnEditAddresses();

    HostPatternList* m_servers = nullptr;
    AddressExceptionsEditor m_editor = nullptr;
    CString m_openingExtensions;
    BYTE m_extensionsChanged = 0;
    OptionsPageLook m_look;

    DECLARE_MESSAGE_MAP()
};

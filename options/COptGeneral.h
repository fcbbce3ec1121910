// options/COptGeneral.h
#pragma once
#include "options/COptionsPage.h"
#include "options/OptionsPageLook.h"
#include "options/OptionsSheet.h"
#include <commctrl.h>

class GeneralPageBrowsers;
struct GeneralBrowserRow;
class SpecialKeysSettings;

// The advanced box's command to the sheet; lParam 1 switches the advanced integration on, 0 off.
enum { ID_SWITCH_ADV_INTEGRATION = 5114 };

// What both General pages share: the start-up, clipboard and click-agent switches, written at
// once from the box's state, the special keys, the browsers' editors and the browser list.
class COptGeneralBase : public COptionsPage {
public:
    explicit COptGeneralBase(UINT nIDTemplate) : COptionsPage(nIDTemplate), m_dialogId(nIDTemplate) {}
    void Lend(const OptionsSheetContext& context) override;

    // LaunchOnStart and the Run value as the box says: on writes only "OrxApp", the program's path
    // quoted; off removes "OrxApp" and "Orx".
    static void StoreLaunchOnStart(bool on);
    // True while the page's advanced box asks the sheet to switch.
    bool IsAskingSheet() const { return m_asking; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void AddRow(const GeneralBrowserRow& row);
    void SetRowChecked(int row, bool on);
    int RowData(int row) const;
    HWND List() const;
    bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    void AskSheetToSwitch(int on);
    virtual void OnAdvanced() = 0;
    virtual void OnAddBrowser() = 0;

    GeneralPageBrowsers* m_browsers = nullptr;
    SpecialKeysSettings* m_keys = nullptr;
    BYTE m_initialising = 1;

private:
    void OnLaunch();
    void OnClipboard();
    void OnClickAgent();
    void OnKeys();
    void OnEditMenu();
    void OnEditPanel();

    UINT m_dialogId;
    bool m_asking = false;
    OptionsPageLook m_look;
};

// The General page of advanced integration: the user's browser list, stored at the sheet's OK.
class COptGeneral : public COptGeneralBase {
public:
    COptGeneral();
    bool Apply() override;

protected:
    BOOL OnInitDialog() override;
    void OnAdvanced() override;
    void OnAddBrowser() override;
};

// The General page of basic integration: checking a detected browser switches it at once.
class COptGeneralOld : public COptGeneralBase {
public:
    COptGeneralOld();

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnAdvanced() override;
    void OnAddBrowser() override;

private:
    void OnRowChanged(const NMLISTVIEW& change);
    void OnDetails();
    void OnReintegrate();
    void CheckRowOfType(int type);
};

// grabber/ui/CDeleteTempFilesDlg.h
#pragma once
#include "dialogs/AnimatedProgressBar.h"
#include "grabber/ui/GrBusySteps.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDeleteTempFilesDlgRes.h"

// What the grabber waits for (the lParam of the main window's wait commands).
enum GrWaitKind {
    kGrWaitDeleteTemp = 1,
    kGrWaitSaveProject = 2,
    kGrWaitDeleteProject = 3,
    kGrWaitApplyChanges = 4,
    kGrWaitLoadProject = 5,
    kGrWaitCheckChanges = 6,
    kGrWaitManualLogin = 7,
    kGrWaitConfiguration = 8,  // the options sheet's integration switch
};

enum { ID_GR_WAIT_KIND = 5176, ID_GR_WAIT_PERCENT = 5182 };

// The wait dialog shown while the grabber or the options sheet blocks the user-interface thread:
// a busy light, a text of the kind and a percentage.  Runs modally on a thread of its own; other
// threads only post to it.  On initialisation it puts its window into the registration slot;
// whoever closes it empties the slot.
class CDeleteTempFilesDlg : public CDialog {
public:
    enum { IDD = IDD_GR_WAIT, kBusyTimer = 1, kBusyTickMs = 150 };
    CDeleteTempFilesDlg(int kind, CWnd* owner, volatile HWND* registration);

    // The text 1566 of a kind, UTF-16: "<kind>. Please wait..." or "Please wait..." alone.
    static void KindText(int kind, wchar_t* text, int capacity);
    // Kinds whose percentage stays on screen when the kind changes.
    static bool KeepsPercentage(int kind);
    // The dialog's window while it was open; it stays known after the dialog ended.
    HWND Window() const { return m_window; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ApplyKind(int kind);
    void OnBusyTick();

    int m_kind;
    int m_step;
    volatile HWND* m_registration;
    HWND m_window;
    AnimatedProgressBar m_cells[kGrBusyCellCount];
};

// The main window's wait-dialog opener (its thread's body): runs the dialog of the kind modally,
// owned by the desktop, registered in the slot while it is open.
void RunGrabberWaitDialog(int kind, volatile HWND* registration);

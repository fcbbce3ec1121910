// dialogs/CDownloadCompleteDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "dialogs/DragFileList.h"
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDownloadCompleteDlgRes.h"

// "Download complete": how much came, from where and to where, and Open, Open with..., Open
// folder or Close; the caller carries out the chosen action after the dialog has closed.  The
// drag handle drags the file out as a file drop.
class CDownloadCompleteDlg : public CDialog {
public:
    enum { IDD = IDD_DOWNLOAD_COMPLETE };
    // The choices, as the engine's CompletionChoice numbers them.
    enum Action { kNone = 0, kOpen = 1, kOpenFolder = 2, kOpenWith = 3 };

    CDownloadCompleteDlg(__int64 bytes, int sizeKnown, const wchar_t* savedPath, const wchar_t* address,
                         HWND owner);
    ~CDownloadCompleteDlg() override;

    int action;  // after IDOK
    WideString savedPath;
    WideString address;
    __int64 bytes;
    int sizeKnown;
    HWND owner;  // the download's progress window, hidden with the dialog minimised

    // For tests: the balloon tip while it is shown, and the tooltip of the drag handle.
    HWND BalloonTip() const { return m_balloon; }
    HWND ToolTip() const { return m_toolTipActive ? m_toolTip : NULL; }
    const DragFileList& DragHandle() const { return m_drag; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HWND ReplaceEdit(int id);
    void ShowTexts();
    void ShowQuietly();
    void OnDontShowAgain();
    void OnTimer(UINT_PTR id);
    void OfferPlayer(const char* setting, const char* kind);
    void FollowDragHandle();
    POINT DragHandleCorner() const;

    DragFileList m_drag;
    HWND m_toolTip;
    int m_toolTipActive;
    HWND m_balloon;
    HWND m_addressEdit;
    HWND m_pathEdit;
    int m_wideTexts;
    DialogFont m_font;
};

// The program's completion dialog as the engine reaches it: the chosen action (kNone for Close).
int RunDownloadCompleteDlg(__int64 bytes, int sizeKnown, const wchar_t* savedPath, const wchar_t* address,
                           HWND owner);

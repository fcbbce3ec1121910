// app/CDropTargetDlg.h
#pragma once
#include <windows.h>
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDropTargetDlgRes.h"

class CDownloaderDlg;
class COleListCtrlDropTarget;

// The picture of the drop-target window: an OLE drop target of the download list's kind, which
// accepts the "Hyperlink" and "UniformResourceLocator" formats.
class CDropTargetPicture : public CWnd {
public:
    CDropTargetPicture() : m_target(nullptr) {}
    ~CDropTargetPicture() override;

    // Registers the picture as a drop target whose drops go to the main window.
    void Initialize(CDownloaderDlg* owner);
    void Revoke();

private:
    COleListCtrlDropTarget* m_target;
};

// "Orx drop target. Drop web-links for downloading here": a tiny window near the lower right
// corner of the screen.  Enter and Escape leave it open; its caption's close button hides it and
// tells the main window (5106).
class CDropTargetDlg : public CDialog {
public:
    enum { IDD = IDD_DROP_TARGET };
    explicit CDropTargetDlg(CDownloaderDlg* owner);
    ~CDropTargetDlg() override;

    // Right edge 25 and bottom edge 30 pixels from the screen's, the size kept.
    static POINT PlaceOnScreen(int screenWidth, int screenHeight, const RECT& window);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CDownloaderDlg* m_owner;
    CDropTargetPicture m_picture;
    HFONT m_font;
};

// Writes ShowDropTarget as 1 or 0.
void SaveShowDropTarget(bool visible);

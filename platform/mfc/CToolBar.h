// platform/mfc/CToolBar.h
#pragma once
#include "platform/mfc/CToolBarCtrl.h"

// The program's toolbar resource type: the resource compiler has no toolbar statement.  Its data,
// in WORDs: version 1, image width, image height, button count, then one command per button
// (0 a separator).
#define RT_ORX_TOOLBAR MAKEINTRESOURCEA(241)

// A toolbar window with the control inside; here the window is the control itself.
class CToolBar : public CToolBarCtrl {
public:
    // ctrlStyle: TBSTYLE_* and CCS_*; style: WS_* (WS_CHILD is added).
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID);
    // The buttons of a toolbar resource of the program; image n goes to the n-th button that is
    // no separator.  FALSE for a missing or malformed resource, with no button added.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL SetButtonText(int nIndex, LPCSTR lpszText);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    CToolBarCtrl& GetToolBarCtrl() { return *this; }
    ~CToolBar() override;
};

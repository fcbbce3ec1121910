// grabber/ui/GrSMDlgLayout.cpp
// The site grabber window's layout: the list and the tree follow the window's size, the bottom
// controls keep their places below the list, and a splitter between tree and list moves them.
#include "grabber/ui/GrSMDlg.h"
#include "foundation/GlobalErrorLog.h"

namespace {

const int kBottomIds[] = {IDC_GRS_CLOSE, IDC_GRS_BACK, IDC_GRS_NEXT, IDC_GRS_LINE, IDC_GRS_CELL1,
                          IDC_GRS_CELL2, IDC_GRS_CELL3, IDC_GRS_CELL4, IDC_GRS_CELL5};
const int kRightIds[] = {IDC_GRS_CLOSE, IDC_GRS_BACK, IDC_GRS_NEXT};


} // namespace

RECT GrSMDlg::ChildRect(int id) const
{
    RECT rect = {};
    HWND child = ::GetDlgItem(m_hWnd, id);
    if (child) {
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

void GrSMDlg::MoveChild(int id, const RECT& rect)
{
    HWND child = ::GetDlgItem(m_hWnd, id);
    if (child)
        ::MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

void GrSMDlg::RecordLayout()
{
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    const RECT list = ChildRect(IDC_GRS_LIST);
    const RECT tree = ChildRect(IDC_GRS_TREE);
    m_listRight = client.right - list.right;
    m_listBottom = client.bottom - list.bottom;
    for (int id : kBottomIds)
        m_belowList[id] = ChildRect(id).top - list.bottom;
    for (int id : kRightIds)
        m_fromRight[id] = client.right - ChildRect(id).left;
    m_splitterMin = tree.left + kSplitterLeftMargin;
    m_splitterMax = tree.right + kSplitterRightMargin;
}

void GrSMDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (m_holdingSelection || !info)
        return;
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
}

void GrSMDlg::OnSizing(UINT edge, RECT* rect)
{
    try {
        if (m_holdingSelection || !rect)
            return;
        if (rect->right - rect->left < kMinWidth) {
            if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
                rect->left = rect->right - kMinWidth;
            else
                rect->right = rect->left + kMinWidth;
        }
        if (rect->bottom - rect->top < kMinHeight) {
            if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
                rect->top = rect->bottom - kMinHeight;
            else
                rect->bottom = rect->top + kMinHeight;
        }
    } catch (...) {
        LogFailure("OnSizing");
    }
}

void GrSMDlg::OnSize(int width, int height)
{
    try {
        if (!m_layoutReady)
            return;
        if (m_toolBar.m_hWnd)
            m_toolBar.AutoSize();
        RECT list = ChildRect(IDC_GRS_LIST);
        list.right = width - m_listRight;
        list.bottom = height - m_listBottom;
        if (list.right < list.left)
            list.right = list.left;
        if (list.bottom < list.top)
            list.bottom = list.top;
        MoveChild(IDC_GRS_LIST, list);
        RECT tree = ChildRect(IDC_GRS_TREE);
        tree.bottom = tree.top + (list.bottom - list.top);
        MoveChild(IDC_GRS_TREE, tree);
        for (int id : kBottomIds) {
            RECT rect = ChildRect(id);
            const int h = rect.bottom - rect.top, w = rect.right - rect.left;
            rect.top = list.bottom + m_belowList[id];
            rect.bottom = rect.top + h;
            if (m_fromRight.count(id)) {
                rect.left = width - m_fromRight[id];
                rect.right = rect.left + w;
            } else if (id == IDC_GRS_LINE) {
                rect.right = list.right;
            }
            MoveChild(id, rect);
        }
        ::InvalidateRect(m_hWnd, NULL, TRUE);
    } catch (...) {
        LogFailure("OnSize");
    }
}

bool GrSMDlg::InSplitter(POINT point) const
{
    const RECT tree = ChildRect(IDC_GRS_TREE);
    const RECT list = ChildRect(IDC_GRS_LIST);
    return point.x >= tree.right && point.x < list.left && point.y >= list.top && point.y < list.bottom;
}

bool GrSMDlg::OnSetCursor()
{
    POINT point = {};
    ::GetCursorPos(&point);
    ::ScreenToClient(m_hWnd, &point);
    if (!m_dragging && !InSplitter(point))
        return false;
    ::SetCursor(LoadCursor(NULL, IDC_SIZEWE));
    return true;
}

void GrSMDlg::OnSplitterMouse(UINT message, LPARAM lParam)
{
    try {
        const POINT point = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        if (message == WM_LBUTTONDOWN)
            OnSplitterDown(point);
        else if (message == WM_MOUSEMOVE)
            OnSplitterMove(point);
        else
            OnSplitterUp();
    } catch (...) {
        // A failing drag drops its drawing context.
        if (m_dragDc)
            ::ReleaseDC(m_hWnd, m_dragDc);
        m_dragDc = NULL;
        m_dragging = false;
        ::ReleaseCapture();
    }
}

void GrSMDlg::OnSplitterDown(POINT point)
{
    if (!InSplitter(point))
        return;
    const RECT tree = ChildRect(IDC_GRS_TREE);
    const RECT list = ChildRect(IDC_GRS_LIST);
    m_dragRect.left = tree.right;
    m_dragRect.right = list.left;
    m_dragRect.top = list.top;
    m_dragRect.bottom = list.bottom;
    ::SetCapture(m_hWnd);
    m_dragging = true;
    m_dragDc = ::GetDC(m_hWnd);
    if (m_dragDc)
        ::DrawFocusRect(m_dragDc, &m_dragRect);
}

void GrSMDlg::OnSplitterMove(POINT point)
{
    if (!m_dragging)
        return;
    const int width = m_dragRect.right - m_dragRect.left;
    int centre = point.x;
    if (centre < m_splitterMin)
        centre = m_splitterMin;
    if (centre > m_splitterMax)
        centre = m_splitterMax;
    if (m_dragDc)
        ::DrawFocusRect(m_dragDc, &m_dragRect);
    m_dragRect.left = centre - width / 2;
    m_dragRect.right = m_dragRect.left + width;
    if (m_dragDc)
        ::DrawFocusRect(m_dragDc, &m_dragRect);
}

void GrSMDlg::OnSplitterUp()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ::ReleaseCapture();
    if (m_dragDc) {
        ::DrawFocusRect(m_dragDc, &m_dragRect);
        ::ReleaseDC(m_hWnd, m_dragDc);
        m_dragDc = NULL;
    }
    RECT tree = ChildRect(IDC_GRS_TREE);
    RECT list = ChildRect(IDC_GRS_LIST);
    if (tree.right == m_dragRect.left)
        return;
    tree.right = m_dragRect.left;
    list.left = m_dragRect.right;
    MoveChild(IDC_GRS_TREE, tree);
    MoveChild(IDC_GRS_LIST, list);
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    m_listRight = client.right - list.right;
    for (int id : kRightIds)
        m_fromRight[id] = client.right - ChildRect(id).left;
    ::InvalidateRect(m_hWnd, NULL, TRUE);
}

// app/FlatButton.cpp
#include "app/FlatButton.h"

bool FlatButton::hover = false;

namespace {

const UINT_PTR kHoverTimer = 1;

void Frame(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight)
{
    HPEN light = CreatePen(PS_SOLID, 1, topLeft), dark = CreatePen(PS_SOLID, 1, bottomRight);
    HGDIOBJ old = SelectObject(dc, light);
    MoveToEx(dc, r.left, r.bottom - 1, NULL);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, dark);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left - 1, r.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

} // namespace

FlatButton::FlatButton()
    : hotTextColour(RGB(0, 0, 255)), faceColour(GetSysColor(COLOR_BTNFACE)), textColour(GetSysColor(COLOR_BTNTEXT)),
      lastRect()
{
}

void FlatButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    HDC dc = item->hDC;
    lastRect = item->rcItem;
    RECT frame = {lastRect.left, lastRect.top - 1, lastRect.right, lastRect.bottom - 1};
    if (item->itemState & ODS_SELECTED)
        Frame(dc, frame, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        Frame(dc, frame, faceColour, faceColour);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    RECT text = {lastRect.left, lastRect.top - 3, lastRect.right, lastRect.bottom - 3};
    if (item->itemState & ODS_DISABLED) {
        HBRUSH grey = GetSysColorBrush(COLOR_GRAYTEXT);
        SIZE size = {};
        GetTextExtentPoint32A(dc, "x", 1, &size);
        GrayStringA(dc, grey, NULL, reinterpret_cast<LPARAM>("x"), 1, text.left + (text.right - text.left - size.cx) / 2,
                    text.top + (text.bottom - text.top - size.cy) / 2, 0, 0);
    } else {
        DrawTextA(dc, "x", 1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void FlatButton::OnMouseMove()
{
    SetTimer(m_hWnd, kHoverTimer, 10, NULL);
}

void FlatButton::OnTimer()
{
    POINT cursor;
    GetCursorPos(&cursor);
    RECT window;
    GetWindowRect(m_hWnd, &window);
    if (!PtInRect(&window, cursor)) {
        KillTimer(m_hWnd, kHoverTimer);
        if (hover)
            InvalidateRect(m_hWnd, NULL, TRUE);
        hover = false;
        return;
    }
    if (hover)
        return;
    hover = true;
    HDC dc = GetDC(m_hWnd);
    if (!dc)
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    OffsetRect(&client, 0, -1);
    HBRUSH face = CreateSolidBrush(faceColour);
    FillRect(dc, &client, face);
    DeleteObject(face);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, hotTextColour);
    RECT text = {lastRect.left, lastRect.top - 3, lastRect.right, lastRect.bottom - 3};
    DrawTextA(dc, "x", 1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Frame(dc, lastRect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    ReleaseDC(m_hWnd, dc);
}

LRESULT FlatButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE)
        OnMouseMove();
    else if (message == WM_TIMER && wParam == kHoverTimer) {
        OnTimer();
        return Default(message, wParam, lParam);
    }
    return Default(message, wParam, lParam);
}

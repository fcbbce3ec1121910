// options/OptionsPageLook.cpp
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "foundation/LanguageManager.h"
#include "foundation/LocalizedDialog.h"
#include "platform/mfc/CWnd.h"

OptionsPageLook::~OptionsPageLook()
{
    if (m_bold)
        ::DeleteObject(m_bold);
    if (m_tahoma)
        ::DeleteObject(m_tahoma);
}

void OptionsPageLook::Apply(CWnd* page, UINT dialogId, int headerId, LangTextId headerText)
{
    if (!page || !page->m_hWnd)
        return;
    if (COptionsPage* optionsPage = dynamic_cast<COptionsPage*>(page))
        optionsPage->SetHeader(headerId);
    HWND header = ::GetDlgItem(page->m_hWnd, headerId);
    if (header && !m_bold) {
        LOGFONTA face = {};
        HFONT current = reinterpret_cast<HFONT>(::SendMessageA(header, WM_GETFONT, 0, 0));
        if (current && ::GetObjectA(current, sizeof(face), &face)) {
            face.lfWeight = FW_BOLD;
            m_bold = ::CreateFontIndirectA(&face);
        }
    }
    if (!g_languageManager.languageFileInUse) {
        if (m_bold)
            ::SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(m_bold), TRUE);
        return;
    }
    if (!m_tahoma)
        m_tahoma = LocalizeDialogWithFont(page->m_hWnd, page, dialogId);
    else
        g_languageManager.LocalizeDialog(page, dialogId);
    if (header) {
        // The bold face after the Tahoma rule, which reaches every child.
        if (m_bold)
            ::SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(m_bold), TRUE);
        ::SetWindowTextA(header, GetFixedText(headerText));
    }
}

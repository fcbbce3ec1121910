// platform/CContinueCancelDlg.cpp
#include "platform/CContinueCancelDlg.h"
#include "foundation/GlobalErrorLog.h"
#include <commctrl.h>
#include <vector>

namespace {

const char kProductName[] = "Orvex";

ContinueCancelHandler& Handler()
{
    static ContinueCancelHandler handler;
    return handler;
}

// Builds the dialog in memory when the program carries no template 300 of its own.
class TemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const char* text)
    {
        for (; *text; ++text)
            Word(static_cast<unsigned char>(*text));
        Word(0);
    }
    void AlignDword()
    {
        if (m_words.size() % 2)
            Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const char* text)
    {
        AlignDword();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(x);
        Word(y);
        Word(cx);
        Word(cy);
        Word(id);
        Word(0xFFFF);
        Word(classAtom);
        Text(text);
        Word(0);
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    std::vector<WORD> m_words;
};

const WORD kButtonAtom = 0x0080;
const WORD kStaticAtom = 0x0082;

void BuildTemplate(TemplateWriter& w)
{
    w.Dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    w.Dword(0);
    w.Word(4);  // controls
    w.Word(0);
    w.Word(0);
    w.Word(230);
    w.Word(74);
    w.Word(0);
    w.Word(0);
    w.Text(kProductName);
    w.Word(8);
    w.Text("MS Shell Dlg");
    w.Item(SS_ICON, 7, 7, 21, 20, CContinueCancelDlg::IDC_CONTINUE_ICON, kStaticAtom, "");
    w.Item(SS_LEFT, 35, 7, 188, 40, CContinueCancelDlg::IDC_CONTINUE_TEXT, kStaticAtom, "");
    w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 115, 53, 52, 14, CContinueCancelDlg::IDC_CONTINUE_BUTTON, kButtonAtom,
           "Continue");
    w.Item(BS_PUSHBUTTON | WS_TABSTOP, 171, 53, 52, 14, IDCANCEL, kButtonAtom, "Cancel");
}

} // namespace

CContinueCancelDlg::CContinueCancelDlg(const char* text, HWND parent) : m_text(text ? text : ""), m_parent(parent) {}

INT_PTR CContinueCancelDlg::DoModal()
{
    const ContinueCancelHandler& handler = Handler();
    if (handler)
        return handler(m_text, m_parent);
    HINSTANCE program = GetModuleHandleA(NULL);
    LPARAM self = reinterpret_cast<LPARAM>(this);
    if (FindResourceA(program, MAKEINTRESOURCEA(IDD), MAKEINTRESOURCEA(5)))
        return DialogBoxParamA(program, MAKEINTRESOURCEA(IDD), m_parent, &CContinueCancelDlg::DialogProc, self);
    TemplateWriter writer;
    BuildTemplate(writer);
    return DialogBoxIndirectParamA(program, writer.Get(), m_parent, &CContinueCancelDlg::DialogProc, self);
}

INT_PTR CALLBACK CContinueCancelDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        switch (message) {
        case WM_INITDIALOG: {
            CContinueCancelDlg* self = reinterpret_cast<CContinueCancelDlg*>(lParam);
            SetWindowTextA(dialog, kProductName);
            // Continue leads to the system's elevation prompt.
            SendDlgItemMessageA(dialog, IDC_CONTINUE_BUTTON, BCM_SETSHIELD, 0, TRUE);
            SendDlgItemMessageA(dialog, IDC_CONTINUE_ICON, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconA(NULL, IDI_WARNING)), 0);
            SetDlgItemTextA(dialog, IDC_CONTINUE_TEXT, self->m_text);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case IDC_CONTINUE_BUTTON:
                EndDialog(dialog, IDOK);
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        }
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CContinueCancelDlg::DialogProc()\n", 1);
    }
    return FALSE;
}

ContinueCancelHandler SetContinueCancelHandler(ContinueCancelHandler handler)
{
    ContinueCancelHandler previous = Handler();
    Handler() = handler;
    return previous;
}

// platform/DialogTemplate.h
#pragma once
#include <windows.h>
#include <vector>

// A dialog template built in memory, for dialogs whose template the program does not carry.
// The control count in the header follows the items added.
class DialogTemplate {
public:
    enum : WORD { kButton = 0x0080, kStatic = 0x0082, kComboBox = 0x0085 };

    DialogTemplate(DWORD style, short cx, short cy, const char* caption, WORD pointSize = 8,
                   const char* font = "MS Shell Dlg");
    void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const char* text);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d);
    void Text(const char* text);

    std::vector<WORD> m_words;
};

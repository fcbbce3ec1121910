// urlmodel/SaveAsDialog.cpp
#include "urlmodel/SaveAsDialog.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CString.h"
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

#ifdef ORX_TEST_SEAMS
SaveFileDialogW g_saveDialogW = GetSaveFileNameW;
SaveFileDialogA g_saveDialogA = GetSaveFileNameA;
#else
const SaveFileDialogW g_saveDialogW = GetSaveFileNameW;
const SaveFileDialogA g_saveDialogA = GetSaveFileNameA;
#endif

const char* TextOr(LangTextId id, const char* english)
{
    const char* text = GetFixedText(id);
    return text && *text ? text : english;
}

// The extension of the path's last part, with its dot; empty when there is none.
const wchar_t* ExtensionOf(const wchar_t* path)
{
    const wchar_t* dot = NULL;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            dot = NULL;
        else if (*p == L'.')
            dot = p;
    }
    return dot ? dot : L"";
}

CString Narrow(const wchar_t* text)
{
    CString out;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, text, -1, out.GetBuffer(n), n, NULL, NULL);
        out.ReleaseBuffer();
    }
    return out;
}

// "X Files|*.X|All Files (*.*)|*.*||" with every '|' made a zero.
CString BuildFilter(const CString& x)
{
    CString filter;
    if (!x.IsEmpty())
        filter.Format("%s %s|*.%s|%s (*.*)|*.*||", (LPCSTR)x, TextOr(20388, "Files"), (LPCSTR)x,
                      TextOr(20389, "All Files"));
    else
        filter.Format("%s (*.*)|*.*||", TextOr(20389, "All Files"));
    return filter;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetSaveFileDialogs(SaveFileDialogW wide, SaveFileDialogA ansi)
{
    g_saveDialogW = wide ? wide : GetSaveFileNameW;
    g_saveDialogA = ansi ? ansi : GetSaveFileNameA;
}
#endif

int BuildSaveAsFilter(const wchar_t* path, WideString& name)
{
    if (!path)
        path = L"";
    WideString extension(ExtensionOf(path));
    CString x = extension.GetLength() > 1 ? Narrow(extension.GetText() + 1) : CString();
    CString filter = BuildFilter(x);
    const DWORD flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;

    if (g_isNtFamily) {
        int n = MultiByteToWideChar(CP_ACP, 0, filter, filter.GetLength(), NULL, 0);
        std::vector<wchar_t> wideFilter(n + 2, 0);
        MultiByteToWideChar(CP_ACP, 0, filter, filter.GetLength(), &wideFilter[0], n);
        for (wchar_t& c : wideFilter)
            if (c == L'|')
                c = 0;
        wchar_t file[520];
        wcsncpy(file, path, 519);
        file[519] = 0;
        OPENFILENAMEW dialog;
        std::memset(&dialog, 0, sizeof(dialog));
        dialog.lStructSize = sizeof(dialog);
        dialog.lpstrFilter = &wideFilter[0];
        dialog.lpstrFile = file;
        dialog.nMaxFile = 520;
        dialog.Flags = flags;
        if (!g_saveDialogW(&dialog))
            return 2;
        name.Assign(file);
        if (!std::wcschr(file, L'.'))
            name.Append(extension.GetText());
        return 1;
    }

    LPCSTR filterText = filter;
    std::vector<char> ansiFilter(filterText, filterText + filter.GetLength());
    ansiFilter.push_back(0);
    ansiFilter.push_back(0);
    for (char& c : ansiFilter)
        if (c == '|')
            c = 0;
    char file[260];
    CString narrowPath = Narrow(path);
    std::strncpy(file, narrowPath, 259);
    file[259] = 0;
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof(dialog));
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = &ansiFilter[0];
    dialog.lpstrFile = file;
    dialog.nMaxFile = 260;
    dialog.Flags = flags;
    if (!g_saveDialogA(&dialog))
        return 2;
    name.AssignMultiByte(file, CP_ACP);
    if (!std::strchr(file, '.'))
        name.Append(extension.GetText());
    return 1;
}

// tests/urlmodel/SaveAsDialogTest.cpp
#include "urlmodel/SaveAsDialog.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include <gtest/gtest.h>
#include <cwchar>
#include <string>

namespace {

// What the dialog was shown with, and how the scripted user answers.
struct Shown {
    std::string filter;  // zeros shown as '|'
    std::wstring file;
    DWORD maxFile = 0;
    DWORD flags = 0;
    int calls = 0;
} g_shown;
const wchar_t* g_answer = nullptr;  // null: cancel

template <class Char>
std::string FilterText(const Char* filter)
{
    std::string text;
    for (const Char* p = filter; p[0] || p[1]; ++p)
        text += p[0] ? (char)p[0] : '|';
    return text + "||";
}

BOOL WINAPI FakeDialogW(OPENFILENAMEW* dialog)
{
    ++g_shown.calls;
    g_shown.filter = FilterText(dialog->lpstrFilter);
    g_shown.file = dialog->lpstrFile;
    g_shown.maxFile = dialog->nMaxFile;
    g_shown.flags = dialog->Flags;
    if (!g_answer)
        return FALSE;
    wcscpy(dialog->lpstrFile, g_answer);
    return TRUE;
}

BOOL WINAPI FakeDialogA(OPENFILENAMEA* dialog)
{
    ++g_shown.calls;
    g_shown.filter = FilterText(dialog->lpstrFilter);
    std::string file = dialog->lpstrFile;
    g_shown.file.assign(file.begin(), file.end());
    g_shown.maxFile = dialog->nMaxFile;
    g_shown.flags = dialog->Flags;
    if (!g_answer)
        return FALSE;
    WideCharToMultiByte(CP_ACP, 0, g_answer, -1, dialog->lpstrFile, (int)dialog->nMaxFile, NULL, NULL);
    return TRUE;
}

class SaveAsDialogTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        m_wasNt = g_isNtFamily;
        g_isNtFamily = GetParam();
        SetSaveFileDialogs(FakeDialogW, FakeDialogA);
        g_shown = Shown();
    }
    void TearDown() override
    {
        SetSaveFileDialogs(nullptr, nullptr);
        g_isNtFamily = m_wasNt;
        g_answer = nullptr;
    }
    bool m_wasNt = true;
};

TEST_P(SaveAsDialogTest, Table)
{
    const struct {
        const wchar_t* path;
        const wchar_t* answer;
        int result;
        const wchar_t* name;
        const char* filter;
    } cases[] = {
        {L"C:\\d\\movie.avi", L"C:\\d\\other", 1, L"C:\\d\\other.avi", "avi Files|*.avi|All Files (*.*)|*.*||"},
        {L"C:\\d\\movie.avi", L"C:\\d\\x.mkv", 1, L"C:\\d\\x.mkv", "avi Files|*.avi|All Files (*.*)|*.*||"},
        {L"C:\\d.x\\README", L"C:\\e\\new", 1, L"C:\\e\\new", "All Files (*.*)|*.*||"},
        {L"C:\\d\\file.", L"C:\\d\\new", 1, L"C:\\d\\new.", "All Files (*.*)|*.*||"},
        {L"C:\\d\\movie.avi", nullptr, 2, L"", "avi Files|*.avi|All Files (*.*)|*.*||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.answer ? "answer" : "cancel"));
        g_answer = c.answer;
        WideString name;
        EXPECT_EQ(c.result, BuildSaveAsFilter(c.path, name));
        EXPECT_STREQ(c.name, name.GetText());
        EXPECT_EQ(c.filter, g_shown.filter);
        EXPECT_EQ(std::wstring(c.path), g_shown.file);
        EXPECT_EQ(GetParam() ? 520u : 260u, g_shown.maxFile);
        EXPECT_EQ((DWORD)(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST), g_shown.flags);
    }
}

INSTANTIATE_TEST_SUITE_P(WideAndAnsi, SaveAsDialogTest, testing::Values(true, false));

} // namespace

// dialogs/CUrlHistory.cpp
#include "dialogs/CUrlHistory.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UH.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kFileName[] = "UrlHistory.txt";
const char kFileName2[] = "UrlHistory2.txt";
const int kMaxEntryLength = 1999;

std::wstring WidePath(const CString& path)
{
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    return wide.data();
}

bool HoldsControl(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7F)
            return true;
    return false;
}

} // namespace

CUrlHistory::CUrlHistory() : m_failureText("Unknown error during CUrlHistory::CUrlHistory()\n")
{
    try {
        path = g_userDataFolder + kFileName;
        if (!MigrateRegistry())
            ReadFile();
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write(m_failureText, 1);
    } catch (...) {
        GlobalErrorLog().Write(m_failureText, 1);
    }
}

CUrlHistory::CUrlHistory(const char* fileName, const char* failureText) : m_failureText(failureText)
{
    try {
        path = g_userDataFolder + fileName;
        ReadFile();
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write(m_failureText, 1);
    } catch (...) {
        GlobalErrorLog().Write(m_failureText, 1);
    }
}

CUrlHistory::~CUrlHistory()
{
    try {
        if (path.IsEmpty() || g_userDataFolder.IsEmpty())
            return;
        std::string text;
        for (POSITION pos = entries.GetHeadPosition(); pos;) {
            const CString& entry = entries.GetNext(pos);
            text.append(entry.GetString(), entry.GetLength());
            text += '\n';
        }
        HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        if (!text.empty())
            WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
        CloseHandle(file);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CUrlHistory::~CUrlHistory()\n", 1);
    }
}

bool CUrlHistory::Append(const CString& entry)
{
    if (entries.GetCount() >= kMaxEntries)
        return false;
    if (entry.IsEmpty() || entry.GetLength() > kMaxEntryLength || HoldsControl(entry))
        return true;
    CString clean = RemoveAddressLogin(entry);
    if (!clean.IsEmpty())
        entries.AddTail(clean);
    return true;
}

// The old form: the value UrlHistory of the program key, each entry followed by "|"; read once
// and deleted in any case.  True when it was read, and then the file is not.
bool CUrlHistory::MigrateRegistry()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    bool read = false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "UrlHistory", NULL, &type, NULL, &size) == ERROR_SUCCESS) {
        if (size > 1 && size <= 1024 * 1024) {
            std::vector<char> value(size + 1, '\0');
            if (RegQueryValueExA(key, "UrlHistory", NULL, &type, (BYTE*)value.data(), &size) == ERROR_SUCCESS) {
                read = true;
                value[size < value.size() ? size : value.size() - 1] = '\0';
                const char* p = value.data();
                while (const char* bar = strchr(p, '|')) {
                    if (!Append(CString(p, (int)(bar - p))))
                        break;
                    p = bar + 1;
                }
            }
        }
        RegDeleteValueA(key, "UrlHistory");
    }
    RegCloseKey(key);
    return read;
}

// Complete lines only, in pieces of at most 1023 bytes; a line longer than a piece is carried on
// to the next one.  A last line without its line feed is not read.
void CUrlHistory::ReadFile()
{
    if (g_userDataFolder.IsEmpty())
        return;
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string line;
    char piece[1023];
    DWORD got = 0;
    bool room = true;
    while (room && ::ReadFile(file, piece, sizeof(piece), &got, NULL) && got > 0) {
        for (DWORD i = 0; i < got && room; ++i) {
            if (piece[i] != '\n') {
                // A line too long for an address is dropped whole, without keeping its bytes.
                if (line.size() <= (size_t)kMaxEntryLength)
                    line += piece[i];
                continue;
            }
            room = Append(CString(line.c_str(), (int)line.size()));
            line.clear();
        }
    }
    CloseHandle(file);
}

void CUrlHistory::OnAddUrl(const char* address)
{
    try {
        CString entry = RemoveAddressLogin(address ? address : "");
        if (entry.IsEmpty())
            return;
        for (POSITION pos = entries.GetHeadPosition(); pos;) {
            POSITION at = pos;
            if (entries.GetNext(pos).CompareNoCase(entry) == 0) {
                entries.RemoveAt(at);
                break;
            }
        }
        entries.AddHead(entry);
        while (entries.GetCount() > kMaxEntries)
            entries.RemoveTail();
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CUrlHistory::OnAddUrl()\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CUrlHistory::OnAddUrl()\n", 1);
    }
}

CUrlHistory2::CUrlHistory2() : CUrlHistory(kFileName2, "Unk err in CUrlHistory2::CUrlHistory2\n") {}

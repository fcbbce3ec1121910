// foundation/RegTreeDump.cpp
#include "foundation/RegTreeDump.h"
#include "foundation/HexDigit.h"
#include "platform/RegistryHive.h"
#include <cstdio>
#include <cstring>

namespace {

const char kHeader[] = "WINE REGISTRY Version 2";
// A dump larger than this is not read into memory.
const __int64 kMostBytes = 256LL << 20;
bool g_dumpEnabled = true;

// A pass over the dump's text, one line at a time.
class Cursor {
public:
    Cursor(const char* text, size_t length) : m_p(text), m_end(text + length) {}
    bool AtEnd() const { return m_p >= m_end; }
    char Peek() const { return m_p < m_end ? *m_p : '\0'; }
    bool Take(char c)
    {
        if (Peek() != c || AtEnd())
            return false;
        ++m_p;
        return true;
    }
    bool TakeText(const char* word)
    {
        const size_t n = std::strlen(word);
        if ((size_t)(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }
    void SkipLine()
    {
        while (m_p < m_end && *m_p != '\n')
            ++m_p;
        if (m_p < m_end)
            ++m_p;
    }
    // The end of the line (a '\r' before it included); false when more follows on it.
    bool LineEnds()
    {
        Take('\r');
        return AtEnd() || Take('\n');
    }
    char Next() { return m_p < m_end ? *m_p++ : '\0'; }

private:
    const char* m_p;
    const char* m_end;
};

// A text up to its unescaped closing character, as the server writes it: \\, the closing
// characters and C's escapes, octal \ooo for other control characters, \xhhhh above 127.
bool ReadEscaped(Cursor& c, char close, std::wstring& out)
{
    for (;;) {
        if (c.AtEnd())
            return false;
        const char ch = c.Next();
        if (ch == close)
            return true;
        if (ch == '\n' || ch == '\r' || (unsigned char)ch > 127)
            return false;
        if (ch != '\\') {
            out += (wchar_t)ch;
            continue;
        }
        const char e = c.Next();
        switch (e) {
        case 'a': out += L'\a'; break;
        case 'b': out += L'\b'; break;
        case 'e': out += (wchar_t)0x1B; break;
        case 'f': out += L'\f'; break;
        case 'n': out += L'\n'; break;
        case 'r': out += L'\r'; break;
        case 't': out += L'\t'; break;
        case 'v': out += L'\v'; break;
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            for (; digits < 4 && HexDigitValue(c.Peek()) >= 0; ++digits)
                value = value * 16 + (unsigned)HexDigitValue(c.Next());
            if (!digits)
                return false;
            out += (wchar_t)value;
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = (unsigned)(e - '0');
                for (int digits = 1; digits < 3 && c.Peek() >= '0' && c.Peek() <= '7'; ++digits)
                    value = value * 8 + (unsigned)(c.Next() - '0');
                out += (wchar_t)value;
            } else if (e == '\0' || e == '\n' || e == '\r') {
                return false;
            } else {
                out += (wchar_t)(unsigned char)e;
            }
        }
    }
}

// "hex:" and "hex(n):" data: bytes in pairs of digits, commas between, a line continued by a final
// backslash and indented.
bool ReadHex(Cursor& c, std::vector<BYTE>& data)
{
    for (;;) {
        if (c.Take('\\')) {
            if (!c.LineEnds())
                return false;
            while (c.Take(' ') || c.Take('\t')) {
            }
            continue;
        }
        const int high = HexDigitValue(c.Peek());
        if (high < 0)
            return c.LineEnds();
        c.Next();
        const int low = HexDigitValue(c.Next());
        if (low < 0)
            return false;
        data.push_back((BYTE)(high * 16 + low));
        if (!c.Take(','))
            return c.LineEnds();
    }
}

void AppendText(const std::wstring& text, std::vector<BYTE>& data)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// The data after "name"=: the server writes a terminated text as a text (its terminator left out),
// a four-byte DWORD as "dword:", anything else in hex.
bool ReadData(Cursor& c, RegValueData& value)
{
    std::wstring text;
    if (c.Take('"')) {
        value.type = REG_SZ;
        if (!ReadEscaped(c, '"', text))
            return false;
        AppendText(text, value.data);
        return c.LineEnds();
    }
    if (c.TakeText("str(")) {
        unsigned type = 0;
        int digits = 0;
        for (; HexDigitValue(c.Peek()) >= 0 && digits < 8; ++digits)
            type = type * 16 + (unsigned)HexDigitValue(c.Next());
        if (!digits || !c.TakeText("):\"") || !ReadEscaped(c, '"', text))
            return false;
        value.type = type;
        AppendText(text, value.data);
        return c.LineEnds();
    }
    if (c.TakeText("dword:")) {
        DWORD number = 0;
        for (int digits = 0; digits < 8; ++digits) {
            const int d = HexDigitValue(c.Next());
            if (d < 0)
                return false;
            number = number * 16 + (DWORD)d;
        }
        value.type = REG_DWORD;
        value.data.assign(reinterpret_cast<BYTE*>(&number), reinterpret_cast<BYTE*>(&number) + sizeof(number));
        return c.LineEnds();
    }
    if (c.TakeText("hex:")) {
        value.type = REG_BINARY;
        return ReadHex(c, value.data);
    }
    if (c.TakeText("hex(")) {
        unsigned type = 0;
        int digits = 0;
        for (; HexDigitValue(c.Peek()) >= 0 && digits < 8; ++digits)
            type = type * 16 + (unsigned)HexDigitValue(c.Next());
        if (!digits || !c.TakeText("):"))
            return false;
        value.type = type;
        return ReadHex(c, value.data);
    }
    return false;
}

std::string Narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

bool ReadWholeFile(const wchar_t* path, std::string& text)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMostBytes;
    if (ok) {
        text.resize((size_t)size.QuadPart);
        DWORD got = 0;
        ok = size.QuadPart == 0 ||
             (ReadFile(file, &text[0], (DWORD)size.QuadPart, &got, NULL) && got == (DWORD)size.QuadPart);
    }
    CloseHandle(file);
    return ok;
}

} // namespace

bool RegTreeDump::Parse(const char* text, size_t length)
{
    m_names.clear();
    m_values.clear();
    Cursor c(text, length);
    bool parsed = c.TakeText(kHeader) && c.LineEnds();
    std::vector<RegValueData>* current = nullptr;  // null: a key that is not a direct subkey
    while (parsed && !c.AtEnd()) {
        if (c.Peek() == ';' || c.Peek() == '#' || c.LineEnds()) {
            if (c.Peek() == ';' || c.Peek() == '#')
                c.SkipLine();
            continue;
        }
        if (c.Take('[')) {
            std::wstring path;
            parsed = ReadEscaped(c, ']', path);
            c.SkipLine();  // the key's time
            current = nullptr;
            if (parsed && !path.empty() && path.find(L'\\') == std::wstring::npos) {
                const std::string name = Narrow(path);
                if (m_values.count(name))
                    parsed = false;
                m_names.push_back(name);
                current = &m_values[name];
            }
            continue;
        }
        RegValueData value;
        if (c.Take('@'))
            parsed = c.Take('=');
        else
            parsed = c.Take('"') && ReadEscaped(c, '"', value.name) && c.Take('=');
        parsed = parsed && ReadData(c, value);
        if (parsed && current)
            current->push_back(std::move(value));
    }
    if (!parsed) {
        m_names.clear();
        m_values.clear();
    }
    return parsed;
}

#ifdef ORX_TEST_SEAMS
void SetRegTreeDumpEnabledForTests(bool enabled)
{
    g_dumpEnabled = enabled;
}
#endif

bool RegTreeDump::Read(HKEY key)
{
    m_names.clear();
    m_values.clear();
    if (!g_dumpEnabled)
        return false;
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (!key || !length || length >= MAX_PATH - 40)
        return false;
    static LONG s_count = 0;
    wchar_t path[MAX_PATH + 1];
    std::swprintf(path, MAX_PATH, L"%sorx-list-%lu-%lu-%ld.tmp", folder, GetCurrentProcessId(), GetTickCount(),
                  InterlockedIncrement(&s_count));
    // RegSaveKey writes only what the backup privilege allows (Windows: an administrator's).
    EnableProcessPrivilege(SE_BACKUP_NAME);
    const LONG rc = RegSaveKeyW(key, path, NULL);
    std::string text;
    const bool read = rc == ERROR_SUCCESS && ReadWholeFile(path, text);
    if (rc == ERROR_SUCCESS)
        DeleteFileW(path);
    return read && Parse(text.data(), text.size());
}

const std::vector<RegValueData>* RegTreeDump::Values(const std::string& name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

std::vector<RegValueData> RegTreeDump::Take(const std::string& name)
{
    std::vector<RegValueData> values;
    auto it = m_values.find(name);
    if (it != m_values.end())
        values.swap(it->second);
    return values;
}

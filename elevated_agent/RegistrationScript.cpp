// elevated_agent/RegistrationScript.cpp
#include "elevated_agent/RegistrationScript.h"
#include <shlwapi.h>
#include <cwchar>
#include <cwctype>

class RegistrationScript::Parser {
public:
    Parser(const RegistrationScript& owner, const std::wstring& text) : m_owner(owner), m_text(text) {}

    bool ParseAll(std::vector<Root>& roots)
    {
        Token t;
        while (Next(t)) {
            Root root;
            if (t.quoted || !RootHandle(t.text, &root.handle))
                return false;
            if (!Expect(L"{") || !ParseKeys(root.keys, false))
                return false;
            roots.push_back(root);
        }
        return m_ok;
    }

private:
    struct Token {
        std::wstring text;
        bool quoted = false;
    };

    static bool RootHandle(const std::wstring& name, HKEY* handle)
    {
        if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT")
            *handle = HKEY_CLASSES_ROOT;
        else if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE")
            *handle = HKEY_LOCAL_MACHINE;
        else if (name == L"HKCU" || name == L"HKEY_CURRENT_USER")
            *handle = HKEY_CURRENT_USER;
        else
            return false;
        return true;
    }

    bool Next(Token& t)
    {
        if (m_hasPeek) {
            t = m_peek;
            m_hasPeek = false;
            return true;
        }
        while (m_pos < m_text.size() && iswspace(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        t = Token();
        if (m_text[m_pos] == L'\'') {
            t.quoted = true;
            for (++m_pos;; ++m_pos) {
                if (m_pos >= m_text.size()) {
                    m_ok = false;  // unterminated text
                    return false;
                }
                if (m_text[m_pos] == L'\'') {
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'\'') {
                        t.text += L'\'';
                        ++m_pos;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                t.text += m_text[m_pos];
            }
            return true;
        }
        while (m_pos < m_text.size() && !iswspace(m_text[m_pos]))
            t.text += m_text[m_pos++];
        return true;
    }

    void PushBack(const Token& t)
    {
        m_peek = t;
        m_hasPeek = true;
    }

    bool Expect(const wchar_t* bare)
    {
        Token t;
        return Next(t) && !t.quoted && t.text == bare;
    }

    bool IsBare(const Token& t, const wchar_t* word) const { return !t.quoted && t.text == word; }

    bool ParseValueData(Value& value)
    {
        Token type, data;
        if (!Next(type) || type.quoted || !Next(data) || !data.quoted)
            return false;
        std::wstring text;
        if (!m_owner.Substitute(data.text, text))
            return false;
        if (type.text == L"s") {
            value.text = text;
            return true;
        }
        if (type.text == L"d") {
            if (text.empty())
                return false;
            wchar_t* end = NULL;
            unsigned long n = wcstoul(text.c_str(), &end, 0);
            if (*end)
                return false;
            value.isDword = true;
            value.number = n;
            return true;
        }
        return false;
    }

    // Reads keys and values up to the closing brace of the block.
    bool ParseKeys(std::vector<Key>& keys, bool valuesAllowed)
    {
        std::vector<Value>* values = m_values;
        Token t;
        while (Next(t)) {
            if (IsBare(t, L"}"))
                return true;
            if (IsBare(t, L"val")) {
                Token name;
                Value value;
                if (!valuesAllowed || !Next(name) || !m_owner.Substitute(name.text, value.name) || !Expect(L"=") ||
                    !ParseValueData(value))
                    return false;
                values->push_back(value);
                continue;
            }
            Key key;
            if (IsBare(t, L"NoRemove") || IsBare(t, L"ForceRemove")) {
                key.noRemove = t.text == L"NoRemove";
                key.forceRemove = !key.noRemove;
                if (!Next(t))
                    return false;
            }
            if ((!t.quoted && (t.text == L"{" || t.text == L"}" || t.text == L"=")) ||
                !m_owner.Substitute(t.text, key.name) || key.name.empty() || key.name.find(L'\\') != std::wstring::npos)
                return false;
            Token after;
            bool more = Next(after);
            if (more && IsBare(after, L"=")) {
                key.hasDefault = true;
                if (!ParseValueData(key.defaultValue))
                    return false;
                more = Next(after);
            }
            if (more && IsBare(after, L"{")) {
                m_values = &key.values;
                if (!ParseKeys(key.subkeys, true))
                    return false;
                m_values = values;
            } else if (more) {
                PushBack(after);
            }
            keys.push_back(key);
        }
        return false;  // the block was not closed
    }

    const RegistrationScript& m_owner;
    const std::wstring& m_text;
    size_t m_pos = 0;
    bool m_ok = true;
    bool m_hasPeek = false;
    Token m_peek;
    std::vector<Value>* m_values = NULL;
};

void RegistrationScript::AddReplacement(const std::wstring& name, const std::wstring& value)
{
    m_replacements.push_back(std::make_pair(name, value));
}

bool RegistrationScript::Substitute(const std::wstring& text, std::wstring& out) const
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        size_t end = text.find(L'%', i + 1);
        if (end == std::wstring::npos)
            return false;
        std::wstring name = text.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            bool found = false;
            for (const auto& r : m_replacements)
                if (r.first == name) {
                    out += r.second;
                    found = true;
                    break;
                }
            if (!found)
                return false;
        }
        i = end;
    }
    return true;
}

bool RegistrationScript::Parse(const std::string& script, std::vector<Root>& roots) const
{
    std::wstring text;
    if (!script.empty()) {
        int n = MultiByteToWideChar(CP_ACP, 0, script.data(), static_cast<int>(script.size()), NULL, 0);
        if (n <= 0)
            return false;
        text.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, script.data(), static_cast<int>(script.size()), &text[0], n);
    }
    Parser parser(*this, text);
    return parser.ParseAll(roots);
}

LONG RegistrationScript::SetValue(HKEY key, const wchar_t* name, const Value& value)
{
    if (value.isDword)
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof(value.number));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

LONG RegistrationScript::RegisterKey(HKEY parent, const Key& key) const
{
    if (key.forceRemove)
        SHDeleteKeyW(parent, key.name.c_str());
    HKEY handle;
    LONG rc = RegCreateKeyExW(parent, key.name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &handle, NULL);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (key.hasDefault)
        rc = SetValue(handle, NULL, key.defaultValue);
    for (size_t i = 0; rc == ERROR_SUCCESS && i < key.values.size(); ++i)
        rc = SetValue(handle, key.values[i].name.c_str(), key.values[i]);
    for (size_t i = 0; rc == ERROR_SUCCESS && i < key.subkeys.size(); ++i)
        rc = RegisterKey(handle, key.subkeys[i]);
    RegCloseKey(handle);
    return rc;
}

// Removes what the script wrote; a key that still holds subkeys of others stays.
void RegistrationScript::UnregisterKey(HKEY parent, const Key& key) const
{
    if (key.forceRemove) {
        SHDeleteKeyW(parent, key.name.c_str());
        return;
    }
    HKEY handle;
    if (RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
        return;
    for (const Key& sub : key.subkeys)
        UnregisterKey(handle, sub);
    if (!key.noRemove)
        for (const Value& value : key.values)
            RegDeleteValueW(handle, value.name.c_str());
    RegCloseKey(handle);
    if (!key.noRemove)
        RegDeleteKeyW(parent, key.name.c_str());
}

HRESULT RegistrationScript::Register(const std::string& script)
{
    std::vector<Root> roots;
    if (!Parse(script, roots))
        return E_INVALIDARG;
    for (const Root& root : roots)
        for (const Key& key : root.keys) {
            LONG rc = RegisterKey(root.handle, key);
            if (rc != ERROR_SUCCESS)
                return HRESULT_FROM_WIN32(rc);
        }
    return S_OK;
}

HRESULT RegistrationScript::Unregister(const std::string& script)
{
    std::vector<Root> roots;
    if (!Parse(script, roots))
        return E_INVALIDARG;
    for (const Root& root : roots)
        for (const Key& key : root.keys)
            UnregisterKey(root.handle, key);
    return S_OK;
}

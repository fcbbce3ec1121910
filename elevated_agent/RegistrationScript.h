// elevated_agent/RegistrationScript.h
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

// A registration script: under a root (HKCR, HKLM or HKCU) nested keys, each with an optional
// default value ("Name = s 'text'"), named values ("val Name = s 'text'" or "val Name = d '1'") and
// subkeys in braces.  "NoRemove" keeps a key when unregistering; "ForceRemove" replaces it whole when
// registering.  Tokens are separated by white space; '' inside a quoted text is one quote.  %NAME%
// in texts and names is replaced from the replacement table, "%%" is one percent sign.
class RegistrationScript {
public:
    void AddReplacement(const std::wstring& name, const std::wstring& value);

    // Both read the whole script before they touch the registry; a script that does not parse
    // changes nothing and gives E_INVALIDARG.
    HRESULT Register(const std::string& script);
    HRESULT Unregister(const std::string& script);

private:
    struct Value {
        std::wstring name;
        bool isDword = false;
        std::wstring text;
        DWORD number = 0;
    };
    struct Key {
        std::wstring name;
        bool noRemove = false;
        bool forceRemove = false;
        bool hasDefault = false;
        Value defaultValue;
        std::vector<Value> values;
        std::vector<Key> subkeys;
    };
    struct Root {
        HKEY handle = NULL;
        std::vector<Key> keys;
    };
    class Parser;

    bool Parse(const std::string& script, std::vector<Root>& roots) const;
    bool Substitute(const std::wstring& text, std::wstring& out) const;
    LONG RegisterKey(HKEY parent, const Key& key) const;
    void UnregisterKey(HKEY parent, const Key& key) const;
    static LONG SetValue(HKEY key, const wchar_t* name, const Value& value);

    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
};

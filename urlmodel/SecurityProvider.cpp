// urlmodel/SecurityProvider.cpp
#include "urlmodel/SecurityProvider.h"
#include "urlmodel/URL.h"
#include "platform/mfc/CString.h"
#include <cstring>

namespace {

const char kProvidersValue[] = "SecurityProviders";

void Log(const URL* url, const char* text)
{
    if (url)
        url->WriteLog(text);
}

// The list value as stored; ERROR_FILE_NOT_FOUND when it is missing.
LONG ReadProviderList(HKEY key, CString& list)
{
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, kProvidersValue, NULL, &type, NULL, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    char* buffer = list.GetBuffer(static_cast<int>(size) + 1);
    std::memset(buffer, 0, size + 1);
    rc = RegQueryValueExA(key, kProvidersValue, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size);
    list.ReleaseBuffer(-1);
    if (rc != ERROR_SUCCESS)
        list.Empty();
    return rc;
}

bool ListHoldsSChannel(CString list)
{
    list.MakeLower();
    return list.Find("schannel.dll") >= 0;
}

} // namespace

bool RegisterSChannelProvider(const URL* url)
{
    HKEY key = NULL;
    LONG rc = OpenSecurityProvidersKey(KEY_ALL_ACCESS, &key);
    CString line;
    if (rc == ERROR_ACCESS_DENIED) {
        // Without the rights to change it, the list may still hold the provider.
        rc = OpenSecurityProvidersKey(KEY_READ, &key);
        if (rc == ERROR_SUCCESS) {
            CString list;
            LONG readRc = ReadProviderList(key, list);
            RegCloseKey(key);
            if (readRc == ERROR_SUCCESS && ListHoldsSChannel(list))
                return true;
        }
        line.Format("Error %ld opening Key during CheckRegSecurityProvider()\r\n", (long)ERROR_ACCESS_DENIED);
        Log(url, line);
        return false;
    }
    if (rc != ERROR_SUCCESS) {
        line.Format("Error %ld opening Key during CheckRegSecurityProvider()\r\n", (long)rc);
        Log(url, line);
        return false;
    }
    CString list;
    rc = ReadProviderList(key, list);
    CString newList;
    if (rc == ERROR_FILE_NOT_FOUND) {
        newList = "schannel.dll";
    } else if (rc != ERROR_SUCCESS) {
        line.Format("Error %ld RegQueryValueEx() during CheckRegSecurityProvider()\r\n", (long)rc);
        Log(url, line);
        RegCloseKey(key);
        return false;
    } else if (ListHoldsSChannel(list)) {
        RegCloseKey(key);
        return true;
    } else {
        newList = list.IsEmpty() ? CString("schannel.dll") : "schannel.dll, " + list;
    }
    rc = RegSetValueExA(key, kProvidersValue, 0, REG_SZ, reinterpret_cast<const BYTE*>((const char*)newList),
                        newList.GetLength() + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

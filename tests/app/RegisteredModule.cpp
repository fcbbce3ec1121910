// tests/app/RegisteredModule.cpp
// Stands in for a module that ships beside the program (built as OrxGetAll.dll): its
// registration leaves its own path in the program key, so a test sees which copy was run.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&DllRegisterServer), &self);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(self, path, MAX_PATH);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) ==
        ERROR_SUCCESS) {
        RegSetValueExA(key, "RegisteredModuleTest", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), lstrlenA(path) + 1);
        RegCloseKey(key);
    }
    return S_OK;
}

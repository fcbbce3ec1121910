// urlmodel/EncRegValue.cpp
#include "urlmodel/EncRegValue.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/RegValueSnapshot.h"
#include <wincrypt.h>
#include <cstdio>
#include <cstring>
#include <vector>

// A control character: it never occurs in a file name, so no scrambled character becomes a terminator.
const BYTE kScrambleKey = 0x13;

const EncValueName kRecordPasswordValue = {"Password", "EncPassword"};
const EncValueName kRecordCookieValue = {"Cookie", "EncCookie"};
const EncValueName kRecordBodyValue = {"PD", "EncPD"};
const EncValueName kRecordOwnerCookiesValue = {"owWPCookies", "owWPEncCookies"};
const EncValueName kRecordFirstBodyValue = {"U0_PD", "U0_EncPD"};
const EncValueName kRecordFirstCookieValue = {"U0_c", "U0_Encc"};

namespace {

// Version 1 and the provider GUID df9d8cd0-1501-11d1-8c7a-00c04fc297eb, as a blob stores them.
const BYTE kBlobHeader[20] = {0x01, 0x00, 0x00, 0x00, 0xd0, 0x8c, 0x9d, 0xdf, 0x01, 0x15,
                              0xd1, 0x11, 0x8c, 0x7a, 0x00, 0xc0, 0x4f, 0xc2, 0x97, 0xeb};

// The whole value with two zero bytes after it, so a text in it always ends.  False when missing.
bool ReadRawValue(const RegValueSnapshot& values, const char* name, std::vector<BYTE>& data)
{
    DWORD type = 0, size = 0;
    if (values.Query(name, &type, NULL, &size) != ERROR_SUCCESS)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        data.assign(size + 2, 0);
        DWORD got = size;
        LONG rc = values.Query(name, &type, data.data(), &got);
        if (rc == ERROR_SUCCESS) {
            data.resize(got);
            data.push_back(0);
            data.push_back(0);
            return true;
        }
        if (rc != ERROR_MORE_DATA)
            return false;
        size = got;
    }
    return false;
}

// The data-protection calls load the default provider for each call and unload it after: with one
// context held for the whole run it stays loaded, which makes each call about four times cheaper
// (the list load opens several values per stored download).
void HoldProvider()
{
    static const HCRYPTPROV held = [] {
        HCRYPTPROV provider = 0;
        if (!CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            provider = 0;
        return provider;
    }();
    (void)held;
}

bool Protect(const char* text, std::vector<BYTE>& blob)
{
    HoldProvider();
    DATA_BLOB in = {(DWORD)std::strlen(text) + 1, (BYTE*)text};
    DATA_BLOB out = {0, NULL};
    if (!CryptProtectData(&in, L"", NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    blob.assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool Unprotect(const BYTE* data, DWORD size, CString& text)
{
    HoldProvider();
    DATA_BLOB in = {size, (BYTE*)data};
    DATA_BLOB out = {0, NULL};
    if (!CryptUnprotectData(&in, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    DWORD n = 0;
    while (n < out.cbData && out.pbData[n])
        ++n;
    text = CString((const char*)out.pbData, (int)n);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

void ReportKept(const char* name, const char* why, DWORD error)
{
    char line[200];
    std::snprintf(line, sizeof(line), "Protected value %.60s %s (error %lu), left as it is\n", name ? name : "", why,
                  error);
    GlobalErrorLog().Write(line, 1);
}

enum StoredForm { kNoText, kOpened, kUnopenableBlob, kOldForm, kUnknownForm };

// The old form is a scrambled text with its terminator: no zero byte but the last one.
bool HasOldFormShape(const BYTE* data, DWORD size)
{
    return size >= 1 && data[size - 1] == 0 && std::memchr(data, 0, size - 1) == NULL;
}

// What a stored protected value holds; `text` is set when it opens.
StoredForm ClassifyStored(const std::vector<BYTE>& data, CString& text, DWORD& error)
{
    DWORD size = (DWORD)data.size() - 2;  // ReadRawValue adds two terminators
    if (size == 0)
        return kNoText;
    if (Unprotect(data.data(), size, text))
        return kOpened;
    error = GetLastError();
    if (IsProtectedBlob(data.data(), size))
        return kUnopenableBlob;
    return HasOldFormShape(data.data(), size) ? kOldForm : kUnknownForm;
}

bool MustBeKept(StoredForm form)
{
    return form == kUnopenableBlob || form == kUnknownForm;
}

// 1 text opened, 0 missing or empty, -1 a value that is kept as it is: a protected blob that cannot
// be opened, or bytes of no known form (which are not taken for the old form and overwritten).
int QueryText(RegValueSnapshot& values, const char* name, CString& text)
{
    std::vector<BYTE> data;
    if (!ReadRawValue(values, name, data))
        return 0;
    DWORD error = 0;
    switch (ClassifyStored(data, text, error)) {
    case kNoText:
        return 0;
    case kOpened:
        return 1;
    case kUnopenableBlob:
        ReportKept(name, "cannot be opened", error);
        return -1;
    case kUnknownForm:
        ReportKept(name, "has no known form", error);
        return -1;
    case kOldForm:
        break;
    }
    // The old form: the scrambled text and its terminator.  Written back protected.
    ScrambleText((char*)data.data());
    text = (const char*)data.data();
    SetEncRegValue(values, name, text);
    return 1;
}

void CopyOut(const CString& text, DWORD bufferSize, char* buffer)
{
    if (!buffer || bufferSize == 0)
        return;
    DWORD n = (DWORD)text.GetLength();
    if (n > bufferSize - 1)
        n = bufferSize - 1;
    std::memcpy(buffer, (const char*)text, n);
    buffer[n] = 0;
}

// Plain values are REG_SZ; a value of another type or without its terminator still reads as text.
bool ReadPlainText(const RegValueSnapshot& values, const char* name, CString& text)
{
    std::vector<BYTE> data;
    if (!ReadRawValue(values, name, data))
        return false;
    text = (const char*)data.data();
    return true;
}

} // namespace

void ScrambleText(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = (char)(*text ^ kScrambleKey);
}

void ScrambleWideText(wchar_t* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = (wchar_t)(*text ^ kScrambleKey);
}

bool IsProtectedBlob(const BYTE* data, DWORD size)
{
    if (!data || size < sizeof(kBlobHeader))
        return false;
    if (std::memcmp(data, kBlobHeader, sizeof(kBlobHeader)) == 0)
        return true;
    // Other implementations of the same calls (Wine's) put their own provider id there.
    static const std::vector<BYTE> platformHeader = [] {
        std::vector<BYTE> blob;
        if (!Protect("", blob) || blob.size() < sizeof(kBlobHeader))
            blob.clear();
        blob.resize(blob.empty() ? 0 : sizeof(kBlobHeader));
        return blob;
    }();
    return !platformHeader.empty() && std::memcmp(data, platformHeader.data(), platformHeader.size()) == 0;
}

bool SetEncRegValue(RegValueSnapshot& values, const char* name, const char* text)
{
    std::vector<BYTE> blob;
    if (!Protect(text ? text : "", blob))
        return false;
    return values.Set(name, REG_NONE, blob.data(), (DWORD)blob.size()) == ERROR_SUCCESS;
}

bool SetEncRegValue(HKEY key, const char* name, const char* text)
{
    RegValueSnapshot direct(key);
    return SetEncRegValue(direct, name, text);
}

int QueryEncRegValue(RegValueSnapshot& values, const char* name, CString& text)
{
    CString value;
    if (QueryText(values, name, value) != 1)
        return 0;
    text = value;
    return 1;
}

int QueryEncRegValue(HKEY key, const char* name, CString& text)
{
    RegValueSnapshot direct(key);
    return QueryEncRegValue(direct, name, text);
}

bool IsUnopenableEncRegValue(HKEY key, const char* name)
{
    std::vector<BYTE> data;
    CString text;
    DWORD error = 0;
    return ReadRawValue(RegValueSnapshot(key), name, data) && MustBeKept(ClassifyStored(data, text, error));
}

int QueryEncRegValue(HKEY key, DWORD bufferSize, const char* name, char* buffer)
{
    CString text;
    if (!QueryEncRegValue(key, name, text))
        return 0;
    CopyOut(text, bufferSize, buffer);
    return 1;
}

int ReadEncRegValue(RegValueSnapshot& values, const char* plainName, const char* protectedName, CString& text)
{
    CString value;
    int state = QueryText(values, protectedName, value);
    // Beside a protected form the plain value is never read: an older copy of the secret in the clear.
    if (state != 0 && plainName)
        values.Delete(plainName);
    if (state == 1) {
        text = value;
        return 1;
    }
    // A protected value that cannot be opened stays the one that counts: the plain one was older.
    if (state < 0 || !plainName)
        return 0;
    // An empty plain value counts too: an older POST with an empty body kept its empty `PD`.
    if (!ReadPlainText(values, plainName, value))
        return 0;
    text = value;
    if (SetEncRegValue(values, protectedName, value))
        values.Delete(plainName);
    return 1;
}

int ReadEncRegValue(HKEY key, const char* plainName, const char* protectedName, CString& text)
{
    RegValueSnapshot direct(key);
    return ReadEncRegValue(direct, plainName, protectedName, text);
}

int ReadEncRegValue(HKEY key, DWORD bufferSize, const char* plainName, const char* protectedName, char* buffer)
{
    CString text;
    if (!ReadEncRegValue(key, plainName, protectedName, text))
        return 0;
    CopyOut(text, bufferSize, buffer);
    return 1;
}

bool WriteEncRegValue(HKEY key, const char* plainName, const char* protectedName, const char* text,
                      BOOL deleteWhenEmpty)
{
    if (deleteWhenEmpty && (!text || !*text)) {
        RegDeleteValueA(key, protectedName);
        if (plainName)
            RegDeleteValueA(key, plainName);
        return false;
    }
    if (!SetEncRegValue(key, protectedName, text))
        return false;
    if (plainName)
        RegDeleteValueA(key, plainName);
    return true;
}

// urlmodel/EncRegValue.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

class RegValueSnapshot;

// Secrets (passwords, cookies, request bodies) are kept as REG_NONE values holding the text with its
// terminating zero after the platform's per-user data protection (CryptProtectData).  Older versions
// kept them plain under a second name, or scrambled under the protected name; both are read once and
// replaced by the protected form, and a plain value beside a protected one is deleted.  Only a value
// of the scrambled form's shape (one zero byte, its last) is taken for it: a protected value that
// cannot be opened, or one of no known form, is left as it is and logged.

// The one-byte key combined by exclusive or into stored local names and old-form passwords.
extern const BYTE kScrambleKey;
// Scramble in place up to the terminator, which stays unchanged; applying it twice restores the text.
void ScrambleText(char* text);
void ScrambleWideText(wchar_t* text);

// True when the bytes begin like a data-protection blob (version 1 and the provider's GUID).
bool IsProtectedBlob(const BYTE* data, DWORD size);

// 1 with the text in buffer: the protected value when it opens, else the plain value, also an empty
// one (which is then stored protected and, when that worked, deleted); 0 when neither exists or the
// protected value is one that is kept (the plain one is older then).  A plain value beside a stored
// protected one is deleted.
int ReadEncRegValue(HKEY key, DWORD bufferSize, const char* plainName, const char* protectedName, char* buffer);
// Same, into a string sized by the stored value.
int ReadEncRegValue(HKEY key, const char* plainName, const char* protectedName, CString& text);
// Stores the protected form (an empty text too, unless deleteWhenEmpty: then both values are
// deleted); once stored, the plain value is deleted.  False when the protected form was not stored.
bool WriteEncRegValue(HKEY key, const char* plainName, const char* protectedName, const char* text,
                      BOOL deleteWhenEmpty);
// 1 with the opened text; 0 when the value is missing, empty or kept (a blob that fails, or bytes of
// no known form, are left untouched and the failure goes to the program error log).
int QueryEncRegValue(HKEY key, DWORD bufferSize, const char* name, char* buffer);
int QueryEncRegValue(HKEY key, const char* name, CString& text);
bool SetEncRegValue(HKEY key, const char* name, const char* text);
// The same reads and writes on a record read in one pass (writes still go to its key at once).
int ReadEncRegValue(RegValueSnapshot& values, const char* plainName, const char* protectedName, CString& text);
int QueryEncRegValue(RegValueSnapshot& values, const char* name, CString& text);
bool SetEncRegValue(RegValueSnapshot& values, const char* name, const char* text);

// True when the value is kept as it is: a data-protection blob that cannot be opened here (another
// user's or machine's keys, or damaged), or bytes of no known form.  A writer that has no text of its
// own for it leaves it in place.
bool IsUnopenableEncRegValue(HKEY key, const char* name);

// The download record's secrets: the protected name and the older plain one it replaces.
struct EncValueName {
    const char* plain;
    const char* protectedName;
};
extern const EncValueName kRecordPasswordValue;       // Password / EncPassword
extern const EncValueName kRecordCookieValue;         // Cookie / EncCookie
extern const EncValueName kRecordBodyValue;           // PD / EncPD
extern const EncValueName kRecordOwnerCookiesValue;   // owWPCookies / owWPEncCookies
extern const EncValueName kRecordFirstBodyValue;      // U0_PD / U0_EncPD
extern const EncValueName kRecordFirstCookieValue;    // U0_c / U0_Encc

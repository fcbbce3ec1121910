// urlmodel/ContentSniffing.h
#pragma once
#include <windows.h>

// The optional outside file-type library "orxftype.dll".  Its result record is 672 bytes: byte 0
// set to 1 by the caller, the MIME type text from byte 201, the extension (without dot) from
// byte 301 and a 32-bit count of leading bytes to skip at byte 352.
const int kFileTypeRecordSize = 672;
const int kFileTypeMimeOffset = 201;
const int kFileTypeExtensionOffset = 301;
const int kFileTypeSkipOffset = 352;

// 1 or 2: type found (2: with bytes to skip); 3: more data needed; 0 or -1: unknown.
typedef int(__stdcall* OrxFileTypeFunction)(const void* data, DWORD count, DWORD reserved, BYTE* record);
// 1 when the extension (without dot) fits the MIME type.
typedef int (*OrxExtensionForMimeTypeFunction)(const char* mimeType, const char* extension, void* reserved);

// Loads the library once per process, by its full name in the folder of the running program file;
// nothing when it or one of its entries is missing.  What it imports comes only from that folder
// and the system folder.
void LoadFileTypeLibrary();
OrxFileTypeFunction GetOrxFileType();
OrxExtensionForMimeTypeFunction GetOrxExtensionForMimeType();

// FindMimeFromData of the system's Urlmon.dll, loaded from the system folder on first use; null
// when missing.
typedef HRESULT(WINAPI* FindMimeFromDataFunction)(LPBC bindContext, LPCWSTR url, LPVOID buffer, DWORD size,
                                                  LPCWSTR proposedMime, DWORD flags, LPWSTR* mimeOut,
                                                  DWORD reserved);
FindMimeFromDataFunction GetMimeSniffer();

// The HTML test the sniffing uses: the content checker's.
typedef bool (*HtmlFileTest)(const char* path);
HtmlFileTest GetHtmlFileTest();

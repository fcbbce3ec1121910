// urlmodel/URLContent.cpp
// Whether what arrived is a web page, and a better content type than the server's.
#include "urlmodel/URL.h"
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/UH.h"
#include "platform/mfc/CException.h"
#include "platform/TextHelpers.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const DWORD kSniffBytes = 256;
// Fewer bytes than this cannot show text in place of a binary file.
const DWORD kMinTextSample = 16;
const DWORD kLibraryBytes = 5000;
const DWORD kSniffAnyTypeFlag = 0x100;
const DWORD kNamedByUserFlag = 0x8;


bool IsGenericType(const char* type)
{
    return _stricmp(type, "application/octet-stream") == 0 || _stricmp(type, "text/plain") == 0 ||
           _stricmp(type, "text/html") == 0;
}

// The platform sniffer's answer for the bytes, or false; a failure inside it counts as no answer.
bool AskSniffer(FindMimeFromDataFunction sniffer, BYTE* data, DWORD count, CString& type)
{
    LPWSTR answer = NULL;
    HRESULT hr = E_FAIL;
    try {
        hr = sniffer(NULL, NULL, data, count, NULL, 0, &answer, 0);
    } catch (...) {
        return false;
    }
    if (FAILED(hr) || !answer)
        return false;
    char narrow[256] = "";
    WideCharToMultiByte(CP_ACP, 0, answer, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    CoTaskMemFree(answer);
    type = narrow;
    return !type.IsEmpty();
}

bool IsFlvHeader(const BYTE* data, DWORD count)
{
    return count > 6 && data[0] == 'F' && data[1] == 'L' && data[2] == 'V' && (data[3] == 1 || data[3] == 2) &&
           (data[4] & 0xF2) == 0;
}

} // namespace

bool URL::IsHtmlContent()
{
    bool result = false;
    if (!contentType || !contentType[0] || StartsWithNoCase(contentType, "application/octet-stream") ||
        StartsWithNoCase(contentType, "text/plain")) {
        SniffContentType(localFileName, result);
    } else {
        result = StartsWithNoCase(contentType, "text/html");
        if ((cFlags & kSniffAnyTypeFlag) && sniffAnyType) {
            SniffContentType(localFileName, result);
        } else {
            typeChecked = 1;
            contentClassBinary = 3;
        }
    }
    if (result)
        isHtml = 1;
    return result;
}

void URL::SniffContentType(const char* file, bool& htmlResult)
{
    htmlResult = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    BYTE* libraryData = NULL;
    try {
        LoadFileTypeLibrary();
        OrxFileTypeFunction fileType = GetOrxFileType();
        FindMimeFromDataFunction sniffer = GetMimeSniffer();
        bool useHtmlTest = true;
        bool incomplete = false;
        DWORD sampled = 0;
        if ((sniffer || fileType) && file)
            handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
        if (handle != INVALID_HANDLE_VALUE) {
            BYTE start[kSniffBytes];
            DWORD read = 0;
            if (ReadFile(handle, start, kSniffBytes, &read, NULL) && read > 0) {
                sampled = read;
                CString answer;
                if (sniffer && AskSniffer(sniffer, start, read, answer)) {
                    useHtmlTest = false;
                    checkedContentType = answer;
                    if (fileType && IsGenericType(answer))
                        useHtmlTest = true;
                    if (answer.CompareNoCase("application/octet-stream") == 0 && IsFlvHeader(start, read)) {
                        checkedContentType = "video/x-flv";
                        useHtmlTest = false;
                    }
                }
                if (fileType && useHtmlTest) {
                    const BYTE* data = start;
                    DWORD count = read;
                    DWORD high = 0;
                    DWORD size = GetFileSize(handle, &high);
                    if (high != 0 || (size != INVALID_FILE_SIZE && size > kSniffBytes)) {
                        DWORD wanted = (high != 0 || size > kLibraryBytes) ? kLibraryBytes : size;
                        libraryData = static_cast<BYTE*>(std::malloc(wanted));
                        DWORD got = 0;
                        if (libraryData && SetFilePointer(handle, 0, NULL, FILE_BEGIN) == 0 &&
                            ReadFile(handle, libraryData, wanted, &got, NULL) && got > 0) {
                            data = libraryData;
                            count = got;
                        }
                    }
                    BYTE record[kFileTypeRecordSize] = {0};
                    record[0] = 1;
                    int result = fileType(data, count, 0, record);
                    record[kFileTypeMimeOffset + 99] = 0;
                    record[kFileTypeExtensionOffset + 50] = 0;
                    if (result != 0 && result != -1)
                        useHtmlTest = false;
                    if (result == 3) {
                        if ((FRFileSize > 0 && static_cast<__int64>(count) == FRFileSize) || count == kLibraryBytes) {
                            result = 1;
                        } else {
                            incomplete = true;
                            checkedContentType.Empty();
                        }
                    }
                    if (result == 1 || result == 2) {
                        const char* mime = reinterpret_cast<const char*>(record + kFileTypeMimeOffset);
                        const char* detected = reinterpret_cast<const char*>(record + kFileTypeExtensionOffset);
                        if (detected[0]) {
                            if (_stricmp(detected, "txt") == 0) {
                                checkedContentType = "text/plain";
                            } else if (_stricmp(detected, "htm") == 0 || _stricmp(detected, "html") == 0) {
                                checkedContentType = "text/html";
                            } else {
                                CString own = extension.GetLength() > 0 && extension[0] == '.' ? extension.Mid(1)
                                                                                                : extension;
                                OrxExtensionForMimeTypeFunction fits = GetOrxExtensionForMimeType();
                                if (!own.IsEmpty() && own.CompareNoCase(detected) != 0 && fits &&
                                    fits(mime, own, NULL) == 1)
                                    checkedContentType.Format("orxcheckedtype/%s", (const char*)own);
                                else
                                    checkedContentType.Format("orxcheckedtype/%s", detected);
                            }
                            if (result == 2 && (cFlags & kSniffAnyTypeFlag)) {
                                std::memcpy(&exLenToSkip, record + kFileTypeSkipOffset, sizeof(exLenToSkip));
                                if (regKey)
                                    RegSetValueExA(regKey, "exLenToSkip", 0, REG_DWORD,
                                                   reinterpret_cast<const BYTE*>(&exLenToSkip), sizeof(exLenToSkip));
                            }
                        } else if (mime[0] && !IsGenericType(mime)) {
                            checkedContentType = mime;
                        }
                    }
                }
            }
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
        std::free(libraryData);
        libraryData = NULL;

        if (useHtmlTest) {
            htmlResult = GetHtmlFileTest()(file);
        } else if (!checkedContentType.IsEmpty()) {
            htmlResult = checkedContentType.CompareNoCase("text/html") == 0;
            CString own = extension.GetLength() > 0 && extension[0] == '.' ? extension.Mid(1) : extension;
            own.MakeUpper();
            // A text file in place of an archive or media file counts as a page; a few bytes tell
            // nothing of the kind, and a file of them stays the file it was named.
            if (!htmlResult && sampled >= kMinTextSample && (!localFileNameW.IsEmpty() || (cFlags & kNamedByUserFlag)) &&
                !own.IsEmpty() && own != "TXT" && UH::HasDefaultExtension("." + own))
                htmlResult = checkedContentType.CompareNoCase("text/plain") == 0;
        }
        if (!incomplete) {
            typeChecked = 1;
            contentClassBinary = 3;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    std::free(libraryData);
}

int URL::SetHtmlExtension()
{
    // Split here rather than with the run-time's split, which gives empty parts for a path longer
    // than its buffers and so a bare ".html" in the current folder.
    const wchar_t* path = localFileNameW.GetText();
    const int length = localFileNameW.GetLength();
    int nameStart = 0;
    for (int i = 0; i < length; ++i) {
        if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':')
            nameStart = i + 1;
    }
    if (nameStart == length)
        return 0;  // no file name to change
    int nameEnd = length;
    for (int i = length - 1; i > nameStart; --i) {
        if (path[i] == L'.') {
            nameEnd = i;
            break;
        }
    }
    std::vector<wchar_t> kept(path, path + nameEnd);
    kept.push_back(0);
    WideString changed(kept.data());
    changed.Append(L".html");
    set_localFileNameW(changed.GetText());
    return 0;
}

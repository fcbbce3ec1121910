// grabber/engine/GrHlpChannel.h
#pragma once
#include <windows.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// What passes between the grabber engine's hidden window 2 and the grabber helper program
// "OrxGrHlp.exe": message numbers, the four WM_COPYDATA records byte by byte, their builders and
// their readers.  The helper program includes this header too, so it stands alone (inline only).
// Every message goes with SendMessage in both directions; all integers are little-endian and all
// texts single-byte texts of the system code page.

// Engine's window 2 (the helper's /w) and the helper's own hidden window.
constexpr const char* kGrHlpEngineClass = "Orx GrabberHlp class2";
constexpr const char* kGrHlpEngineTitle = "Orx Grabber Hidden Window2";
constexpr const char* kGrHlpHelperClass = "OrxGrabberHlp class3";
constexpr const char* kGrHlpHelperTitle = "Orx Grabber Hidden Window";
constexpr const char* kGrHlpProgram = "OrxGrHlp.exe";

// Private message, helper to /w: wParam the helper's hidden window, lParam the request id.
constexpr UINT WM_GRHLP_HELLO = 5185;
// WM_COMMAND ids (the whole wParam).  Page done and login result go from the helper to /w (page
// done: lParam the request id; login result: lParam 1 OK, 2 Cancel); quit and restart go to the
// helper's hidden window with lParam 0 and return 1.
constexpr WPARAM ID_GRHLP_LOGIN_RESULT = 5183;
constexpr WPARAM ID_GRHLP_PAGE_DONE = 5184;
constexpr WPARAM ID_GRHLP_QUIT = 5186;
constexpr WPARAM ID_GRHLP_RESTART = 5100;
constexpr LPARAM kGrHlpLoginOk = 1;
constexpr LPARAM kGrHlpLoginCancel = 2;

// The request id of the manual login page's helper; a page's id is its item index.
constexpr long GRHLP_LOGIN_ID = 2000000000;

// /a
enum GrHlpMode : long { kGrHlpModeLogin = 1, kGrHlpModeHidden = 2 };
// /fl bits; the others mean nothing.
enum GrHlpSwitches : long { kGrHlpIgnorePopups = 1, kGrHlpRunScripts = 2 };

// dwData of WM_COPYDATA; wParam is the sending side's own window.
enum GrHlpCopyDataKind : ULONG_PTR {
    kGrHlpFetchRequest = 1,  // helper to engine
    kGrHlpFetchAnswer = 2,   // engine to helper
    kGrHlpFoundLinks = 3,    // helper to engine
    kGrHlpFileReady = 4,     // engine to helper
};

// The engine's result of a fetch request: the answer was sent during the call, or it comes later
// as a file-ready record (or never).  The helper's window returns 1 for every WM_COPYDATA.
constexpr LRESULT kGrHlpAnsweredNow = 0;
constexpr LRESULT kGrHlpAnswerLater = 1;

constexpr size_t kGrHlpPathSize = 260;
constexpr size_t kGrHlpTypeSize = 64;

#pragma pack(push, 1)
// Kind 1, followed by the URL and the content type, each NUL-terminated, and the raw post data.
struct GrHlpFetchRequestHeader {
    DWORD async;  // bit 0 of the browser's bind flags
    DWORD protocolHandle;
    DWORD sinkHandle;
    LONG requestId;
    LONG requestIndex;
    WORD postLength;
    WORD postOffset;
    WORD urlOffset;
    WORD typeOffset;
};

// Kind 2.
struct GrHlpFetchAnswer {
    LONG requestIndex;
    char file[kGrHlpPathSize];
    char contentType[kGrHlpTypeSize];
};

// Kind 3, followed by the pairs: URL, NUL, text, NUL.
struct GrHlpFoundLinksHeader {
    LONG requestId;
    DWORD count;
};

// Kind 4.
struct GrHlpFileReady {
    DWORD protocolHandle;
    DWORD sinkHandle;
    char file[kGrHlpPathSize];
    char contentType[kGrHlpTypeSize];
};
#pragma pack(pop)

static_assert(sizeof(GrHlpFetchRequestHeader) == 28, "fetch request header");
static_assert(offsetof(GrHlpFetchRequestHeader, postLength) == 20, "post-data length");
static_assert(offsetof(GrHlpFetchRequestHeader, typeOffset) == 26, "content-type offset");
static_assert(sizeof(GrHlpFetchAnswer) == 328, "fetch answer");
static_assert(offsetof(GrHlpFetchAnswer, contentType) == 264, "answer's content type");
static_assert(sizeof(GrHlpFoundLinksHeader) == 8, "found links header");
static_assert(sizeof(GrHlpFileReady) == 332, "file ready");
static_assert(offsetof(GrHlpFileReady, contentType) == 268, "file-ready's content type");

// A fetch request as fields.
struct GrHlpFetchRequest {
    bool async = false;
    DWORD protocolHandle = 0;
    DWORD sinkHandle = 0;
    long requestId = 0;
    long requestIndex = 0;
    std::string url;
    std::string contentType;
    std::string postData;  // raw bytes
};

struct GrHlpFoundLink {
    std::string url;
    std::string text;
};

struct GrHlpFoundLinksRecord {
    long requestId = 0;
    std::vector<GrHlpFoundLink> links;
};

struct GrHlpFileRecord {
    std::string file;
    std::string contentType;
};

namespace grhlp_detail {

// A text of the record from offset on, whose NUL lies before end; false when there is none.
inline bool TextAt(const BYTE* data, __int64 offset, __int64 end, std::string& text) {
    if (offset < 0 || offset >= end) return false;
    const void* nul = std::memchr(data + offset, 0, static_cast<size_t>(end - offset));
    if (!nul) return false;
    text.assign(reinterpret_cast<const char*>(data + offset), static_cast<const BYTE*>(nul) - (data + offset));
    return true;
}

// A NUL-terminated field of a fixed-size record: the text up to its NUL, false without one.
inline bool FieldText(const char* field, size_t size, std::string& text) {
    const void* nul = std::memchr(field, 0, size);
    if (!nul) return false;
    text.assign(field, static_cast<const char*>(nul) - field);
    return true;
}

// The path whole (false when it does not fit), the type cut to its first 63 characters.
inline bool FillFile(char (&file)[kGrHlpPathSize], char (&type)[kGrHlpTypeSize], const std::string& path,
                     const std::string& contentType) {
    if (path.size() >= kGrHlpPathSize || path.find('\0') != std::string::npos) return false;
    std::memcpy(file, path.c_str(), path.size() + 1);
    const size_t typeLength = std::min(std::strlen(contentType.c_str()), kGrHlpTypeSize - 1);
    std::memcpy(type, contentType.c_str(), typeLength);
    type[typeLength] = 0;
    return true;
}

}  // namespace grhlp_detail

// Kind 1 record: cbData = 28 + URL length + 1 + content-type length + 1 + post-data length.  False
// when a text holds a NUL, the post data is longer than 65535 bytes or the post data would start
// beyond offset 65535: the 16-bit fields cannot say it.
inline bool GrHlpBuildFetchRequest(const GrHlpFetchRequest& request, std::vector<BYTE>& record) {
    if (request.url.find('\0') != std::string::npos || request.contentType.find('\0') != std::string::npos)
        return false;
    const __int64 typeOffset = 28 + static_cast<__int64>(request.url.size()) + 1;
    const __int64 postOffset = typeOffset + static_cast<__int64>(request.contentType.size()) + 1;
    if (postOffset > 0xFFFF || request.postData.size() > 0xFFFF) return false;
    GrHlpFetchRequestHeader header = {};
    header.async = request.async ? 1 : 0;
    header.protocolHandle = request.protocolHandle;
    header.sinkHandle = request.sinkHandle;
    header.requestId = request.requestId;
    header.requestIndex = request.requestIndex;
    header.postLength = static_cast<WORD>(request.postData.size());
    header.postOffset = static_cast<WORD>(postOffset);
    header.urlOffset = 28;
    header.typeOffset = static_cast<WORD>(typeOffset);
    record.assign(reinterpret_cast<const BYTE*>(&header), reinterpret_cast<const BYTE*>(&header) + sizeof header);
    record.insert(record.end(), request.url.c_str(), request.url.c_str() + request.url.size() + 1);
    record.insert(record.end(), request.contentType.c_str(), request.contentType.c_str() + request.contentType.size() + 1);
    record.insert(record.end(), request.postData.begin(), request.postData.end());
    return true;
}

// False (the record is ignored) when it is shorter than its header, a text starts outside it or
// has no NUL inside it, or the post data reach beyond it.
inline bool GrHlpReadFetchRequest(const void* data, __int64 size, GrHlpFetchRequest& request) {
    if (!data || size < static_cast<__int64>(sizeof(GrHlpFetchRequestHeader))) return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    GrHlpFetchRequestHeader header;
    std::memcpy(&header, bytes, sizeof header);
    const __int64 fixed = sizeof header;
    if (header.urlOffset < fixed || header.typeOffset < fixed || header.postOffset < fixed) return false;
    if (static_cast<__int64>(header.postOffset) + header.postLength > size) return false;
    GrHlpFetchRequest read;
    if (!grhlp_detail::TextAt(bytes, header.urlOffset, size, read.url)) return false;
    if (!grhlp_detail::TextAt(bytes, header.typeOffset, size, read.contentType)) return false;
    read.postData.assign(reinterpret_cast<const char*>(bytes + header.postOffset), header.postLength);
    read.async = (header.async & 1) != 0;
    read.protocolHandle = header.protocolHandle;
    read.sinkHandle = header.sinkHandle;
    read.requestId = header.requestId;
    read.requestIndex = header.requestIndex;
    request = std::move(read);
    return true;
}

// Kind 2.  False when the path does not fit its 260 bytes with its NUL.
inline bool GrHlpBuildFetchAnswer(long requestIndex, const std::string& file, const std::string& contentType,
                                  GrHlpFetchAnswer& answer) {
    answer = GrHlpFetchAnswer();
    answer.requestIndex = requestIndex;
    return grhlp_detail::FillFile(answer.file, answer.contentType, file, contentType);
}

// False (ignored) when the record is short or a text has no NUL in its field.
inline bool GrHlpReadFetchAnswer(const void* data, __int64 size, long& requestIndex, GrHlpFileRecord& result) {
    if (!data || size < static_cast<__int64>(sizeof(GrHlpFetchAnswer))) return false;
    GrHlpFetchAnswer answer;
    std::memcpy(&answer, data, sizeof answer);
    GrHlpFileRecord read;
    if (!grhlp_detail::FieldText(answer.file, sizeof answer.file, read.file)) return false;
    if (!grhlp_detail::FieldText(answer.contentType, sizeof answer.contentType, read.contentType)) return false;
    requestIndex = answer.requestIndex;
    result = std::move(read);
    return true;
}

// Kind 4.  False when the path does not fit its 260 bytes with its NUL.
inline bool GrHlpBuildFileReady(DWORD protocolHandle, DWORD sinkHandle, const std::string& file,
                                const std::string& contentType, GrHlpFileReady& ready) {
    ready = GrHlpFileReady();
    ready.protocolHandle = protocolHandle;
    ready.sinkHandle = sinkHandle;
    return grhlp_detail::FillFile(ready.file, ready.contentType, file, contentType);
}

inline bool GrHlpReadFileReady(const void* data, __int64 size, DWORD& protocolHandle, DWORD& sinkHandle,
                               GrHlpFileRecord& result) {
    if (!data || size < static_cast<__int64>(sizeof(GrHlpFileReady))) return false;
    GrHlpFileReady ready;
    std::memcpy(&ready, data, sizeof ready);
    GrHlpFileRecord read;
    if (!grhlp_detail::FieldText(ready.file, sizeof ready.file, read.file)) return false;
    if (!grhlp_detail::FieldText(ready.contentType, sizeof ready.contentType, read.contentType)) return false;
    protocolHandle = ready.protocolHandle;
    sinkHandle = ready.sinkHandle;
    result = std::move(read);
    return true;
}

// Kind 3: cbData = 8 + the sum over the pairs of (URL length + text length + 2).  A NUL inside a
// URL or text would end it early on the other side: it is cut there.
inline std::vector<BYTE> GrHlpBuildFoundLinks(long requestId, const std::vector<GrHlpFoundLink>& links) {
    GrHlpFoundLinksHeader header = {};
    header.requestId = requestId;
    header.count = static_cast<DWORD>(links.size());
    std::vector<BYTE> record(reinterpret_cast<const BYTE*>(&header), reinterpret_cast<const BYTE*>(&header) + sizeof header);
    for (const GrHlpFoundLink& link : links) {
        for (const std::string* text : {&link.url, &link.text}) {
            const char* c = text->c_str();
            record.insert(record.end(), c, c + std::strlen(c) + 1);
        }
    }
    return record;
}

// Reads no further than size: the pairs stop at the first one whose URL or text has no NUL
// inside the record, and at the count.  False only for a record shorter than its header.
inline bool GrHlpReadFoundLinks(const void* data, __int64 size, GrHlpFoundLinksRecord& record) {
    if (!data || size < static_cast<__int64>(sizeof(GrHlpFoundLinksHeader))) return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    GrHlpFoundLinksHeader header;
    std::memcpy(&header, bytes, sizeof header);
    GrHlpFoundLinksRecord read;
    read.requestId = header.requestId;
    __int64 offset = sizeof header;
    // Every pair takes two bytes at least: a hostile count never sizes anything.
    for (DWORD i = 0; i < header.count && offset + 2 <= size; ++i) {
        GrHlpFoundLink link;
        if (!grhlp_detail::TextAt(bytes, offset, size, link.url)) break;
        const __int64 textOffset = offset + static_cast<__int64>(link.url.size()) + 1;
        if (!grhlp_detail::TextAt(bytes, textOffset, size, link.text)) break;
        offset = textOffset + static_cast<__int64>(link.text.size()) + 1;
        read.links.push_back(std::move(link));
    }
    record = std::move(read);
    return true;
}

// The COPYDATASTRUCT of a record, valid while the record lives.
inline COPYDATASTRUCT GrHlpCopyData(GrHlpCopyDataKind kind, const void* record, size_t size) {
    COPYDATASTRUCT copy;
    copy.dwData = kind;
    copy.cbData = static_cast<DWORD>(size);
    copy.lpData = const_cast<void*>(record);
    return copy;
}

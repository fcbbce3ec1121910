// grabber/engine/GrPrDBRecord.cpp
// The item record byte by byte: a 120-byte header, the strings in their order, then the arrays
// (compact form) or, in the slot's last 36 bytes, the trailer of the extension area after the slot.
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrPrDB.h"
#include "grabber/engine/GrProtectedText.h"
#include <cstring>

namespace {

struct FieldPlace {
    int header;  // where the header keeps the string's offset
    bool wide;
};
// In record order.
const FieldPlace kFields[GrPrDB::kFieldCount] = {
    {72, false}, {74, false}, {78, false}, {84, false}, {86, true},  {88, false},  {90, false},
    {92, false}, {94, false}, {96, false}, {76, false}, {98, false}, {100, false}, {102, true},
};

const DWORD kMaxExtension = 0x7FFFFFFF;

void Put16(std::string& b, size_t at, DWORD v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put64(std::string& b, size_t at, __int64 v)
{
    Put32(b, at, static_cast<DWORD>(v));
    Put32(b, at + 4, static_cast<DWORD>(static_cast<unsigned __int64>(v) >> 32));
}

DWORD Get16(const std::string& b, size_t at)
{
    return static_cast<BYTE>(b[at]) | (static_cast<BYTE>(b[at + 1]) << 8);
}

DWORD Get32(const std::string& b, size_t at)
{
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

__int64 Get64(const std::string& b, size_t at)
{
    return static_cast<__int64>(static_cast<unsigned __int64>(Get32(b, at)) |
                                (static_cast<unsigned __int64>(Get32(b, at + 4)) << 32));
}

const char* NarrowField(const GrItem& item, const GrStoredSecrets& secrets, int field)
{
    switch (field) {
    case GrPrDB::kFieldUrl:
        return item.url;
    case GrPrDB::kFieldContentType:
        return item.contentType;
    case GrPrDB::kFieldFileName:
        return item.fileName;
    case GrPrDB::kFieldTempFile:
        return item.tempFile;
    case GrPrDB::kFieldCookie:
        return secrets.cookie.c_str();
    case GrPrDB::kFieldDescription:
        return item.description;
    case GrPrDB::kFieldUserName:
        return item.userName;
    case GrPrDB::kFieldPassword:
        return secrets.password.c_str();
    case GrPrDB::kFieldTypeName:
        return item.typeName;
    case GrPrDB::kFieldCachedCopy:
        return item.cachedCopy;
    case GrPrDB::kFieldFinalUrl:
        return item.finalUrl;
    case GrPrDB::kFieldLastModified:
        return item.lastModified;
    default:
        return "";
    }
}

const WideString& WideField(const GrItem& item, int field)
{
    return field == GrPrDB::kFieldSavePath ? item.savePath : item.originalName;
}

// Compact only while every array is small and every converted ordinal fits its 16 bits there.
bool IsCompact(const GrItem& item)
{
    if (item.postData.size() >= GrPrDB::kCompactLimit || item.children.size() >= GrPrDB::kCompactLimit ||
        item.convertedLinks.size() >= GrPrDB::kCompactLimit)
        return false;
    for (DWORD v : item.convertedLinks)
        if (v > 0xFFFF)
            return false;
    return true;
}

bool IsCompactSlot(const std::string& slot)
{
    return (Get16(slot, 118) & GrPrDB::kFlagExtended) == 0;
}

// The end of the string area of a slot of either form.
size_t StringsEnd(const std::string& slot)
{
    return IsCompactSlot(slot) ? slot.size() : slot.size() - GrPrDB::kTrailerSize;
}

void SetField(GrItem& item, int field, const std::string& narrow, const std::wstring& wide)
{
    CString* texts[GrPrDB::kFieldCount] = {&item.url,         &item.contentType, &item.fileName,  &item.tempFile,
                                           NULL,              &item.cookie,      &item.description, &item.userName,
                                           &item.password,    &item.typeName,    &item.cachedCopy, &item.finalUrl,
                                           &item.lastModified, NULL};
    if (field == GrPrDB::kFieldSavePath)
        item.savePath.Assign(wide.c_str());
    else if (field == GrPrDB::kFieldOriginalName)
        item.originalName.Assign(wide.c_str());
    else if (field == GrPrDB::kFieldCookie)
        item.cookie = UnprotectText(narrow).c_str();
    else if (field == GrPrDB::kFieldPassword)
        item.password = UnprotectText(narrow).c_str();
    else
        *texts[field] = CString(narrow.data(), static_cast<int>(narrow.size()));
}

void ReadFixedFields(const std::string& b, GrItem& item)
{
    item.size = Get64(b, 0);
    item.doneBytes = Get64(b, 8);
    long* numbers[] = {&item.downloadId, &item.parentIndex, &item.mirrorOf,     &item.categoryId, &item.lastResult,
                       &item.level,      &item.levelOutside, &item.fileTypeId, &item.folderIndex};
    for (size_t i = 0; i < sizeof(numbers) / sizeof(numbers[0]); ++i)
        *numbers[i] = static_cast<long>(Get32(b, 16 + 4 * i));
    BYTE* flags[] = {&item.dlStatus,      &item.exploreState,      &item.downloadState, &item.status,
                     &item.inScope,       &item.skipExtension,     &item.checked,       &item.tempReleased,
                     NULL,                &item.aboveStart,        &item.otherSite,     &item.otherHost,
                     &item.hasCachedCopy, &item.fetchStarted,      &item.countsAsDownload, &item.isHtml,
                     &item.linksTaken,    &item.hasDownloadRecord, &item.savePathFixed, NULL};
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
        if (flags[i])
            *flags[i] = static_cast<BYTE>(b[52 + i]);
}

void WriteFixedFields(const GrItem& item, std::string& b)
{
    Put64(b, 0, item.size);
    Put64(b, 8, item.doneBytes);
    const long numbers[] = {item.downloadId, item.parentIndex,  item.mirrorOf,   item.categoryId, item.lastResult,
                            item.level,      item.levelOutside, item.fileTypeId, item.folderIndex};
    for (size_t i = 0; i < sizeof(numbers) / sizeof(numbers[0]); ++i)
        Put32(b, 16 + 4 * i, static_cast<DWORD>(numbers[i]));
    const BYTE flags[] = {item.dlStatus,      item.exploreState,      item.downloadState,    item.status,
                          item.inScope,       item.skipExtension,     item.checked,          item.tempReleased,
                          0,                  item.aboveStart,        item.otherSite,        item.otherHost,
                          item.hasCachedCopy, item.fetchStarted,      item.countsAsDownload, item.isHtml,
                          item.linksTaken,    item.hasDownloadRecord, item.savePathFixed,    0};
    std::memcpy(&b[52], flags, sizeof(flags));
}

// Whether count entries of width bytes at offset lie inside length bytes (64-bit, so nothing wraps).
bool Fits(__int64 offset, __int64 count, __int64 width, __int64 length)
{
    return offset >= 0 && count >= 0 && offset <= length && count * width <= length - offset;
}

bool ReadCompactArrays(const std::string& slot, GrItem& item)
{
    const DWORD postOffset = Get16(slot, 104), postLength = Get16(slot, 106);
    const DWORD childOffset = Get16(slot, 108), childCount = Get16(slot, 110), capacity = Get16(slot, 112);
    const DWORD convertedOffset = Get16(slot, 114), convertedCount = Get16(slot, 116);
    const __int64 n = static_cast<__int64>(slot.size());
    if ((postLength && !Fits(postOffset, postLength, 1, n)) || (childCount && !Fits(childOffset, childCount, 4, n)) ||
        (convertedCount && !Fits(convertedOffset, convertedCount, 2, n)))
        return false;
    if (postLength)
        item.postData = UnprotectBytes(slot.substr(postOffset, postLength));
    for (DWORD i = 0; i < childCount; ++i)
        item.children.push_back(Get32(slot, childOffset + 4 * i));
    item.childrenCapacity = static_cast<long>(capacity > childCount ? capacity : childCount);
    for (DWORD i = 0; i < convertedCount; ++i)
        item.convertedLinks.push_back(Get16(slot, convertedOffset + 2 * i));
    return true;
}

bool ReadExtendedArrays(const std::string& slot, const std::string& extension, GrItem& item)
{
    const size_t t = slot.size() - GrPrDB::kTrailerSize;
    const __int64 total = Get32(slot, t);
    const __int64 postOffset = Get32(slot, t + 4), postLength = Get32(slot, t + 8);
    const __int64 childOffset = Get32(slot, t + 12), childCount = Get32(slot, t + 16), capacity = Get32(slot, t + 20);
    const __int64 convertedOffset = Get32(slot, t + 24), convertedCount = Get32(slot, t + 28);
    if (total > static_cast<__int64>(extension.size()) || !Fits(postOffset, postLength, 1, total) ||
        !Fits(childOffset, childCount, 4, total) || !Fits(convertedOffset, convertedCount, 4, total))
        return false;
    if (postLength)
        item.postData = UnprotectBytes(extension.substr(static_cast<size_t>(postOffset), static_cast<size_t>(postLength)));
    item.children.reserve(static_cast<size_t>(childCount));
    for (__int64 i = 0; i < childCount; ++i)
        item.children.push_back(Get32(extension, static_cast<size_t>(childOffset + 4 * i)));
    item.childrenCapacity = static_cast<long>(capacity > childCount ? capacity : childCount);
    item.convertedLinks.reserve(static_cast<size_t>(convertedCount));
    for (__int64 i = 0; i < convertedCount; ++i)
        item.convertedLinks.push_back(Get32(extension, static_cast<size_t>(convertedOffset + 4 * i)));
    return true;
}

} // namespace

GrStoredSecrets GrPrDB::StoreSecrets(const GrItem& item)
{
    GrStoredSecrets secrets;
    secrets.cookie = ProtectText(item.cookie.GetString());
    secrets.password = ProtectText(item.password.GetString());
    secrets.postData = ProtectBytes(item.postData);
    return secrets;
}

DWORD GrPrDB::RecordLength(const GrItem& item, const GrStoredSecrets& secrets, DWORD* extensionLength)
{
    __int64 length = kHeaderSize, extension = 0;
    for (int field = 0; field < kFieldCount; ++field) {
        if (kFields[field].wide)
            length += 2 * (static_cast<__int64>(WideField(item, field).GetLength()) + 1);
        else
            length += static_cast<__int64>(std::strlen(NarrowField(item, secrets, field))) + 1;
    }
    const __int64 post = static_cast<__int64>(secrets.postData.size());
    const __int64 children = static_cast<__int64>(item.children.size());
    const __int64 converted = static_cast<__int64>(item.convertedLinks.size());
    if (IsCompact(item))
        length += post + 4 * children + 2 * converted;
    else {
        length += kTrailerSize;
        extension = post + 4 * children + 4 * converted;
    }
    if (extensionLength)
        *extensionLength = 0;
    if (length > kMaxRecord || extension > kMaxExtension)
        return 0;
    if (extensionLength)
        *extensionLength = static_cast<DWORD>(extension);
    return static_cast<DWORD>(length);
}

std::string GrPrDB::BuildRecord(const GrItem& item, const GrStoredSecrets& secrets, DWORD slotLength,
                                DWORD extensionLength)
{
    std::string b(static_cast<size_t>(slotLength) + extensionLength, '\0');
    WriteFixedFields(item, b);
    size_t at = kHeaderSize;
    for (int field = 0; field < kFieldCount; ++field) {
        Put16(b, kFields[field].header, static_cast<DWORD>(at));
        if (kFields[field].wide) {
            const WideString& text = WideField(item, field);
            for (int i = 0; i < text.GetLength(); ++i, at += 2)
                Put16(b, at, text.GetText()[i]);
            at += 2;
        } else {
            const char* text = NarrowField(item, secrets, field);
            const size_t n = std::strlen(text);
            std::memcpy(&b[at], text, n);
            at += n + 1;
        }
    }
    const long urlLength = item.url.GetLength();
    Put32(b, 80, static_cast<DWORD>(item.fileNamePos >= 0 && item.fileNamePos <= urlLength ? item.fileNamePos : -1));
    const std::string& post = secrets.postData;
    const DWORD childCount = static_cast<DWORD>(item.children.size());
    const DWORD convertedCount = static_cast<DWORD>(item.convertedLinks.size());
    const DWORD capacity =
        item.childrenCapacity > 0 && static_cast<DWORD>(item.childrenCapacity) > childCount ? item.childrenCapacity : childCount;
    if (IsCompact(item)) {
        const size_t children = at + post.size(), converted = children + 4 * item.children.size();
        const DWORD values[] = {static_cast<DWORD>(at),       static_cast<DWORD>(post.size()),
                                static_cast<DWORD>(children), childCount,
                                capacity > 0xFFFF ? 0xFFFF : capacity, static_cast<DWORD>(converted),
                                convertedCount};
        for (int i = 0; i < 7; ++i)
            Put16(b, 104 + 2 * i, values[i]);
        std::memcpy(&b[at], post.data(), post.size());
        for (size_t i = 0; i < item.children.size(); ++i)
            Put32(b, children + 4 * i, item.children[i]);
        for (size_t i = 0; i < item.convertedLinks.size(); ++i)
            Put16(b, converted + 2 * i, item.convertedLinks[i] & 0xFFFF);
        Put16(b, 118, kFlagWide);
    } else {
        for (int header : {104, 108, 114})
            Put16(b, header, static_cast<DWORD>(at));
        // Offsets in the extension area: the body, then the children, then the converted links.
        const DWORD children = static_cast<DWORD>(post.size());
        const DWORD converted = children + 4 * childCount;
        const DWORD trailer[9] = {extensionLength, 0,        children,       children, childCount,
                                  capacity,        converted, convertedCount, 0};
        for (int i = 0; i < 9; ++i)
            Put32(b, slotLength - kTrailerSize + 4 * i, trailer[i]);
        std::memcpy(&b[slotLength], post.data(), post.size());
        for (size_t i = 0; i < item.children.size(); ++i)
            Put32(b, slotLength + children + 4 * i, item.children[i]);
        for (size_t i = 0; i < item.convertedLinks.size(); ++i)
            Put32(b, slotLength + converted + 4 * i, item.convertedLinks[i]);
        Put16(b, 118, kFlagExtended | kFlagWide);
    }
    return b;
}

bool GrPrDB::RecordText(const std::string& slot, int field, std::string& narrow, std::wstring& wide)
{
    if (slot.size() < kHeaderSize || field < 0 || field >= kFieldCount ||
        (!IsCompactSlot(slot) && slot.size() < kHeaderSize + kTrailerSize))
        return false;
    const size_t end = StringsEnd(slot);
    const size_t at = Get16(slot, kFields[field].header);
    if (at < kHeaderSize || at >= end)
        return false;
    narrow.clear();
    wide.clear();
    if (kFields[field].wide && (Get16(slot, 118) & kFlagWide)) {
        for (size_t p = at;; p += 2) {
            if (p + 1 >= end)
                return false;
            const wchar_t c = static_cast<wchar_t>(Get16(slot, p));
            if (!c)
                return true;
            wide += c;
        }
    }
    const void* zero = std::memchr(slot.data() + at, 0, end - at);
    if (!zero)
        return false;
    narrow.assign(slot.data() + at, static_cast<const char*>(zero) - (slot.data() + at));
    if (kFields[field].wide && !narrow.empty()) {
        // An older record: the wide strings in the system code page.
        const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), NULL, 0);
        if (n > 0) {
            wide.assign(n, L'\0');
            MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &wide[0], n);
        }
        narrow.clear();
    }
    return true;
}

DWORD GrPrDB::ExtensionLengthOf(const std::string& slot)
{
    if (slot.size() < kHeaderSize + kTrailerSize || IsCompactSlot(slot))
        return 0;
    return Get32(slot, slot.size() - kTrailerSize);
}

bool GrPrDB::ParseRecord(const std::string& slot, const std::string& extension, GrItem& item)
{
    item.children.clear();
    item.convertedLinks.clear();
    item.postData.clear();
    item.childrenCapacity = 0;
    if (slot.size() < kHeaderSize || slot.size() > kMaxSlot ||
        (!IsCompactSlot(slot) && slot.size() < kHeaderSize + kTrailerSize))
        return false;
    ReadFixedFields(slot, item);
    for (int field = 0; field < kFieldCount; ++field) {
        std::string narrow;
        std::wstring wide;
        if (!RecordText(slot, field, narrow, wide))
            return false;
        SetField(item, field, narrow, wide);
    }
    const long pos = static_cast<long>(Get32(slot, 80));
    item.fileNamePos = pos >= 1 && pos <= item.url.GetLength() ? pos : -1;
    return IsCompactSlot(slot) ? ReadCompactArrays(slot, item) : ReadExtendedArrays(slot, extension, item);
}

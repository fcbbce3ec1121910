// engine/CFormatParsingMp3.cpp
// MP3 details through the optional file-type library, and the ID3 version 1 tag at the end.
#include "engine/CFormatParsing.h"
#include "engine/CMp3Format.h"
#include "foundation/FixedText.h"
#include "platform/mfc/CException.h"
#include "urlmodel/ContentSniffing.h"
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const DWORD kMp3SampleBytes = 5000;
// The library's information record as this check asks for it (first byte 2).
const int kMp3RecordSize = 1000;
const int kMp3RecordKind = 2;
const int kRecordMime = 201;
const int kRecordMimeLength = 100;
const int kRecordExtension = 301;
const int kRecordExtensionLength = 59;
const int kRecordTotalSize = 360;
const int kRecordTitle = 368;
const int kRecordArtist = 568;
const int kRecordTagChars = 100;
const int kRecordTrack = 968;
const int kRecordTrackChars = 10;
const int kRecordLength = 988;
const int kRecordBitRate = 992;
const int kRecordSampleRate = 996;

int RecordInt(const BYTE* record, int offset)
{
    int value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

CString RecordText(const BYTE* record, int offset, int width)
{
    int n = 0;
    while (n < width && record[offset + n])
        ++n;
    return CString(reinterpret_cast<const char*>(record + offset), n);
}

// A UTF-16 field up to its NUL or its width, control characters as blanks.
std::wstring RecordWide(const BYTE* record, int offset, int chars)
{
    std::wstring text;
    for (int i = 0; i < chars; ++i) {
        wchar_t c;
        std::memcpy(&c, record + offset + 2 * i, sizeof(c));
        if (!c)
            break;
        text += c < 0x20 ? L' ' : c;
    }
    return text;
}

std::wstring Widen(const char* text, UINT codePage)
{
    int n = MultiByteToWideChar(codePage, 0, text, -1, NULL, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], n);
    wide.resize(n - 1);
    return wide;
}

CString Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    if (n <= 1)
        return CString();
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, NULL, NULL);
    return CString(out.c_str());
}

// The tag part of the description, from the library's title, artist and track.
std::wstring TagText(const std::wstring& title, const std::wstring& artist, const std::wstring& track)
{
    if (!title.empty() && !artist.empty() && title.find(artist) != std::wstring::npos &&
        title.find(L'-') != std::wstring::npos)
        return L", " + title;
    std::wstring text;
    if (!title.empty())
        text += Widen(GetFixedText(20396), CP_ACP) + title;
    if (!artist.empty()) {
        text += Widen(GetFixedText(20397), CP_ACP) + artist;
        if (title.empty() && !track.empty())
            text += L", Track " + track;
    }
    return text;
}

} // namespace

int CFormatParsing::PreCheckMp3()
{
    try {
        LoadFileTypeLibrary();
        OrxFileTypeFunction fileType = GetOrxFileType();
        OrxExtensionForMimeTypeFunction extensionForMime = GetOrxExtensionForMimeType();
        if (!fileType || !extensionForMime)
            return kFormatUnknown;
        if (fileSize < 20)
            return NotEnoughData();
        if (file == INVALID_HANDLE_VALUE)
            return kFormatUnknown;
        std::vector<BYTE> sample(kMp3SampleBytes, 0);
        DWORD want = fileSize < (__int64)kMp3SampleBytes ? (DWORD)fileSize : kMp3SampleBytes;
        DWORD got = 0;
        ReadAt(0, &sample[0], want, &got);
        if (got == 0)
            return kFormatUnknown;

        std::vector<BYTE> record(kMp3RecordSize, 0);
        record[0] = kMp3RecordKind;
        std::memcpy(&record[kRecordTotalSize], &totalSize, sizeof(totalSize));
        int rc = fileType(&sample[0], got, 0, &record[0]);
        if (rc == 3 && !complete && got < kMp3SampleBytes)
            return kFormatNeedData;
        if (rc < 1 || rc > 3)
            return kFormatUnknown;

        CString extension = RecordText(&record[0], kRecordExtension, kRecordExtensionLength);
        if (extension.IsEmpty())
            return kFormatUnknown;
        if (extension.CompareNoCase("mp3") != 0) {
            CString mime = RecordText(&record[0], kRecordMime, kRecordMimeLength);
            char mp3[4] = "mp3";
            if (extensionForMime(mime, mp3, NULL) != 1)
                return kFormatUnknown;
        }
        const int bitRate = RecordInt(&record[0], kRecordBitRate);
        const int sampleRate = RecordInt(&record[0], kRecordSampleRate);
        if (bitRate == 0 || sampleRate == 0)
            return NotEnoughData();
        description.Format("MP3: %ldkbs, %ldHz", (long)(bitRate / 1000), (long)(sampleRate / 1000));
        const int length = RecordInt(&record[0], kRecordLength);
        if (length != 0)
            description += CString(GetFixedText(20395)) + LengthText(length);

        std::wstring title = RecordWide(&record[0], kRecordTitle, kRecordTagChars);
        std::wstring artist = RecordWide(&record[0], kRecordArtist, kRecordTagChars);
        std::wstring track = RecordWide(&record[0], kRecordTrack, kRecordTrackChars);
        std::wstring tags = TagText(title, artist, track);
        if (!tags.empty()) {
            description = Utf8(Widen(description, CP_ACP) + tags);
            descriptionIsUtf8 = 1;
        }
        return title.empty() && artist.empty() ? kFormatFound : kFormatFoundWithTags;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("PreCheckMp3()");
    return kFormatUnknown;
}

int CFormatParsing::GetLastMp3()
{
    try {
        if (fileSize < kId3v1TagSize)
            return NotEnoughData();
        LARGE_INTEGER at;
        at.QuadPart = fileSize - kId3v1TagSize;
        if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN)) {
            LogError("SetFilePointer() error %ld in CFormatParsing::GetLastMp3()\r\n", (long)GetLastError());
            return kFormatUnknown;
        }
        BYTE bytes[kId3v1TagSize];
        DWORD got = 0;
        if (!ReadFile(file, bytes, sizeof(bytes), &got, NULL) || got != sizeof(bytes)) {
            LogError("ReadFile() error %ld in CFormatParsing::GetLastMp3()\r\n", (long)GetLastError());
            return kFormatUnknown;
        }
        CMp3Format tag;
        if (tag.GetID3Tag(bytes) != 0)
            return kFormatUnknown;
        struct {
            LangTextId label;
            const char* fixedLabel;
            CString text;
        } parts[] = {
            {20396, NULL, tag.title}, {20397, NULL, tag.artist}, {20398, NULL, tag.album},
            {0, ", ", CString(tag.year)}, {20399, NULL, tag.genre},
        };
        for (auto& part : parts) {
            part.text.TrimRight();
            if (part.text.IsEmpty())
                continue;
            description += part.fixedLabel ? CString(part.fixedLabel) : CString(GetFixedText(part.label));
            description += part.text;
        }
        return kFormatFound;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogException("GetLastMp3()");
    return kFormatUnknown;
}

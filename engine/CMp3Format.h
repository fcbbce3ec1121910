// engine/CMp3Format.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

const int kId3v1TagSize = 128;

// The ID3 version 1 tag at the end of an MP3 file.
class CMp3Format {
public:
    CMp3Format();
    virtual ~CMp3Format() {}

    // 0 when the bytes are a tag ("TAG" first), 1 otherwise.
    int GetID3Tag(const BYTE* bytes);
    // The name of an ID3v1 genre number; null for 0 and for numbers past the list.
    static const char* GenreName(int number);
    static void LogError(const char* format, long value);

    BYTE tag[kId3v1TagSize];
    char year[5];
    CString title;
    CString album;
    CString artist;
    CString genre;
};

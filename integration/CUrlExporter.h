// integration/CUrlExporter.h
#pragma once
#include <windows.h>
#include <string>
#include "platform/mfc/CString.h"

class CSessionsArray;
class SessionManager;

// One record of the record form: "<" CR LF, the address, the optional CR LF "referer: ",
// CR LF "cookie: " and CR LF "pd: " lines, CR LF ">" CR LF.
struct ListRecord {
    CString address;
    CString referer;
    CString cookie;
    std::string postData;
};

// Writes and reads link list files: the record form (".ef2", and ".oxl" read the same way) and
// text with one address a line.  A file that is written goes to the path + ".new" first and
// replaces the old one only at Commit, so a failure leaves the old file as it was.
class CUrlExporter {
public:
    CUrlExporter(const wchar_t* path, bool create);
    virtual ~CUrlExporter();
    CUrlExporter(const CUrlExporter&) = delete;
    CUrlExporter& operator=(const CUrlExporter&) = delete;

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    // The text and CR LF.
    bool WriteLine(const char* text);
    // The download's record, with its cookie and request data only when asked; the address
    // carries the login's user name, never its password.  A record whose fields would not read
    // back as they are (a line end or a zero byte in one) is not written: false.
    bool WriteInELFFile(SessionManager& download, bool withSecrets);
    // Closes a file that was written and puts it in place of the old one; false when that failed.
    bool Commit();

    // Records into the array; false when the file is not a record file (the first byte is no "<"),
    // a record is malformed or longer than kMaxRecordBytes.  Reading stops with success at the end
    // of the file, or at text after the last record.
    bool ReadFromOXLFile(CSessionsArray& array);
    // Every ftp, http, https and mms address in any text; false only when the file cannot be read.
    bool ReadFromTextFile(CSessionsArray& array);

    // The address of a download as the lists write it: the user name of its login, no password.
    static CString ListAddress(SessionManager& download);
    static std::string BuildRecord(const ListRecord& record);
    // Parses one whole record (from "<" to the closing); false when it is malformed.
    static bool ParseRecord(const std::string& text, ListRecord& record);

    enum {
        kBufferSize = 1024,
        kMaxRecordBytes = 1024 * 1024,
        kMaxAddressChars = 2000,
        kMaxLinks = 100000,
    };

private:
    // The next byte of the file, through the buffer; false at its end or on a read error.
    bool NextByte(char& c);

    HANDLE m_file;
    bool m_writing;
    std::wstring m_path;
    std::wstring m_newPath;
    char m_buffer[kBufferSize];
    int m_position;  // kBufferSize - 2: the buffer is used up
    DWORD m_filled;
};

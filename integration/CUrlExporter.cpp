// integration/CUrlExporter.cpp
#include "integration/CUrlExporter.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "urlmodel/UH.h"
#include <cstring>
#include <vector>

namespace {

const char kOpening[] = "<\r\n";
const char kClosing[] = "\r\n>\r\n";
const char* const kSchemes[] = {"ftp://", "http://", "https://", "mms://"};

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool Begins(const std::string& text, const char* head)
{
    return text.compare(0, std::strlen(head), head) == 0;
}

// The earliest scheme in the text, or npos.
size_t FindScheme(const std::string& text)
{
    size_t best = std::string::npos;
    for (const char* scheme : kSchemes) {
        size_t at = text.find(scheme);
        if (at < best)
            best = at;
    }
    return best;
}

bool EndsAddress(char c)
{
    return c == '\r' || c == '\n' || c == '"' || c == '\t' || c == '\'' || c == '\0';
}

bool SameRecord(const ListRecord& a, const ListRecord& b)
{
    return a.address == b.address && a.referer == b.referer && a.cookie == b.cookie && a.postData == b.postData;
}

} // namespace

CUrlExporter::CUrlExporter(const wchar_t* path, bool create)
    : m_file(INVALID_HANDLE_VALUE), m_writing(create), m_path(path ? path : L""), m_position(0), m_filled(0)
{
    if (create) {
        m_newPath = m_path + L".new";
        m_file = CreateFileW(m_newPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    } else {
        m_file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    }
    if (m_file == INVALID_HANDLE_VALUE) {
        char line[96];
        wsprintfA(line, "CreateFile error %ld during CUrlExporter::CUrlExporter()\n", (long)GetLastError());
        GlobalErrorLog().Write(line, 1);
    }
}

CUrlExporter::~CUrlExporter()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    // A file written but not committed is not the list the user asked for.
    if (m_writing && !m_newPath.empty())
        DeleteFileW(m_newPath.c_str());
}

bool CUrlExporter::Commit()
{
    if (!m_writing || m_file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(m_file) != FALSE;
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (flushed && MoveFileExW(m_newPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_newPath.clear();
        return true;
    }
    return false;
}

bool CUrlExporter::WriteLine(const char* text)
{
    if (!m_writing || m_file == INVALID_HANDLE_VALUE)
        return false;
    std::string line = text ? text : "";
    line += "\r\n";
    DWORD written = 0;
    return WriteFile(m_file, line.data(), static_cast<DWORD>(line.size()), &written, NULL) && written == line.size();
}

CString CUrlExporter::ListAddress(SessionManager& download)
{
    CString full;
    download.url.ToString(full, TRUE);
    CString login;
    CString bare = RemoveAddressLogin(full, &login);
    if (login.IsEmpty())
        return bare;
    int colon = login.Find(':');
    CString user = colon >= 0 ? login.Left(colon) : login;
    int scheme = bare.Find("://");
    if (user.IsEmpty() || scheme < 0)
        return bare;
    return bare.Left(scheme + 3) + user + "@" + bare.Mid(scheme + 3);
}

std::string CUrlExporter::BuildRecord(const ListRecord& r)
{
    std::string out = kOpening;
    out += static_cast<const char*>(r.address);
    if (!r.referer.IsEmpty())
        out += std::string("\r\nreferer: ") + static_cast<const char*>(r.referer);
    if (!r.cookie.IsEmpty())
        out += std::string("\r\ncookie: ") + static_cast<const char*>(r.cookie);
    if (!r.postData.empty())
        out += "\r\npd: " + r.postData;
    out += kClosing;
    return out;
}

bool CUrlExporter::ParseRecord(const std::string& text, ListRecord& r)
{
    r = ListRecord();
    const size_t frame = std::strlen(kOpening) + std::strlen(kClosing);
    if (text.size() < frame || !Begins(text, kOpening) || !EndsWith(text, kClosing))
        return false;
    const std::string middle = text.substr(std::strlen(kOpening), text.size() - frame);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        size_t end = middle.find("\r\n", at);
        lines.push_back(middle.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    if (lines[0].find('\0') != std::string::npos)
        return false;
    r.address = lines[0].c_str();
    bool referer = false, cookie = false, postData = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!referer && Begins(line, "referer: ")) {
            referer = true;
            r.referer = line.substr(9).c_str();
        } else if (!cookie && Begins(line, "cookie: ")) {
            cookie = true;
            r.cookie = line.substr(8).c_str();
        } else if (!postData && Begins(line, "pd: ")) {
            postData = true;
            r.postData = line.substr(4);
        }
    }
    return true;
}

bool CUrlExporter::WriteInELFFile(SessionManager& download, bool withSecrets)
{
    if (!m_writing || m_file == INVALID_HANDLE_VALUE)
        return false;
    const URL& url = download.url;
    ListRecord record;
    record.address = ListAddress(download);
    if (url.referer)
        record.referer = url.referer;
    if (withSecrets && url.cookie)
        record.cookie = url.cookie;
    if (withSecrets && url.hasPostData && url.postData && url.postDataLength)
        record.postData.assign(reinterpret_cast<const char*>(url.postData), url.postDataLength);
    const std::string bytes = BuildRecord(record);
    ListRecord back;
    if (record.address.IsEmpty() || !ParseRecord(bytes, back) || !SameRecord(record, back) ||
        back.postData.find('\0') != std::string::npos) {
        GlobalErrorLog().Write("CUrlExporter: a download whose texts hold line ends is left out of the list\n", 1);
        return false;
    }
    DWORD written = 0;
    return WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) && written == bytes.size();
}

bool CUrlExporter::NextByte(char& c)
{
    if (m_position >= static_cast<int>(m_filled)) {
        m_position = 0;
        m_filled = 0;
        if (m_file == INVALID_HANDLE_VALUE || !ReadFile(m_file, m_buffer, kBufferSize - 1, &m_filled, NULL) ||
            m_filled == 0)
            return false;
    }
    c = m_buffer[m_position++];
    return true;
}

bool CUrlExporter::ReadFromOXLFile(CSessionsArray& array)
{
    if (m_writing || m_file == INVALID_HANDLE_VALUE)
        return false;
    int read = 0;
    char c = 0;
    while (read < kMaxLinks && NextByte(c)) {
        if (c != '<')
            return read > 0;
        std::string text(1, c);
        bool closed = false;
        while (!closed && NextByte(c)) {
            text += c;
            if (text.size() > static_cast<size_t>(kMaxRecordBytes))
                return false;
            closed = EndsWith(text, kClosing);
        }
        if (!closed)
            return true;  // the file ends inside a record: the records before it stand
        ListRecord record;
        if (!ParseRecord(text, record))
            return false;
        const int index = array.AddUrl(record.address, record.referer, record.cookie,
                                       record.postData.empty() ? NULL : record.postData.c_str(), NULL, NULL, 0, NULL,
                                       NULL, NULL, NULL);
        if (index >= 0)
            ++read;
    }
    return true;
}

bool CUrlExporter::ReadFromTextFile(CSessionsArray& array)
{
    if (m_writing || m_file == INVALID_HANDLE_VALUE)
        return false;
    std::string window, address;
    bool inAddress = false;
    int read = 0;
    auto add = [&]() {
        if (!address.empty() && array.AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                             NULL) >= 0)
            ++read;
        address.clear();
        inAddress = false;
    };
    char c = 0;
    while (read < kMaxLinks && NextByte(c)) {
        if (inAddress) {
            if (EndsAddress(c)) {
                add();
                continue;
            }
            address += c;
            if (address.size() > static_cast<size_t>(kMaxAddressChars))
                return true;
            continue;
        }
        window += c;
        const size_t scheme = FindScheme(window);
        if (scheme != std::string::npos) {
            address = window.substr(scheme);
            window.clear();
            inAddress = true;
        } else if (window.size() > 100) {
            window.erase(0, 90);
        }
    }
    if (inAddress)
        add();
    return true;
}

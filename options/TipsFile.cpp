// options/TipsFile.cpp
#include "options/TipsFile.h"
#include <sys/stat.h>
#include <ctime>

namespace {

bool IsTipLine(const std::string& line)
{
    return !line.empty() && line[0] != '\t' && line[0] != ' ' && line[0] != ';';
}

} // namespace

bool TipsFile::Open(const wchar_t* path)
{
    Close();
    if (!path || !*path)
        return false;
    struct _stat64 info;
    if (_wstat64(path, &info) != 0 || !(info.st_mode & _S_IFREG))
        return false;
    m_file = _wfopen(path, L"rb");
    if (!m_file)
        return false;
    m_size = info.st_size;
    __time64_t modified = info.st_mtime;
    const char* text = _ctime64(&modified);
    m_timeText = text ? text : "";
    while (!m_timeText.empty() && (unsigned char)m_timeText.back() <= ' ')
        m_timeText.pop_back();
    return true;
}

void TipsFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool TipsFile::SeekTip(__int64 offset)
{
    if (!m_file)
        return false;
    if (offset < 0 || offset >= m_size)
        offset = 0;
    if (_fseeki64(m_file, offset > 0 ? offset - 1 : 0, SEEK_SET) != 0)
        return false;
    if (offset == 0)
        return true;
    // The byte before a tip ends a line; otherwise the rest of that line is no tip.
    int before = std::fgetc(m_file);
    if (before == '\n')
        return true;
    std::string rest;
    bool tooLong = false;
    ReadLine(&rest, &tooLong);
    return true;
}

__int64 TipsFile::Tell() const
{
    return m_file ? _ftelli64(m_file) : -1;
}

bool TipsFile::ReadLine(std::string* line, bool* tooLong)
{
    line->clear();
    *tooLong = false;
    int c = std::fgetc(m_file);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(m_file)) {
        if (line->size() <= (size_t)kLongestTip)
            line->push_back((char)c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    if (line->size() > (size_t)kLongestTip) {
        *tooLong = true;
        line->clear();
    }
    return true;
}

TipsFile::Result TipsFile::Next(std::string* tip)
{
    if (!m_file)
        return kReadFailed;
    bool restarted = false;
    std::string line;
    for (;;) {
        bool tooLong = false;
        if (!ReadLine(&line, &tooLong)) {
            // Once from the start again; a second end means the file holds no tip.
            if (restarted || std::ferror(m_file))
                return restarted ? kNoTip : kReadFailed;
            restarted = true;
            std::clearerr(m_file);
            if (_fseeki64(m_file, 0, SEEK_SET) != 0)
                return kReadFailed;
            continue;
        }
        if (!tooLong && IsTipLine(line)) {
            *tip = line;
            return kTip;
        }
    }
}

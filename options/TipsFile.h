// options/TipsFile.h
#pragma once
#include <cstdio>
#include <string>

// The tips of the day: a text file, one tip per line of at most kLongestTip characters; lines
// that begin with a tab, a blank or ';', empty lines and longer lines are no tips.
class TipsFile {
public:
    enum { kLongestTip = 999 };

    TipsFile() = default;
    ~TipsFile() { Close(); }
    TipsFile(const TipsFile&) = delete;
    TipsFile& operator=(const TipsFile&) = delete;

    bool Open(const wchar_t* path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The file's modification time as the C library's time text, without its line end.
    const std::string& TimeText() const { return m_timeText; }
    __int64 Size() const { return m_size; }

    // Goes to where a tip starts: an offset past the end starts again at 0, one inside a line at
    // the next line.  False when the file cannot be positioned.
    bool SeekTip(__int64 offset);
    __int64 Tell() const;

    enum Result { kTip, kNoTip, kReadFailed };
    // The next tip from here, from the start again after the end; a file without any tip is
    // read through once and gives kNoTip.
    Result Next(std::string* tip);

private:
    // One line from here: false at the end.  A line longer than kLongestTip is read past and
    // given as too long.
    bool ReadLine(std::string* line, bool* tooLong);

    FILE* m_file = nullptr;
    std::string m_timeText;
    __int64 m_size = 0;
};

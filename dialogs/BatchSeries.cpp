// dialogs/BatchSeries.cpp
#include "dialogs/BatchSeries.h"
#include <cstdio>
#include <cstdlib>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

template<class String>
String Replace(const String& text, const String& value)
{
    String out;
    for (auto c : text) {
        if (c == '*')
            out += value;
        else
            out += c;
    }
    return out;
}

} // namespace

BatchPatternGuess GuessBatchPattern(const std::string& address)
{
    BatchPatternGuess guess;
    guess.address = address;
    const size_t n = address.size();
    size_t p = 0;
    while (p < n && !IsDigit(address[p]))
        ++p;
    if (p == n || p <= 10)
        return guess;
    guess.guessed = true;
    bool make;
    if (n <= p + 3)
        make = true;
    else if (IsDigit(address[p + 4]))
        make = false;
    else if (address.rfind('/') != std::string::npos && address.rfind('/') > p)
        make = false;
    else
        make = n <= 65;
    int c = 1;
    long h = 0;
    if (make) {
        size_t end = p;
        int zeros = address[p] == '0' ? 1 : 0;
        while (end < n && IsDigit(address[end])) {
            h = h * 10 + (address[end] - '0');
            if (end > p && address[end] == '0' && zeros)
                ++zeros;
            ++end;
        }
        c = zeros + 1;
        guess.address = address.substr(0, p) + "*" + address.substr(end);
        guess.made = true;
    }
    guess.width = c;
    if (c == 1) {
        if (h >= 11 && h <= 100)
            c = 2;
        else if (h >= 101 && h <= 1000)
            c = 3;
    }
    guess.to = c == 1 ? 10 : c == 2 ? 100 : c == 3 ? 1000 : 9999;
    return guess;
}

std::string BatchNumberText(long value, int width)
{
    if (width <= 0)
        width = 1;
    if (width > 10)
        width = 10;
    char format[16], text[32];
    std::snprintf(format, sizeof(format), "%%0%dd", width);
    std::snprintf(text, sizeof(text), format, (int)value);
    return text;
}

std::string ReplaceAsterisks(const std::string& text, const std::string& value)
{
    return Replace(text, value);
}

std::wstring ReplaceAsterisks(const std::wstring& text, const std::wstring& value)
{
    return Replace(text, value);
}

bool BatchSeriesTooLong(long from, long to)
{
    return std::labs(to - from) > 1001;
}

std::vector<std::string> BatchNumberSeries(long from, long to, int width)
{
    std::vector<std::string> out;
    const long step = from < to ? 1 : -1;
    for (long v = from;; v += step) {
        out.push_back(BatchNumberText(v, width));
        if (v == to)
            break;
    }
    return out;
}

std::vector<std::string> BatchLetterSeries(unsigned char first, unsigned char last)
{
    std::vector<std::string> out;
    const int step = first < last ? 1 : -1;
    for (int c = first;; c += step) {
        out.push_back(std::string(1, (char)c));
        if (c == last)
            break;
    }
    return out;
}

std::vector<std::string> BatchNumberPreview(long from, long to, int width)
{
    long second = from < to ? from + 1 : from > to ? from - 1 : from;
    return {BatchNumberText(from, width), BatchNumberText(second, width), BatchNumberText(to, width)};
}

std::vector<std::string> BatchLetterPreview(unsigned char first, unsigned char last)
{
    unsigned char second = first < last ? first + 1 : first > last ? first - 1 : first;
    return {std::string(1, (char)first), std::string(1, (char)second), std::string(1, (char)last)};
}

long ReadBatchNumber(const std::string& text, long maximum)
{
    long value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - '0');
        if (value > maximum)
            return maximum;
    }
    return value;
}

bool BatchNameTemplate(const std::wstring& defaultPath, std::wstring& templatePath, std::wstring& fileName)
{
    templatePath.clear();
    fileName.clear();
    size_t slash = defaultPath.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : defaultPath.substr(0, slash + 1);
    std::wstring name = slash == std::wstring::npos ? defaultPath : defaultPath.substr(slash + 1);
    if (name.empty())
        return false;
    if (name.find(L'*') == std::wstring::npos) {
        size_t dot = name.find(L'.');
        name = dot == std::wstring::npos ? name + L"*" : name.substr(0, dot) + L"*." + name.substr(dot + 1);
        templatePath = folder + name;
    } else {
        templatePath = defaultPath;
    }
    fileName = name;
    return true;
}

// tests/urlmodel/SniffTestSupport.h
#pragma once
#include "urlmodel/URL.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace orxtest {

inline std::string Bytes(const char* data, size_t n)
{
    return std::string(data, n);
}

// A record whose temporary file holds the bytes that arrived, and the content check run on it.
class SniffFixture : public testing::Test {
protected:
    explicit SniffFixture(const char* folderTag) : m_folder(folderTag) {}

    // A temporary file with the bytes, and the record pointing at it.
    void Arrive(const std::string& bytes, const wchar_t* targetName = NULL)
    {
        std::string path = m_folder.File("part.tmp");
        orxtest::WriteWholeFile(path, bytes);
        m_url.set_localFileName(path.c_str());
        if (targetName)
            m_url.set_localFileNameW(targetName);
    }
    bool Sniff()
    {
        bool html = false;
        m_url.SniffContentType(m_url.localFileName, html);
        return html;
    }

    orxtest::ScratchFolder m_folder;
    URL m_url;
};

} // namespace orxtest

// tests/urlmodel/MimeSnifferTest.cpp
// The program's own platform sniffer, as this system answers.
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(MimeSnifferTest, UrlmonComesFromTheSystemFolderAndAnswers)
{
    orxtest::FreshSettingsKey();
    ASSERT_NE(nullptr, GetMimeSniffer());
    char system[MAX_PATH], loaded[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    ASSERT_NE(0u, GetModuleFileNameA(GetModuleHandleA("urlmon.dll"), loaded, MAX_PATH));
    EXPECT_EQ(0, lstrcmpiA((std::string(system) + "\\urlmon.dll").c_str(), loaded));

    orxtest::ScratchFolder folder("mime");
    const std::string path = folder.File("part.tmp");
    orxtest::WriteWholeFile(path, "<html><body>Please log in</body></html>");
    URL url;
    url.set_localFileName(path.c_str());
    bool html = false;
    url.SniffContentType(url.localFileName, html);
    EXPECT_TRUE(html);
    EXPECT_STREQ("text/html", url.checkedContentType);
}

} // namespace

// tests/app/ContentProbeTest.cpp
#include "app/ContentProbe.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Monitored: zip, exe, mp3; types by their one extension.
class FakeLookups : public ProbeLookups {
public:
    bool IsMonitored(const char* name) override
    {
        const char* dot = std::strrchr(name, '.');
        std::string ext = dot ? dot + 1 : "";
        for (auto& c : ext)
            c = (char)tolower(c);
        return ext == "zip" || ext == "exe" || ext == "mp3";
    }
    void ExtensionOfType(const char* type, const char* extension, CString& out, bool& same, bool& differs) override
    {
        same = differs = false;
        auto it = types.find(type);
        if (it == types.end())
            return;
        if (_stricmp(it->second.c_str(), extension + (*extension == '.')) == 0)
            same = true;
        else {
            out = it->second.c_str();
            differs = true;
        }
    }
    bool KnownExtension(const char* type, CString& out) override
    {
        auto it = types.find(type);
        if (it == types.end())
            return false;
        out = it->second.c_str();
        return true;
    }
    std::map<std::string, std::string> types = {
        {"application/zip", "zip"}, {"text/html", "html"}, {"audio/mpeg", "mp3"}, {"text/css", "css"},
        {"application/x-gzip", "gz"}};
};

TEST(ContentProbeTest, Decisions)
{
    const char* here = "http://h/f";
    const struct {
        const char* why;
        const char* name;
        bool evaluated;
        bool webPage;
        const char* url0;
        const char* serverType;
        const char* browserType;
        __int64 size;
        bool repeated;
        DWORD flags;
        bool checkExtension;
        ProbeDecision expected;
    } cases[] = {
        {"web page", "a.zip", true, true, "", "", "", 0, false, 0, false, kProbeRefuse},
        {"plain zip", "a.zip", true, false, "", "application/zip", "", 5000, false, 0, false, kProbeTakeOver},
        {"redirect, no extension", "a", true, false, "http://h/old", "", "", 0, false, 0, false, kProbeRefuse},
        {"redirect, unmonitored", "a.html", true, false, "http://h/old", "", "", 0, false, 0, false, kProbeRefuse},
        {"redirect, monitored", "a.zip", true, false, "http://h/old", "", "", 0, false, 0, false, kProbeTakeOver},
        {"same first address", "a.html", true, false, here, "", "", 0, false, 0, false, kProbeTakeOver},
        // A .php name whose server type is zip: taken over by the type.
        {"php served as zip", "get.php", true, false, "", "application/zip", "", 0, false, 0, false, kProbeTakeOver},
        {"zip served as html", "a.zip", true, false, "", "text/html", "", 0, false, 0, false, kProbeRefuse},
        {"octet-stream says nothing", "a.html", true, false, "", "application/octet-stream", "", 0, false, 0,
         false, kProbeTakeOver},
        {"browser type differs", "a.zip", true, false, "", "", "text/html", 0, false, 0, false, kProbeRefuse},
        {"browser type differs, monitored", "a.bin", true, false, "", "", "audio/mpeg", 0, false, 0, false,
         kProbeTakeOver},
        {"browser type fits, 0x20, unmonitored", "s.css", true, false, "", "", "text/css", 0, false, 0x20, false,
         kProbeRefuse},
        {"browser type fits, 0x20, monitored", "a.zip", true, false, "", "", "application/zip", 0, false, 0x20,
         false, kProbeTakeOver},
        {"repeated catch", "a.zip", true, false, "", "", "", 5000, true, 0, false, kProbeRefuse},
        {"small gzip css", "s.css.gz", true, false, "", "", "", 20000, false, 0, false, kProbeRefuse},
        {"gzip css at the limit", "s.css.GZ", true, false, "", "", "", 102400, false, 0, false, kProbeTakeOver},
        {"small gzip js", "s.js.gzip", true, false, "", "", "", 100, false, 0, false, kProbeRefuse},
        {"small gzip tar", "s.tar.gz", true, false, "", "", "", 100, false, 0, false, kProbeTakeOver},
        // Step 4, with the extension check.
        {"check: monitored name", "a.zip", true, false, "", "", "", 0, false, 0, true, kProbeTakeOver},
        {"check: unmonitored name", "a.html", true, false, "", "", "", 0, false, 0, true, kProbeRefuse},
        {"check: no extension", "a", false, false, "", "", "", 0, false, 0, true, kProbeRefuse},
        {"check: browser type monitored", "get.php", false, false, "", "", "application/zip", 0, false, 0, true,
         kProbeTakeOver},
        {"no reply, no check", "a.html", false, false, "", "", "", 0, false, 0, false, kProbeTakeOver},
        // Without a reply the reply's facts are not used.
        {"no reply: web-page mark unused", "a.zip", false, true, "", "", "", 0, false, 0, false, kProbeTakeOver},
    };
    FakeLookups lookups;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProbeFacts f = {c.name, c.evaluated, c.webPage, c.url0, here, c.serverType, c.browserType,
                        c.size, c.repeated, c.flags, c.checkExtension};
        EXPECT_EQ(c.expected, DecideProbe(f, lookups));
    }
}

TEST(ContentProbeTest, ExtensionOfContentTypeFromTheTables)
{
    CString out;
    bool same = false, differs = false;
    GetExtensionOfContentType("application/zip", ".zip", out, same, differs);
    EXPECT_TRUE(same);
    EXPECT_FALSE(differs);
    out.Empty();
    GetExtensionOfContentType("application/zip", ".php", out, same, differs);
    EXPECT_FALSE(same);
    EXPECT_TRUE(differs);
    EXPECT_STRCASEEQ("zip", (const char*)out);
}

} // namespace

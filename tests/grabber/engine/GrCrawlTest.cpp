// tests/grabber/engine/GrCrawlTest.cpp
// Crawls of a small site from nginx on loopback, driven as the wizard drives them: settings to the
// items found and explored, pages kept as files, a failed page fetched once more, reruns answered 304.
#include "grabber/engine/GrabberProjectList.h"
#include "scheduler/GrSchedule.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <set>
#include <vector>
#include <string>

namespace {

using grtest::Requests;

struct Page {
    const char* path;
    const char* body;  // "{OTHER}" stands for the other site's address
};

// index (level 0) -> a, b/b, f1.zip, missing, the other site's o (level outside 0);
// a -> a2 (level 2) and back to index; b/b -> a again; a2 -> a3; o -> o2.
const Page kSite[] = {
    {"index.html", "<a href=\"a.html\">A</a><a href=\"b/b.html\">B</a><a href=\"f1.zip\">Z</a>"
                   "<a href=\"missing.html\">M</a><a href=\"{OTHER}o.html\">O</a>"},
    {"a.html", "<a href=\"a2.html\">A2</a><a href=\"index.html\">home</a>"},
    {"b/b.html", "<a href=\"../a.html\">again</a>"},
    {"a2.html", "<a href=\"a3.html\">A3</a>"},
    {"a3.html", "<p>end</p>"},
    {"o.html", "<a href=\"{OTHER}o2.html\">O2</a>"},
    {"o2.html", "<p>other end</p>"},
};

class GrCrawlTest : public grtest::CrawlFixture {
protected:
    void StartSite()
    {
        for (const Page& page : kSite)
            ASSERT_TRUE(nginx.PutFile(page.path, Body(page)));
        ASSERT_TRUE(nginx.PutFile("f1.zip", std::string(5000, 'z')));
        StartPeer();
        other = "http://localhost:" + std::to_string(nginx.Port()) + "/";
        // Bodies name the other site by its port, known only now.
        for (const Page& page : kSite)
            ASSERT_TRUE(nginx.PutFile(page.path, Body(page)));
    }
    void StartPeer()
    {
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    }
    // The engine cleared for the next project of a table, with its temporary folder.
    void NewProject()
    {
        gr->Clear();
        ASSERT_EQ(0, gr->CrTmpF());
    }
    std::string Body(const Page& page) const
    {
        std::string body = page.body;
        const size_t at = body.find("{OTHER}");
        if (at != std::string::npos)
            body.replace(at, 7, other);
        return "<html><body>" + body + "</body></html>";
    }
    // Paths (of either site, the other's with "o:") of the items whose links were taken, and of all.
    std::set<std::string> Paths(bool exploredOnly)
    {
        std::set<std::string> paths;
        for (long i = 0; i < gr->itemStore.GetItemCount(); ++i) {
            const GrItem item = Item(i);
            if (exploredOnly && !item.linksTaken)
                continue;
            const std::string url = item.url.GetString();
            if (url.compare(0, site.size(), site) == 0)
                paths.insert(url.substr(site.size()));
            else if (url.compare(0, other.size(), other) == 0)
                paths.insert("o:" + url.substr(other.size()));
            else
                paths.insert(url);
        }
        return paths;
    }

    orxtest::NginxPeer nginx{folder.Path()};
    std::string site;
    std::string other;
};

struct LevelCase {
    const char* name;
    long nLevel;
    long nLevelOS;
    BYTE wholeSite;
    const char* excludeMask;  // link filter's exclude list, or null
    std::set<std::string> explored;
    std::set<std::string> items;
};

TEST_F(GrCrawlTest, SettingsDecideWhatIsExploredAndFound)
{
    StartSite();
    const std::set<std::string> firstTwoLevels = {"index.html", "a.html", "b/b.html", "f1.zip", "missing.html",
                                                  "o:o.html", "a2.html"};
    const LevelCase cases[] = {
        {"one level", 1, 0, 0, nullptr, {"index.html", "a.html", "b/b.html"}, firstTwoLevels},
        {"two levels and one outside", 2, 1, 0, nullptr,
         {"index.html", "a.html", "b/b.html", "a2.html", "o:o.html"},
         {"index.html", "a.html", "b/b.html", "f1.zip", "missing.html", "o:o.html", "a2.html", "a3.html",
          "o:o2.html"}},
        {"a folder excluded", 2, 0, 0, "*/b/*", {"index.html", "a.html", "a2.html"},
         {"index.html", "a.html", "b/b.html", "f1.zip", "missing.html", "o:o.html", "a2.html", "a3.html"}},
        {"the whole site", 0, 0, 1, nullptr, {"index.html", "a.html", "b/b.html", "a2.html", "a3.html"},
         {"index.html", "a.html", "b/b.html", "f1.zip", "missing.html", "o:o.html", "a2.html", "a3.html"}},
    };
    std::vector<size_t> crawlRequests;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewProject();
        gr->settings.nLevel = c.nLevel;
        gr->settings.nLevelOS = c.nLevelOS;
        gr->settings.wholeSite = c.wholeSite;
        gr->settings.useExcSP = c.excludeMask ? 1 : 0;
        gr->settings.excSP.Parse(c.excludeMask ? c.excludeMask : "");
        const std::string before = nginx.AccessLog();
        ASSERT_TRUE(Crawl(site + "index.html"));
        EXPECT_EQ(c.explored, Paths(true));
        EXPECT_EQ(c.items, Paths(false));
        const GrItem failed = Item(Find(site, "missing.html"));
        EXPECT_EQ(kExploreFailed, failed.exploreState);
        EXPECT_EQ(kItemStatusNotFound, failed.status);
        EXPECT_EQ(gr->downloadsStarted, gr->downloadsEnded);
        EXPECT_TRUE(gr->runningDownloads.empty());
        crawlRequests.push_back(Requests(nginx.AccessLog().substr(before.size()), "404").count("/missing.html"));
    }
    // A page that fails is fetched once more, and then no more: each crawl asked for it as often as
    // two fetches do.  One fetch, as the retry makes it, is the measure.
    const long missing = Find(site, "missing.html");
    GrItem item = Item(missing);
    item.exploreState = kExploreRetryWaiting;
    ASSERT_TRUE(gr->itemStore.WriteItem(missing, item));
    gr->firstRetryCandidate = 0;
    const size_t before = nginx.AccessLog().size();
    ASSERT_TRUE(RunExplore());
    const size_t oneFetch = Requests(nginx.AccessLog().substr(before), "404").count("/missing.html");
    EXPECT_EQ(kExploreFailed, Item(missing).exploreState);
    ASSERT_GT(oneFetch, 0u);
    for (size_t count : crawlRequests)
        EXPECT_EQ(2 * oneFetch, count);
}

// Another host of the start site's domain is explored only while that is allowed; another domain's
// pages at no level outside.  The names reach nginx through the program's HTTP proxy setting: a
// proxy is sent whole addresses, which nginx serves itself, so no name needs resolving.
TEST_F(GrCrawlTest, OtherHostsOfTheDomainOnlyWhenAllowed)
{
    const Page pages[] = {
        {"index.html", "<a href=\"http://img.site.test/img-b.html\">B</a><a href=\"a.html\">A</a>"
                       "<a href=\"http://other.test/o.html\">O</a>"},
        {"a.html", "<p>a</p>"},
        {"img-b.html", "<a href=\"img-d.html\">D</a>"},
        {"img-d.html", "<p>d</p>"},
        {"o.html", "<a href=\"o2.html\">O2</a>"},
    };
    for (const Page& page : pages)
        ASSERT_TRUE(nginx.PutFile(page.path, Body(page)));
    StartPeer();
    orxtest::SetDwordValue("Software\\OrvexData", "UseHttpProxy", 1);
    orxtest::SetStringValue("Software\\OrvexData", "HttpProxy", "127.0.0.1");
    orxtest::SetStringValue("Software\\OrvexData", "HttpPort", std::to_string(nginx.Port()).c_str());
    site = "http://www.site.test/";
    other = "http://other.test/";
    const std::string img = "http://img.site.test/";
    const struct {
        BYTE allSOMD;
        std::set<std::string> explored, items;
    } cases[] = {
        {1, {"index.html", "a.html", img + "img-b.html", img + "img-d.html"},
         {"index.html", "a.html", img + "img-b.html", img + "img-d.html", "o:o.html"}},
        {0, {"index.html", "a.html"}, {"index.html", "a.html", img + "img-b.html", "o:o.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allSOMD);
        NewProject();
        gr->settings.nLevel = 3;
        gr->settings.nLevelOS = 0;
        gr->settings.allSOMD = c.allSOMD;
        ASSERT_TRUE(Crawl(site + "index.html"));
        EXPECT_EQ(c.explored, Paths(true));
        EXPECT_EQ(c.items, Paths(false));
        const GrItem b = Item(Find(img, "img-b.html"));
        EXPECT_EQ(1, b.otherHost);
        EXPECT_EQ(0, b.otherSite);
    }
}

TEST_F(GrCrawlTest, PagesKeptAsFilesAndRerunAnswered304)
{
    StartSite();
    gr->settings.nLevel = 1;
    gr->settings.nLevelOS = 0;
    gr->settings.dwnlAO = 1;
    ASSERT_TRUE(Crawl(site + "index.html"));
    const char* const kept[] = {"index.html", "a.html", "b/b.html", "a2.html", "f1.zip"};
    const char* const rounds[] = {"first run", "rerun", "scheduled synchronization"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(rounds[round]);
        for (const char* path : kept) {
            SCOPED_TRACE(path);
            const long index = Find(site, path);
            ASSERT_GE(index, 0);
            const GrItem item = Item(index);
            EXPECT_EQ(kItemDownloaded, item.downloadState);
            EXPECT_EQ(kItemStatusComplete, item.status);
            const std::string saved = grtest::Narrow(item.savePath);
            EXPECT_EQ(0u, saved.find(save)) << saved;
            std::string served = std::string(path) == "f1.zip" ? std::string(5000, 'z') : "";
            for (const Page& page : kSite)
                if (std::string(page.path) == path)
                    served = Body(page);
            EXPECT_EQ(served, grtest::ReadAll(saved));
        }
        EXPECT_EQ("<missing>", grtest::ReadAll(save + "missing.html"));
        if (round == 2)
            break;
        // The next run asks with the stored stamps: nothing changed, nothing is sent again.
        const size_t logged = nginx.AccessLog().size();
        if (round == 0) {
            gr->ResetItemsForRerun();
        } else {
            // The schedule's periodic run that explores and downloads, after the rerun mode ended.
            gr->checkForChanges = 0;
            GrSchedule* schedule = new GrSchedule;
            schedule->projectId = gr->projectId;
            schedule->action = 2;
            schedule->oneTime = 0;
            GetGrabberProjectList().Remove(gr->projectId);
            GetGrabberProjectList().Add(schedule);
            gr->scheduledRun = 1;
            gr->ApplySchedule();
            GetGrabberProjectList().Remove(gr->projectId);
        }
        ASSERT_TRUE(RunExplore());
        const std::string rerunLog = nginx.AccessLog().substr(logged);
        const std::multiset<std::string> notModified = Requests(rerunLog, "304");
        for (const char* path : kept)
            EXPECT_EQ(1u, notModified.count(std::string("/") + path)) << path << "\n" << rerunLog;
        EXPECT_EQ(0u, Requests(rerunLog, "200").size()) << rerunLog;
    }
}

TEST_F(GrCrawlTest, EndlessSiteEndsByItsLevels)
{
    // Every page links one deeper, without end.
    nginx.At("/deep/").Directive("default_type text/html;").Directive("return 200 '<a href=\"$uri/x.html\">x</a>';");
    StartPeer();
    gr->settings.nLevel = 3;
    ASSERT_TRUE(Crawl(site + "deep/x.html"));
    // Levels 0 to 3 read, level 4 found, level 5 never.
    EXPECT_EQ(5, gr->itemStore.GetItemCount());
    long explored = 0;
    for (long i = 0; i < gr->itemStore.GetItemCount(); ++i)
        explored += Item(i).linksTaken;
    EXPECT_EQ(4, explored);
}

TEST_F(GrCrawlTest, RedirectLoopFailsAndIsRetriedOnce)
{
    nginx.At("= /loop.html").Redirect(302, "/loop.html");
    ASSERT_TRUE(nginx.PutFile("index.html", "<a href=\"loop.html\">L</a>"));
    StartPeer();
    gr->settings.nLevel = 1;
    ASSERT_TRUE(Crawl(site + "index.html"));
    const GrItem loop = Item(Find(site, "loop.html"));
    EXPECT_EQ(kExploreFailed, loop.exploreState);
    EXPECT_EQ(kItemStatusError, loop.status);
    EXPECT_NE(0, loop.lastResult);
    EXPECT_EQ(gr->downloadsStarted, gr->downloadsEnded);
}

TEST_F(GrCrawlTest, ConvertedPagesReadOffline)
{
    StartSite();
    gr->settings.nLevel = 1;
    gr->settings.dwnlAO = 1;
    ASSERT_TRUE(Crawl(site + "index.html"));
    gr->ConvHtmlLnk();
    struct Link {
        const char* page;
        const char* target;  // the page's link, or null for one that stays on the server
        const char* text;    // its link text, to find it
    };
    const Link links[] = {
        {"index.html", "a.html", ">A<"},     {"index.html", "b/b.html", ">B<"},
        {"index.html", "f1.zip", ">Z<"},     {"index.html", nullptr, ">M<"},
        {"b/b.html", "a.html", ">again<"},   {"a.html", "index.html", ">home<"},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(std::string(link.page) + " " + link.text);
        const std::string saved = grtest::Narrow(Item(Find(site, link.page)).savePath);
        const std::string html = grtest::ReadAll(saved);
        const size_t text = html.find(link.text);
        ASSERT_NE(std::string::npos, text) << html;
        const size_t href = html.rfind("href=\"", text);
        ASSERT_NE(std::string::npos, href) << html;
        std::string value = html.substr(href + 6, html.find('"', href + 6) - href - 6);
        if (!link.target) {
            EXPECT_EQ(0u, value.find("http://")) << value;
            continue;
        }
        // The link, read from the saved page's folder, opens the saved copy of its target.
        ASSERT_EQ(std::string::npos, value.find("://")) << value;
        for (char& c : value)
            if (c == '/')
                c = '\\';
        const std::string folderOfPage = saved.substr(0, saved.rfind('\\') + 1);
        char full[MAX_PATH];
        ASSERT_NE(0u, GetFullPathNameA((folderOfPage + value).c_str(), MAX_PATH, full, NULL));
        EXPECT_EQ(grtest::Narrow(Item(Find(site, link.target)).savePath), std::string(full));
    }
}

TEST_F(GrCrawlTest, MirrorsAreFoundAndHiddenWhenAsked)
{
    ASSERT_TRUE(nginx.PutFile("index.html", "<a href=\"m1/pic.zip\">1</a><a href=\"m2/pic.zip\">2</a>"
                                            "<a href=\"m3/pic.zip\">3</a>"));
    ASSERT_TRUE(nginx.PutFile("m1/pic.zip", std::string(4000, 'p')));
    ASSERT_TRUE(nginx.PutFile("m2/pic.zip", std::string(4000, 'p')));
    ASSERT_TRUE(nginx.PutFile("m3/pic.zip", std::string(4001, 'p')));
    StartPeer();
    // One folder for all: the three share a name, two of them a size too.
    gr->settings.usesubf = 0;
    gr->settings.nLevel = 1;
    gr->settings.nEATSTF = 1;
    for (BYTE hide = 0; hide < 2; ++hide) {
        SCOPED_TRACE(hide ? "mirrors hidden" : "mirrors shown");
        NewProject();
        gr->settings.dntAddMrrs = hide;
        ASSERT_TRUE(Crawl(site + "index.html"));
        const long first = Find(site, "m1/pic.zip");
        const GrItem one = Item(first);
        const GrItem two = Item(Find(site, "m2/pic.zip"));
        const GrItem three = Item(Find(site, "m3/pic.zip"));
        EXPECT_EQ(0, one.mirrorOf);
        EXPECT_EQ(first, two.mirrorOf);
        EXPECT_EQ(0, three.mirrorOf);
        EXPECT_EQ(1, one.inScope);
        EXPECT_EQ(hide ? 0 : 1, two.inScope);
        EXPECT_EQ(1, three.inScope);
        // Unique save names whatever is shown.
        EXPECT_NE(grtest::Narrow(one.savePath), grtest::Narrow(two.savePath));
        EXPECT_NE(grtest::Narrow(one.savePath), grtest::Narrow(three.savePath));
    }
}

TEST_F(GrCrawlTest, FileTypesDecideWhatIsTaken)
{
    StartSite();
    gr->settings.nLevel = 1;
    gr->settings.dwnlAO = 1;
    struct TypeCase {
        const char* name;
        bool include;  // else the exclude filter
        BYTE zipTaken;
        BYTE pagesInScope;
    };
    const TypeCase cases[] = {
        {"zip files excluded", false, 0, 1},
        {"zip files alone", true, 1, 0},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewProject();
        gr->settings.includeMask = c.include ? "*.zip" : "*.*";
        gr->settings.excludeMask = c.include ? "" : "*.zip";
        gr->settings.includeInForce = c.include;
        gr->settings.excludeInForce = !c.include;
        const size_t before = nginx.AccessLog().size();
        ASSERT_TRUE(Crawl(site + "index.html"));
        const std::string log = nginx.AccessLog().substr(before);
        const GrItem zip = Item(Find(site, "f1.zip"));
        EXPECT_EQ(c.zipTaken, zip.inScope);
        EXPECT_EQ(c.zipTaken ? kItemDownloaded : kItemNotDownloaded, zip.downloadState);
        EXPECT_EQ(c.zipTaken ? std::string(5000, 'z') : "<missing>", grtest::ReadAll(grtest::Narrow(zip.savePath)));
        // A known type the filter refuses is never asked for.
        EXPECT_EQ(c.zipTaken ? 1u : 0u, Requests(log, "200").count("/f1.zip")) << log;
        // Pages are explored either way; they are files to take only where the filter lets them.
        const GrItem page = Item(Find(site, "a.html"));
        EXPECT_EQ(1, page.linksTaken);
        EXPECT_EQ(c.pagesInScope, page.inScope);
    }
}

TEST_F(GrCrawlTest, APageReachedByARedirectIsReadFromItsCopy)
{
    nginx.At("= /r.html").Redirect(302, "/t.html");
    ASSERT_TRUE(nginx.PutFile("index.html", "<a href=\"r.html\">R</a><a href=\"t.html\">T</a>"));
    ASSERT_TRUE(nginx.PutFile("t.html", "<a href=\"end.html\">E</a>"));
    ASSERT_TRUE(nginx.PutFile("end.html", "end"));
    StartPeer();
    gr->settings.nLevel = 2;
    gr->settings.nEATSTF = 1;
    for (BYTE keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep ? "pages kept as files" : "pages explored");
        NewProject();
        gr->settings.dwnlAO = keep;
        const size_t before = nginx.AccessLog().size();
        ASSERT_TRUE(Crawl(site + "index.html"));
        // Explored only, t.html came once, at the end of r.html's redirect, and its own item took
        // that copy; a page kept as a file goes to its save name, and the other is fetched again.
        EXPECT_EQ(keep ? 2u : 1u, Requests(nginx.AccessLog().substr(before), "200").count("/t.html"))
            << nginx.AccessLog().substr(before);
        const GrItem target = Item(Find(site, "t.html"));
        EXPECT_EQ(1, target.linksTaken);
        EXPECT_GE(Find(site, "end.html"), 0);
        if (keep) {
            EXPECT_EQ(kItemDownloaded, target.downloadState);
            EXPECT_EQ("<a href=\"end.html\">E</a>", grtest::ReadAll(grtest::Narrow(target.savePath)));
        }
        EXPECT_TRUE(gr->runningDownloads.empty());
        EXPECT_EQ(gr->downloadsStarted, gr->downloadsEnded);
    }
}

unsigned __int64 g_freeBytes = 0;

int FreeSpace(const wchar_t*, unsigned __int64* bytes)
{
    *bytes = g_freeBytes;
    return 1;
}

TEST_F(GrCrawlTest, UnderTenMegabytesFreeNothingStarts)
{
    StartSite();
    GrPackHooks hooks = {};
    hooks.freeSpace = FreeSpace;
    SetGrPackHooksForTests(&hooks);
    gr->startingPage = (site + "index.html").c_str();
    gr->SetBS();
    std::string start = site + "index.html";
    ASSERT_EQ(0, gr->AddLnk(-1, &start[0], "", "", "", 0, 0));
    gr->settings.nLevel = 1;
    InterlockedExchange(&gr->exploreQueueActive, 1);
    InterlockedExchange(&gr->downloadQueueActive, 1);
    const unsigned __int64 steps[] = {0, 10485760};
    for (unsigned __int64 bytes : steps) {
        SCOPED_TRACE(bytes);
        g_freeBytes = bytes;
        // The passes as window 1 runs them, here at once.
        gr->SSELProc();
        gr->DChProc();
        EXPECT_TRUE(gr->runningDownloads.empty());
        EXPECT_EQ(kExploreWaiting, Item(0).exploreState);
    }
    EXPECT_EQ("", nginx.AccessLog());
    EXPECT_EQ(1u, boxes.size());
    // With room again the crawl goes on from where it stood.
    g_freeBytes = 10485761;
    const bool ran = RunExplore();
    SetGrPackHooksForTests(NULL);
    ASSERT_TRUE(ran);
    EXPECT_EQ(1, Item(0).linksTaken);
    EXPECT_EQ(1u, Requests(nginx.AccessLog(), "200").count("/index.html"));
}

} // namespace

// tests/grabber_helper/GrHlpControlDocumentTest.cpp
#include "grabber_helper/GrHlpBrowserHost.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpControlDocument.h"
#include "grabber_helper/GrHlpOwnDocument.h"
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include "tests/grabber_helper/GrHlpFixturePages.h"
#include "tests/grabber_helper/GrHlpTestDocument.h"
#include <gtest/gtest.h>

namespace {

const char* const kFixtures[] = {"plain.html", "frameset.html", "messy.html", "nothing.html"};

// The walk over the control's document, read through the test document that holds the page.
TEST(GrHlpControlDocument, FixturePagesGiveTheSamePairsAsTheOwnDocument)
{
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        std::vector<std::string> elements;
        const std::vector<std::string> expected = ListingOf(name, &elements);
        const std::string page = FixturePage(name);
        GrHlpOwnDocument own;
        ASSERT_TRUE(own.Parse(page.data(), static_cast<__int64>(page.size())));
        ScriptLinkScanner ownScanner;
        std::vector<GrHlpLinkPair> ownPairs;
        const bool ownAnything = CollectPageLinks(own, ownScanner, false, &ownPairs);

        GrHlpTestDocumentLog log;
        IDispatch* standIn = MakeTestDocument(&own, &log);
        IHTMLDocument2* html = nullptr;
        ASSERT_EQ(S_OK, standIn->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html)));
        std::vector<GrHlpLinkPair> pairs;
        {
            GrHlpControlDocument document(html, nullptr);
            ScriptLinkScanner scanner;
            EXPECT_EQ(ownAnything, CollectPageLinks(document, scanner, false, &pairs));
        }
        EXPECT_EQ(1ul, html->Release());
        EXPECT_EQ(0ul, standIn->Release());  // nothing of the document is still held
        EXPECT_EQ(PairsOf(ownPairs), PairsOf(pairs));
        EXPECT_EQ(expected, PairsOf(pairs));
        EXPECT_EQ((std::vector<std::string>{"alert", "prompt", "confirm", "print"}), log.replaced);
        EXPECT_TRUE(log.clicks.empty());
    }
}

TEST(GrHlpControlDocument, WithScriptsOnHandlersAndScriptLinksAreClicked)
{
    const std::string page = "<html><body onclick=\"f()\"><a href=\"javascript:go()\">go</a>"
                             "<a href=\"plain.html\" onclick=\"\">p</a><a href=\"JAVA:x\">x</a></body></html>";
    struct Case {
        bool runScripts;
        std::vector<std::string> clicks;
    } cases[] = {{false, {}},
                 {true, {std::to_string(kGrHlpAll) + ":1", std::to_string(kGrHlpLinks) + ":0",
                         std::to_string(kGrHlpLinks) + ":2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runScripts);
        GrHlpOwnDocument own;
        ASSERT_TRUE(own.Parse(page.data(), static_cast<__int64>(page.size())));
        GrHlpTestDocumentLog log;
        IDispatch* standIn = MakeTestDocument(&own, &log);
        IHTMLDocument2* html = nullptr;
        ASSERT_EQ(S_OK, standIn->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html)));
        std::vector<GrHlpLinkPair> pairs;
        {
            GrHlpControlDocument document(html, nullptr);
            ScriptLinkScanner scanner;
            EXPECT_TRUE(CollectPageLinks(document, scanner, c.runScripts, &pairs));
        }
        html->Release();
        standIn->Release();
        EXPECT_EQ(c.clicks, log.clicks);
        EXPECT_EQ((std::vector<std::string>{"javascript:go()\tgo", "plain.html\tp", "JAVA:x\tx"}), PairsOf(pairs));
    }
}

// The document the host is handed in place of the control's.
IDispatch* g_standIn = nullptr;
IDispatch* HandStandIn()
{
    g_standIn->AddRef();
    return g_standIn;
}

struct StandInScope {
    explicit StandInScope(IDispatch* document)
    {
        g_standIn = document;
        GrHlpBrowserHost::documentForTests = HandStandIn;
    }
    ~StandInScope()
    {
        GrHlpBrowserHost::documentForTests = nullptr;
        g_standIn->Release();
        g_standIn = nullptr;
    }
};

TEST(GrHlpBrowserHost, TheControlsDocumentIsLoadedAndReadAtItsFirstCompleteState)
{
    GrHlpEngineStandIn engine;
    SetGrHlpChannel(engine.Window(), 31);
    const std::string page = FixturePage("plain.html");
    GrHlpOwnDocument own;
    ASSERT_TRUE(own.Parse(page.data(), static_cast<__int64>(page.size())));
    GrHlpTestDocumentLog log;
    IDispatch* document = MakeTestDocument(&own, &log);
    {
        StandInScope scope(document);
        GrHlpBrowserHost host;
        host.startUrl = "http://127.0.0.1:9/plain.html";
        ASSERT_EQ(0, host.Create());
        EXPECT_EQ(S_OK, host.Navigate(host.startUrl));
        EXPECT_EQ(L"http://127.0.0.1:9/plain.html", log.loadedUrl);
        EXPECT_EQ(1, log.loads);
        EXPECT_TRUE(log.advised);
        for (long state : {READYSTATE_LOADING, READYSTATE_LOADED, READYSTATE_INTERACTIVE})
            SetTestDocumentReadyState(document, state);
        EXPECT_EQ(0u, engine.events.size());

        SetTestDocumentReadyState(document, READYSTATE_COMPLETE);
        ASSERT_EQ(2u, engine.events.size());
        ASSERT_EQ(static_cast<UINT>(WM_COPYDATA), engine.events[0].message);
        ASSERT_EQ(kGrHlpFoundLinks, engine.events[0].kind);
        GrHlpFoundLinksRecord record;
        ASSERT_TRUE(GrHlpReadFoundLinks(engine.events[0].data.data(),
                                        static_cast<__int64>(engine.events[0].data.size()), record));
        EXPECT_EQ(31, record.requestId);
        std::vector<std::string> elements;
        std::vector<std::string> sent;
        for (const GrHlpFoundLink& link : record.links)
            sent.push_back(link.url + "\t" + link.text);
        EXPECT_EQ(ListingOf("plain.html", &elements), sent);
        EXPECT_EQ(1u, engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE));

        SetTestDocumentReadyState(document, READYSTATE_COMPLETE);  // later ones do nothing
        EXPECT_EQ(2u, engine.events.size());
        host.Teardown();
        EXPECT_FALSE(log.advised);
    }
    SetGrHlpChannel(NULL, 0);
}

} // namespace

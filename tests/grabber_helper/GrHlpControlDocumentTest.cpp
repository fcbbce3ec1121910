// tests/grabber_helper/GrHlpControlDocumentTest.cpp
#include "grabber_helper/GrHlpBrowserHost.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpControlDocument.h"
#include "grabber_helper/GrHlpOwnDocument.h"
#include "tests/grabber_helper/GrHlpBrowserEventCalls.h"
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include "tests/grabber_helper/GrHlpFixturePages.h"
#include "tests/grabber_helper/GrHlpTestDocument.h"
#include <gtest/gtest.h>

namespace {

const char* const kFixtures[] = {"plain.html", "frameset.html", "messy.html", "nothing.html"};

// The walk over the control's document, read through a test document that holds the page.
bool CollectThroughTestDocument(GrHlpPageDocument* page, bool runScripts, GrHlpTestDocumentLog* log,
                                std::vector<GrHlpLinkPair>* pairs)
{
    IDispatch* standIn = MakeTestDocument(page, log);
    IHTMLDocument2* html = nullptr;
    EXPECT_EQ(S_OK, standIn->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html)));
    bool anything = false;
    if (html) {
        GrHlpControlDocument document(html, nullptr);
        ScriptLinkScanner scanner;
        anything = CollectPageLinks(document, scanner, runScripts, pairs);
    }
    EXPECT_EQ(1ul, html ? html->Release() : 1ul);
    EXPECT_EQ(0ul, standIn->Release());  // nothing of the document is still held
    return anything;
}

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
        std::vector<GrHlpLinkPair> pairs;
        EXPECT_EQ(ownAnything, CollectThroughTestDocument(&own, false, &log, &pairs));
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
        std::vector<GrHlpLinkPair> pairs;
        EXPECT_TRUE(CollectThroughTestDocument(&own, c.runScripts, &log, &pairs));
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

VARIANT_BOOL NewWindow(IDispatch* events, IDispatch** window)
{
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(S_OK, CallNewWindow(events, window, &cancel));
    return cancel;
}

// A host on the test document of plain.html, loaded, and complete when asked.
struct LoadedHost {
    LoadedHost(bool ignorePopups, bool complete, bool runScripts = false)
    {
        SetGrHlpChannel(engine.Window(), 32);
        const std::string page = FixturePage("plain.html");
        own.Parse(page.data(), static_cast<__int64>(page.size()));
        document = MakeTestDocument(&own, &log);
        scope.reset(new StandInScope(document));
        host.startUrl = "http://127.0.0.1:9/plain.html";
        host.ignorePopups = ignorePopups;
        host.runScripts = runScripts;
        EXPECT_EQ(0, host.Create());
        EXPECT_EQ(S_OK, host.Navigate(host.startUrl));
        if (complete)
            SetTestDocumentReadyState(document, READYSTATE_COMPLETE);
    }
    ~LoadedHost()
    {
        host.Teardown();
        SetGrHlpChannel(NULL, 0);
    }

    GrHlpEngineStandIn engine;
    GrHlpOwnDocument own;
    GrHlpTestDocumentLog log;
    IDispatch* document = nullptr;
    std::unique_ptr<StandInScope> scope;
    GrHlpBrowserHost host;
};

VARIANT_BOOL BeforeNavigate(IDispatch* events, const wchar_t* address)
{
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(S_OK, CallBeforeNavigate(events, address, &cancel));
    return cancel;
}

TEST(GrHlpBrowserHost, NavigationsGoOnWhileTheDocumentLoadsAndAreCancelledOnceItIsComplete)
{
    struct Case {
        bool complete;
        const wchar_t* url;
        VARIANT_BOOL cancel;
        bool reported;
    } cases[] = {{false, L"http://127.0.0.1:9/frame.html", VARIANT_FALSE, true},
                 {true, L"http://127.0.0.1:9/moved.html", VARIANT_TRUE, true},
                 {false, L"about:blank", VARIANT_FALSE, false},
                 {true, L"javascript:void(0)", VARIANT_FALSE, false},
                 {false, L"file:///C:/boot.ini", VARIANT_TRUE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.complete << " " << c.url);
        LoadedHost loaded(false, c.complete);
        const size_t before = loaded.engine.Count(WM_COPYDATA, kGrHlpFoundLinks);
        EXPECT_EQ(c.cancel, BeforeNavigate(loaded.host.Events(), c.url));
        ASSERT_EQ(before + (c.reported ? 1 : 0), loaded.engine.Count(WM_COPYDATA, kGrHlpFoundLinks));
        if (c.reported) {
            const GrHlpEngineStandIn::Event* found = loaded.engine.Last(WM_COPYDATA, kGrHlpFoundLinks);
            GrHlpFoundLinksRecord record;
            ASSERT_TRUE(GrHlpReadFoundLinks(found->data.data(), static_cast<__int64>(found->data.size()), record));
            ASSERT_EQ(1u, record.links.size());
            EXPECT_EQ(std::string(c.url, c.url + wcslen(c.url)), record.links[0].url);
        }
    }
}

TEST(GrHlpBrowserHost, APopUpOpensInAHiddenBrowserUnlessIgnoredWhileThePageLoads)
{
    struct Case {
        bool ignorePopups, complete;
        bool opens;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignore " << c.ignorePopups << " complete " << c.complete);
        LoadedHost loaded(c.ignorePopups, c.complete);
        IDispatch* window = nullptr;
        EXPECT_EQ(c.opens ? VARIANT_FALSE : VARIANT_TRUE, NewWindow(loaded.host.Events(), &window));
        EXPECT_EQ(c.opens, window != nullptr);
        EXPECT_EQ(c.opens ? 1u : 0u, loaded.host.PopupCount());
        if (window) {
            // A browser, in a window that is not shown.
            IWebBrowser2* browser = nullptr;
            EXPECT_EQ(S_OK, window->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)));
            IOleWindow* oleWindow = nullptr;
            HWND shown = NULL;
            ASSERT_EQ(S_OK, window->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)));
            EXPECT_EQ(S_OK, oleWindow->GetWindow(&shown));
            EXPECT_TRUE(::IsWindow(shown));
            EXPECT_FALSE(::IsWindowVisible(shown));
            oleWindow->Release();
            if (browser)
                browser->Release();
            window->Release();
        }
        loaded.host.Teardown();
        EXPECT_EQ(0u, loaded.host.PopupCount());
    }
}

TEST(GrHlpBrowserHost, PopUpsPastTheBoundAreCancelled)
{
    LoadedHost loaded(false, false);
    for (size_t n = 0; n <= GrHlpBrowserHost::kMaxPopups; ++n) {
        SCOPED_TRACE(n);
        IDispatch* window = nullptr;
        const bool opens = n < GrHlpBrowserHost::kMaxPopups;
        EXPECT_EQ(opens ? VARIANT_FALSE : VARIANT_TRUE, NewWindow(loaded.host.Events(), &window));
        EXPECT_EQ(opens, window != nullptr);
        if (window)
            window->Release();
    }
    EXPECT_EQ(GrHlpBrowserHost::kMaxPopups, loaded.host.PopupCount());
}

TEST(GrHlpBrowserHost, APopUpsNavigationsAreReportedLikeThePagesOwn)
{
    LoadedHost loaded(false, true);
    const size_t before = loaded.engine.events.size();
    IDispatch* window = nullptr;
    ASSERT_EQ(VARIANT_FALSE, NewWindow(loaded.host.Events(), &window));
    ASSERT_TRUE(window != nullptr);
    IWebBrowser2* browser = nullptr;
    ASSERT_EQ(S_OK, window->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)));
    BSTR url = ::SysAllocString(L"http://127.0.0.1:9/from-popup.html");
    browser->Navigate(url, NULL, NULL, NULL, NULL);
    ::SysFreeString(url);
    EXPECT_TRUE(loaded.engine.PumpUntil([&] { return loaded.engine.events.size() > before; }, 5000));
    const GrHlpEngineStandIn::Event* found = loaded.engine.Last(WM_COPYDATA, kGrHlpFoundLinks);
    ASSERT_TRUE(found != nullptr);
    GrHlpFoundLinksRecord record;
    ASSERT_TRUE(GrHlpReadFoundLinks(found->data.data(), static_cast<__int64>(found->data.size()), record));
    ASSERT_EQ(1u, record.links.size());
    EXPECT_EQ("http://127.0.0.1:9/from-popup.html", record.links[0].url);
    browser->Release();
    window->Release();
}

// The ambient properties the browser reads from its client site: the download control.
LONG DownloadControlOf(IWebBrowser2* browser)
{
    IOleObject* object = nullptr;
    IOleClientSite* site = nullptr;
    IDispatch* ambient = nullptr;
    VARIANT result;
    ::VariantInit(&result);
    if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) &&
        SUCCEEDED(object->GetClientSite(&site)) && site &&
        SUCCEEDED(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
        DISPPARAMS none = {NULL, NULL, 0, 0};
        ambient->Invoke(-5512, IID_NULL, 2048, DISPATCH_PROPERTYGET, &none, &result, NULL, NULL);
    }
    if (ambient)
        ambient->Release();
    if (site)
        site->Release();
    if (object)
        object->Release();
    return result.vt == VT_I4 ? result.lVal : 0;
}

TEST(GrHlpBrowserHost, TheBrowsersAskTheHostWhetherScriptsRun)
{
    for (bool runScripts : {false, true}) {
        SCOPED_TRACE(runScripts);
        LoadedHost loaded(false, false, runScripts);
        const LONG expected = runScripts ? 0x40000F00 : 0x40000F80;
        ASSERT_TRUE(loaded.host.Browser() != nullptr);
        EXPECT_EQ(expected, DownloadControlOf(loaded.host.Browser()));
        IDispatch* window = nullptr;
        ASSERT_EQ(VARIANT_FALSE, NewWindow(loaded.host.Events(), &window));
        ASSERT_TRUE(window != nullptr);
        IWebBrowser2* popup = nullptr;
        ASSERT_EQ(S_OK, window->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&popup)));
        EXPECT_EQ(expected, DownloadControlOf(popup));
        popup->Release();
        window->Release();
    }
}

} // namespace

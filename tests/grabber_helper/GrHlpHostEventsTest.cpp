// tests/grabber_helper/GrHlpHostEventsTest.cpp
#include "grabber_helper/GrHlpHostEvents.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "tests/grabber_helper/GrHlpBrowserEventCalls.h"
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include <exdispid.h>
#include <gtest/gtest.h>

namespace {

TEST(GrHlpHostEvents, NavigationsThePageStartsGoOnOnlyToTheAllowedSchemes)
{
    struct Case {
        const char* url;
        bool loginMode, linksPending;
        bool cancel, report;
    } cases[] = {
        {"http://h/frame.html", false, true, false, true},   // while loading: reported, goes on
        {"HTTPS://h/x", false, true, false, true},
        {"ftp://h/f.zip", false, true, false, true},
        {"http://h/moved.html", false, false, true, true},  // after complete: reported, stays
        {"about:blank", false, true, false, false},
        {"about:blank", false, false, false, false},
        {"javascript:void(0)", false, false, false, false},
        {"about:config", false, true, true, false},          // only about:blank goes on
        {"C:\\Windows\\win.ini", false, true, true, false},  // local paths are cancelled
        {"file:///C:/boot.ini", false, true, true, false},
        {"res://ieframe.dll/x", false, true, true, false},
        {"mk:@MSITStore:x.chm::/a.htm", false, false, true, false},
        {"file:///C:/boot.ini", true, false, false, false},  // the login page goes as the browser decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << " login " << c.loginMode << " pending " << c.linksPending);
        GrHlpNavigation navigation = GrHlpHostEvents::DecideNavigation(c.url, c.loginMode, c.linksPending);
        EXPECT_EQ(c.cancel, navigation.cancel);
        EXPECT_EQ(c.report, navigation.report);
    }
}

TEST(GrHlpHostEvents, AmbientPropertiesSayWhetherScriptsRun)
{
    for (bool runScripts : {false, true}) {
        SCOPED_TRACE(runScripts);
        GrHlpHostEvents events;
        events.runScripts = runScripts;
        VARIANT result;
        ASSERT_EQ(S_OK, events.Invoke(-5512, IID_NULL, 0, DISPATCH_PROPERTYGET, NULL, &result, NULL, NULL));
        EXPECT_EQ(VT_I4, result.vt);
        EXPECT_EQ(runScripts ? 0x40000F00 : 0x40000F80, result.lVal);
        ASSERT_EQ(S_OK, events.Invoke(-709, IID_NULL, 0, DISPATCH_PROPERTYGET, NULL, &result, NULL, NULL));
        EXPECT_EQ(VT_BOOL, result.vt);
        EXPECT_EQ(runScripts ? VARIANT_TRUE : VARIANT_FALSE, result.boolVal);
        EXPECT_EQ(E_POINTER, events.Invoke(-709, IID_NULL, 0, DISPATCH_PROPERTYGET, NULL, NULL, NULL, NULL));
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, events.Invoke(7, IID_NULL, 0, DISPATCH_METHOD, NULL, NULL, NULL, NULL));
    }
}

TEST(GrHlpHostEvents, PopUpsOnTheLoginPageOrIgnoredWhileThePageLoadsAreCancelled)
{
    struct Case {
        bool loginMode, ignorePopups, linksPending;
        bool cancel;
    } cases[] = {{true, false, true, true},   {true, false, false, true}, {false, true, true, true},
                 {false, true, false, false}, {false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loginMode << c.ignorePopups << c.linksPending);
        EXPECT_EQ(c.cancel, GrHlpHostEvents::CancelPopup(c.loginMode, c.ignorePopups, c.linksPending));
    }
}

TEST(GrHlpHostEvents, APopUpIsCancelledWhenTheHostGivesNoBrowser)
{
    GrHlpHostEvents events;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    IDispatch* window = NULL;
    EXPECT_EQ(S_OK, CallNewWindow(&events, &window, &cancel));
    EXPECT_EQ(VARIANT_TRUE, cancel);
    EXPECT_EQ(nullptr, window);
}

TEST(GrHlpHostEvents, BeforeNavigateReportsOneLinkAndSetsTheCancelFlag)
{
    struct Case {
        const wchar_t* url;
        bool linksPending;
        VARIANT_BOOL cancel;
        bool reported;
    } cases[] = {{L"http://h/later.html", false, VARIANT_TRUE, true},
                 {L"http://h/frame.html", true, VARIANT_FALSE, true},
                 {L"file:///C:/x", true, VARIANT_TRUE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linksPending);
        GrHlpEngineStandIn engine;
        SetGrHlpChannel(engine.Window(), 23);
        GrHlpHostEvents events;
        events.linksPending = c.linksPending;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        EXPECT_EQ(S_OK, CallBeforeNavigate(&events, c.url, &cancel));
        EXPECT_EQ(c.cancel, cancel);
        const GrHlpEngineStandIn::Event* found = engine.Last(WM_COPYDATA, kGrHlpFoundLinks);
        ASSERT_EQ(c.reported, found != nullptr);
        if (found) {
            GrHlpFoundLinksRecord record;
            ASSERT_TRUE(GrHlpReadFoundLinks(found->data.data(), static_cast<__int64>(found->data.size()), record));
            EXPECT_EQ(23, record.requestId);
            ASSERT_EQ(1u, record.links.size());
            EXPECT_EQ(std::string(c.url, c.url + wcslen(c.url)), record.links[0].url);
            EXPECT_EQ("", record.links[0].text);
        }
        SetGrHlpChannel(NULL, 0);
    }
}

} // namespace

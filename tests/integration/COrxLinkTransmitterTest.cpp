// tests/integration/COrxLinkTransmitterTest.cpp
// The link receiver in this process, with a recording window standing in for the main window.
#include "integration/COrxLinkTransmitter.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/ProgramPointers.h"
#include "integration/LinkReceiverHost.h"
#include "integration/TransmittedLink.h"
#include "tests/support/MessageRecorder.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const UINT kTransmittedLink = 11070;
const WPARAM kShowLinksFromBrowser = 5109;

BSTR Bstr(const std::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

class COrxLinkTransmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));  // the program's thread is a COM apartment
        InitializeCriticalSection(&m_lock);
        MainWindowHandle = m_window.Handle();
        m_window.OnMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == kTransmittedLink) {
                TransmittedLink* link = static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, lParam));
                if (link)
                    m_links.emplace_back(link);
                return m_answer;
            }
            if (message == WM_COMMAND && wParam == kShowLinksFromBrowser) {
                CSessionsArray* array = static_cast<CSessionsArray*>(PayloadTable::Take(kPayloadLinksArray, lParam));
                if (array)
                    m_arrays.emplace_back(array);
            }
            return 0;
        };
        COrxLinkTransmitterFactory factory(&m_lock);
        ASSERT_EQ(S_OK, factory.CreateInstance(NULL, IID_IOrxLinkTransmitter2, reinterpret_cast<void**>(&m_receiver)));
    }
    void TearDown() override
    {
        m_receiver->Release();
        for (auto& a : m_arrays)
            for (int i = 0; i < a->GetSize(); ++i)
                delete a->GetDownload(i);
        MainWindowHandle = NULL;
        DeleteCriticalSection(&m_lock);
        CoUninitialize();
    }
    // One link through slot 3; the record that reached the window, if any.
    HRESULT Send(const wchar_t* url, const std::wstring& referer, long flags, const wchar_t* fileName = nullptr,
                 const wchar_t* user = nullptr)
    {
        BSTR u = url ? SysAllocString(url) : NULL, r = Bstr(referer);
        BSTR n = fileName ? SysAllocString(fileName) : NULL, who = user ? SysAllocString(user) : NULL;
        HRESULT hr = m_receiver->SendLinkToOrx(u, r, NULL, NULL, who, NULL, NULL, n, flags);
        SysFreeString(u);
        SysFreeString(r);
        SysFreeString(n);
        SysFreeString(who);
        m_window.PumpPending();
        return hr;
    }
    // Slot 4 with an extras array of `count` elements "e0", "e1", ... (element 6 a size).
    HRESULT SendWithExtras(LONG count, long flags)
    {
        SAFEARRAYBOUND bound = {static_cast<ULONG>(count), 0};
        SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
        for (LONG k = 0; k < count; ++k) {
            BSTR text = Bstr(k == 6 ? L"5000000000" : L"e" + std::to_wstring(k));
            SafeArrayPutElement(array, &k, text);
            SysFreeString(text);
        }
        VARIANT extras, charset;
        VariantInit(&extras);
        VariantInit(&charset);
        extras.vt = VT_ARRAY | VT_BSTR;
        extras.parray = array;
        BSTR url = SysAllocString(L"http://a.example/x.zip");
        HRESULT hr = m_receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, flags, extras, charset);
        SysFreeString(url);
        VariantClear(&extras);
        m_window.PumpPending();
        return hr;
    }

    CRITICAL_SECTION m_lock;
    orxtest::MessageRecorder m_window;
    IOrxLinkTransmitter* m_receiver = nullptr;
    LRESULT m_answer = 1;
    std::vector<std::unique_ptr<TransmittedLink>> m_links;
    std::vector<std::unique_ptr<CSessionsArray>> m_arrays;
};

TEST_F(COrxLinkTransmitterTest, TheFactoryMakesNoAggregatesAndNoOtherInterfaces)
{
    COrxLinkTransmitterFactory factory(&m_lock);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory.CreateInstance(m_receiver, IID_IOrxLinkTransmitter, &object));
    EXPECT_EQ(nullptr, object);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, factory.CreateInstance(NULL, IID_IDispatch, &object));
    EXPECT_EQ(nullptr, object);
    IUnknown* first = nullptr;
    ASSERT_EQ(S_OK, m_receiver->QueryInterface(IID_IOrxLinkTransmitter, reinterpret_cast<void**>(&first)));
    EXPECT_EQ(static_cast<IUnknown*>(m_receiver), first);  // both interfaces share the one layout
    first->Release();
}

TEST_F(COrxLinkTransmitterTest, OnlyAddressesOfTheProgramsSchemesAreTaken)
{
    const struct {
        const wchar_t* url;
        HRESULT result;
    } cases[] = {
        {nullptr, E_FAIL},
        {L"", E_NOTIMPL},
        {L"javascript:alert(1)", E_NOTIMPL},
        {L"file:///C:/windows/win.ini", E_NOTIMPL},
        {L"HTTP://A.EXAMPLE/X.ZIP", S_OK},
        {L"rtmp://a.example/live/s", S_OK},
        {L"mms://a.example/v.asf", S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url ? testing::PrintToString(std::wstring(c.url)) : "null");
        size_t before = m_links.size();
        EXPECT_EQ(c.result, Send(c.url, L"", 0));
        EXPECT_EQ(c.result == S_OK ? before + 1 : before, m_links.size());
    }
}

// A limit counts the converted text with its terminating null: a referer of 4999 bytes so counted
// is kept, one of 5000 is not; the same for a user at 99.
TEST_F(COrxLinkTransmitterTest, FieldsOverTheirLimitsAreLeftEmptyButTheLinkGoesOn)
{
    const struct {
        size_t refererBytes;
        size_t userBytes;
        bool kept;
    } cases[] = {{4999, 98, true}, {5000, 99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refererBytes);
        std::wstring referer = L"http://r.example/" + std::wstring(c.refererBytes - 1 - 17, L'r');
        std::wstring user(c.userBytes - 1, L'u');
        ASSERT_EQ(S_OK, Send(L"http://a.example/x.zip", referer, 0, nullptr, user.c_str()));
        ASSERT_FALSE(m_links.empty());
        EXPECT_EQ(c.kept ? c.refererBytes - 1 : 0u, (size_t)m_links.back()->referer.GetLength());
        EXPECT_EQ(c.kept ? c.userBytes - 1 : 0u, (size_t)m_links.back()->user.GetLength());
        EXPECT_STREQ("http://a.example/x.zip", m_links.back()->url);
    }
}

// Slot 4 reads nothing from an array of three elements, elements 0-3 from four, and each further
// element only when the array holds it.
TEST_F(COrxLinkTransmitterTest, TheExtrasArrayIsReadAsFarAsItReaches)
{
    const struct {
        LONG count;
        const char* agent;
        const char* extension;   // element 3
        __int64 size;            // element 6
        const char* ownerPage;   // element 7
    } cases[] = {
        {3, "", "", 0, ""},
        {4, "e0", "e3", 0, ""},
        {7, "e0", "e3", 5000000000LL, ""},
        {8, "e0", "e3", 5000000000LL, "e7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_EQ(S_OK, SendWithExtras(c.count, 0));
        ASSERT_FALSE(m_links.empty());
        const TransmittedLink& link = *m_links.back();
        EXPECT_STREQ(c.agent, link.userAgent);
        EXPECT_STREQ(c.extension, link.extra3);
        EXPECT_EQ(c.size, link.size);
        EXPECT_STREQ(c.ownerPage, link.ownerPage);
    }
}

// A link that asks for no follow-up test is handed over inside the call: the window's answer is
// the caller's result, and a sender without a name is "OrvexLnk".
TEST_F(COrxLinkTransmitterTest, ASynchronousHandOverReportsTheWindowsAnswer)
{
    const long kNoFollowUpTest = 0x20;
    m_answer = 0;
    EXPECT_EQ(E_NOTIMPL, SendWithExtras(4, kNoFollowUpTest));
    m_answer = 1;
    EXPECT_EQ(S_OK, SendWithExtras(4, kNoFollowUpTest));
    ASSERT_EQ(2u, m_links.size());
    EXPECT_STREQ("OrvexLnk", m_links.back()->extra8);
    EXPECT_EQ(0, PayloadTable::GetCount());  // nothing left behind by either answer
}

TEST_F(COrxLinkTransmitterTest, AnAddressOutsideTheAnsiCodePageArrivesAsEscapedUtf8)
{
    ASSERT_EQ(S_OK, Send(L"http://a.example/\u4e2d.zip", L"", 0));
    ASSERT_EQ(1u, m_links.size());
    EXPECT_STREQ("http://a.example/%E4%B8%AD.zip", m_links[0]->url);
    EXPECT_EQ(65001u, m_links[0]->codePage);
}

// A name the browser is not sure of is dropped unless the sender says it gave the name.
TEST_F(COrxLinkTransmitterTest, AnUnsureFileNameIsKeptOnlyWhenGiven)
{
    const struct {
        long flags;
        const char* name;
    } cases[] = {{0, "n.zip"}, {0x800, ""}, {0x800 | 0x40, "n.zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(S_OK, Send(L"http://a.example/x.zip", L"", c.flags, L"n.zip"));
        ASSERT_FALSE(m_links.empty());
        EXPECT_STREQ(c.name, m_links.back()->localFileName);
        EXPECT_EQ(static_cast<DWORD>(c.flags), m_links.back()->flags);
    }
}

// All links of a page arrive as one downloads array, also when there are none.
TEST_F(COrxLinkTransmitterTest, APagesLinksArriveAsOneArray)
{
    const struct {
        std::vector<const wchar_t*> addresses;
        int downloads;
    } cases[] = {{{}, 0}, {{L"http://a.example/1.zip#part", L"", L"ftp://a.example/2.iso"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses.size());
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(c.addresses.size()), 0}, {4, 0}};
        SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
        for (LONG row = 0; row < (LONG)c.addresses.size(); ++row) {
            LONG index[2] = {row, 0};
            BSTR text = SysAllocString(c.addresses[row]);
            SafeArrayPutElement(array, index, text);
            SysFreeString(text);
        }
        VARIANT links;
        VariantInit(&links);
        links.vt = VT_ARRAY | VT_BSTR;
        links.parray = array;
        BSTR page = SysAllocString(L"http://a.example/page.html");
        size_t before = m_arrays.size();
        EXPECT_EQ(S_OK, m_receiver->SendLinksArray(page, &links));
        SysFreeString(page);
        VariantClear(&links);
        m_window.PumpPending();
        ASSERT_EQ(before + 1, m_arrays.size());
        EXPECT_EQ(c.downloads, m_arrays.back()->GetSize());
    }
}

// Arrays whose elements are not texts are never read as texts.
TEST_F(COrxLinkTransmitterTest, ArraysOfOtherTypesAreNotRead)
{
    SAFEARRAYBOUND bound = {8, 0};
    SAFEARRAY* numbers = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT extras, charset;
    VariantInit(&charset);
    VariantInit(&extras);
    extras.vt = VT_ARRAY | VT_BSTR;  // says texts, holds variants
    extras.parray = numbers;
    BSTR url = SysAllocString(L"http://a.example/x.zip");
    EXPECT_EQ(S_OK, m_receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, extras, charset));
    m_window.PumpPending();
    ASSERT_EQ(1u, m_links.size());
    EXPECT_STREQ("", m_links[0]->userAgent);

    SAFEARRAYBOUND bounds[2] = {{2, 0}, {4, 0}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    VARIANT links;
    VariantInit(&links);
    links.vt = VT_ARRAY | VT_BSTR;
    links.parray = grid;
    EXPECT_EQ(E_INVALIDARG, m_receiver->SendLinksArray(url, &links));
    links.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
    links.pparray = nullptr;
    EXPECT_EQ(E_INVALIDARG, m_receiver->SendLinksArray(url, &links));
    m_window.PumpPending();
    EXPECT_TRUE(m_arrays.empty());
    SafeArrayDestroy(numbers);
    SafeArrayDestroy(grid);
    SysFreeString(url);
}

class AwaitedPageHost : public LinkReceiverHost {
public:
    bool IsAwaitedRefreshPage(const CString& url) override { return url.CompareNoCase(page) == 0; }
    CString page = "http://a.example/page.html";
};

// While a download waits for its refreshed address, the page it opened in the browser comes back
// as a link to be probed first: that one goes back to the browser, every other link goes on.
TEST_F(COrxLinkTransmitterTest, TheAwaitedRefreshPageGoesBackToTheBrowser)
{
    const long kProbeFirst = 0x8;
    AwaitedPageHost host;
    const struct {
        const char* why;
        LinkReceiverHost* host;
        const wchar_t* url;
        long flags;
        HRESULT result;
    } cases[] = {
        {"the awaited page, to be probed", &host, L"HTTP://A.EXAMPLE/PAGE.HTML", kProbeFirst, E_NOTIMPL},
        {"the awaited page, not to be probed", &host, L"http://a.example/page.html", 0, S_OK},
        {"another page, to be probed", &host, L"http://a.example/other.html", kProbeFirst, S_OK},
        {"no page awaited", nullptr, L"http://a.example/page.html", kProbeFirst, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetLinkReceiverHost(c.host);
        size_t before = m_links.size();
        EXPECT_EQ(c.result, Send(c.url, L"", c.flags));
        EXPECT_EQ(c.result == S_OK ? before + 1 : before, m_links.size());
    }
    SetLinkReceiverHost(nullptr);
    EXPECT_EQ(0, PayloadTable::GetCount());
}

// A link that finds no main window within the wait is refused and leaves nothing behind.
TEST_F(COrxLinkTransmitterTest, WithoutAMainWindowTheLinkIsRefused)
{
    MainWindowHandle = NULL;
    DWORD saved = COrxLinkTransmitter::s_windowWaitMs;
    COrxLinkTransmitter::s_windowWaitMs = 0;
    EXPECT_EQ(E_NOTIMPL, Send(L"http://a.example/x.zip", L"", 0));
    COrxLinkTransmitter::s_windowWaitMs = saved;
    EXPECT_TRUE(m_links.empty());
    EXPECT_EQ(0, PayloadTable::GetCount());
}

// The address is written in the code page the sender names (by charset or by number) when that
// page holds its characters.
TEST_F(COrxLinkTransmitterTest, TheSendersCharsetChoosesTheAddressesCodePage)
{
    const struct {
        const wchar_t* charsetName;
        ULONG codePage;
        const char* url;
        UINT expectedPage;
    } cases[] = {
        {L"utf-8", 0, "http://a.example/\xE4\xB8\xAD.zip", 65001},
        {nullptr, 1251, "http://a.example/\xE4.zip", 1251},
    };
    const wchar_t* addresses[] = {L"http://a.example/\u4e2d.zip", L"http://a.example/\u0434.zip"};
    for (size_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.expectedPage);
        VARIANT extras, charset;
        VariantInit(&extras);
        VariantInit(&charset);
        if (c.charsetName) {
            charset.vt = VT_BSTR;
            charset.bstrVal = SysAllocString(c.charsetName);
        } else {
            charset.vt = VT_UI4;
            charset.ulVal = c.codePage;
        }
        BSTR url = SysAllocString(addresses[i]);
        EXPECT_EQ(S_OK, m_receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, extras, charset));
        SysFreeString(url);
        VariantClear(&charset);
        m_window.PumpPending();
        ASSERT_FALSE(m_links.empty());
        EXPECT_STREQ(c.url, m_links.back()->url);
        EXPECT_EQ(c.expectedPage, m_links.back()->codePage);
    }
}

} // namespace

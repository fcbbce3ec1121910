// tests/integration/COrxLinkTransmitterTest.cpp
// The link receiver in this process, with a recording window standing in for the main window.  The
// edge cases go through COM: a thread of its own calls the object's marshalled interface (the
// type library's marshaller) while this thread, the object's apartment, pumps its messages.
#include "integration/COrxLinkTransmitter.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "integration/LinkReceiverHost.h"
#include "integration/TransmittedLink.h"
#include "integration/UrlExceptionList.h"
#include "options/SpecialKeysSettings.h"
#include "urlmodel/CaptureClock.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <wininet.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const UINT kTransmittedLink = 11070;
const WPARAM kShowLinksFromBrowser = 5109;

time_t g_now = 1500000000;

time_t TestNow()
{
    return g_now;
}

BSTR Bstr(const wchar_t* text)
{
    return text ? SysAllocString(text) : NULL;
}

// A SAFEARRAY of texts "e0", "e1", ... with lower bound `lower`; element 6 the given size text.
SAFEARRAY* ExtrasArray(LONG count, LONG lower, const wchar_t* size = L"5000000000")
{
    SAFEARRAYBOUND bound = {static_cast<ULONG>(count), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
    for (LONG k = lower; k < lower + count; ++k) {
        std::wstring text = k == 6 ? std::wstring(size) : L"e" + std::to_wstring(k);
        BSTR b = SysAllocString(text.c_str());
        SafeArrayPutElement(array, &k, b);
        SysFreeString(b);
    }
    return array;
}

// The type library the program registers at its start, from the build's program folder.
bool RegisterTypeLibrary()
{
    wchar_t path[MAX_PATH * 2] = L"";
    GetModuleFileNameW(NULL, path, MAX_PATH * 2);
    std::wstring tlb(path);
    tlb.resize(tlb.rfind(L'\\') + 1);
    tlb += L"..\\app\\OrxAppTypeInfo.tlb";
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(tlb.c_str(), REGKIND_REGISTER, &library)) || !library)
        return false;
    library->Release();
    return true;
}

// One offer of a link, through slot 3 or 4.
struct Offer {
    int slot = 3;
    const wchar_t* url = L"";
    const wchar_t* referer = nullptr;
    long flags = 0;
    LONG extras = -1;  // slot 4: elements of the extras array, -1 none
    const wchar_t* localPath = nullptr;
    const wchar_t* fileName = nullptr;
};

HRESULT Call(IOrxLinkTransmitter* receiver, const Offer& o)
{
    BSTR url = Bstr(o.url), referer = Bstr(o.referer), path = Bstr(o.localPath), name = Bstr(o.fileName);
    HRESULT hr;
    if (o.slot == 3) {
        hr = receiver->SendLinkToOrx(url, referer, NULL, NULL, NULL, NULL, path, name, o.flags);
    } else {
        VARIANT extras, charset;
        VariantInit(&extras);
        VariantInit(&charset);
        if (o.extras >= 0) {
            extras.vt = VT_ARRAY | VT_BSTR;
            extras.parray = ExtrasArray(o.extras, 0);
        }
        hr = receiver->SendLinkToOrx2(url, referer, NULL, NULL, NULL, NULL, path, name, o.flags, extras, charset);
        VariantClear(&extras);
    }
    for (BSTR b : {url, referer, path, name})
        SysFreeString(b);
    return hr;
}

// A call on a thread of its own, through the interface marshalled to it.
struct ComJob {
    IStream* stream = nullptr;
    std::function<HRESULT(IOrxLinkTransmitter*)> call;
    HRESULT result = E_UNEXPECTED;

    static DWORD WINAPI Run(LPVOID p)
    {
        ComJob* j = static_cast<ComJob*>(p);
        CoInitializeEx(NULL, COINIT_MULTITHREADED);
        IOrxLinkTransmitter* proxy = nullptr;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(j->stream, IID_IOrxLinkTransmitter2,
                                                     reinterpret_cast<void**>(&proxy)))) {
            j->result = j->call(proxy);
            proxy->Release();
        }
        CoUninitialize();
        return 0;
    }
};

class COrxLinkTransmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));  // the program's thread is a COM apartment
        InitializeCriticalSection(&m_lock);
        g_now = 1500000000;
        SetCaptureClockForTests(TestNow);
        GetInterceptedLinkMemory() = InterceptedLinkMemory();
        GetDeclinedLinkMemory() = InterceptedLinkMemory();
        GetSpecialKeysSettings().skipHtml = 1;
        MainWindowHandle = m_window.Handle();
        m_window.OnMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == kTransmittedLink) {
                TransmittedLink* link = static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, lParam));
                if (link)
                    m_links.emplace_back(link);
                if (m_whileHandling) {
                    auto nested = m_whileHandling;
                    m_whileHandling = nullptr;
                    nested();
                }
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
        SetUrlExceptionList(nullptr);
        SetLinkReceiverHost(nullptr);
        SetCaptureClockForTests(nullptr);
        MainWindowHandle = NULL;
        DeleteCriticalSection(&m_lock);
        CoUninitialize();
    }
    HRESULT Send(const Offer& offer)
    {
        HRESULT hr = Call(m_receiver, offer);
        m_window.PumpPending();
        return hr;
    }
    // The call made on another thread through the marshalled interface; this thread pumps until it
    // has ended.
    HRESULT ThroughCom(const std::function<HRESULT(IOrxLinkTransmitter*)>& call)
    {
        ComJob job;
        job.call = call;
        if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IOrxLinkTransmitter2, m_receiver, &job.stream)))
            return E_UNEXPECTED;
        HANDLE thread = CreateThread(NULL, 0, &ComJob::Run, &job, 0, NULL);
        EXPECT_TRUE(thread != NULL);
        const DWORD until = GetTickCount() + 20000;
        while (thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT && GetTickCount() < until) {
            MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT);
            m_window.PumpPending();
        }
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "the call did not come back";
        CloseHandle(thread);
        m_window.PumpPending();
        return job.result;
    }

    CRITICAL_SECTION m_lock;
    orxtest::MessageRecorder m_window;
    IOrxLinkTransmitter* m_receiver = nullptr;
    LRESULT m_answer = 1;
    std::function<void()> m_whileHandling;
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

// The receiver's rules one offer after another through COM, on the test's clock: each row's
// offer comes `later` seconds after the row before; the memories carry over from row to row.
TEST_F(COrxLinkTransmitterTest, OffersThroughComFollowTheRulesOfTheReceiver)
{
    ASSERT_TRUE(RegisterTypeLibrary());
    orxtest::ScratchFolder lists("rcvl");
    UrlExceptionList exceptions(lists.Path().c_str(), lists.Path().c_str());
    exceptions.Add("http://excepted.example/*");
    SetUrlExceptionList(&exceptions);
    const wchar_t* flash = L"http://www.tv.example/player.swf?clip=1";
    const wchar_t* player = L"http://bandcamp.com/player.swf?id=4";
    enum Nested { kNone, kSameLink, kOtherLink };
    const struct {
        const char* why;
        Offer offer;
        time_t later;
        LRESULT answer;
        int skipHtml;
        Nested nested;
        HRESULT result;
        size_t reached;      // records that reached the window in this row
        const char* url;     // the last record's address, when one came
        long flags;          // and its flags word (-1: not checked)
    } cases[] = {
        {"a null address", {3, nullptr}, 0, 1, 1, kNone, E_FAIL, 0, "", -1},
        {"an empty address", {3, L""}, 0, 1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"a script address", {3, L"javascript:alert(1)"}, 0, 1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"HTTP in capitals", {3, L"HTTP://A.EXAMPLE/A.ZIP"}, 0, 1, 1, kNone, S_OK, 1, "HTTP://A.EXAMPLE/A.ZIP", 0},
        {"the same link 4 s later", {3, L"HTTP://A.EXAMPLE/A.ZIP"}, 4, 1, 1, kNone, S_OK, 0, "", -1},
        {"the same link 5 s after the first", {3, L"HTTP://A.EXAMPLE/A.ZIP"}, 1, 1, 1, kNone, S_OK, 1,
         "HTTP://A.EXAMPLE/A.ZIP", 0},
        {"forced at once: no repeat test", {3, L"HTTP://A.EXAMPLE/A.ZIP", nullptr, TF_FORCED}, 0, 1, 1, kNone, S_OK,
         1, "HTTP://A.EXAMPLE/A.ZIP", TF_FORCED},
        {"after the forced one's reset", {3, L"HTTP://A.EXAMPLE/A.ZIP"}, 1, 1, 1, kNone, S_OK, 1,
         "HTTP://A.EXAMPLE/A.ZIP", 0},
        {"extras of 3", {4, L"http://b.example/3.zip", nullptr, 0, 3}, 60, 1, 1, kNone, S_OK, 1,
         "http://b.example/3.zip", 0},
        {"extras of 7", {4, L"http://b.example/7.zip", nullptr, 0, 7}, 0, 1, 1, kNone, S_OK, 1,
         "http://b.example/7.zip", 0},
        {"a page declined inside the call", {4, L"http://c.example/page", nullptr, TF_NO_FOLLOWUP_TEST, 4}, 60, 0,
         1, kNone, E_NOTIMPL, 1, "http://c.example/page", TF_NO_FOLLOWUP_TEST},
        {"the declined page again 3 s later", {3, L"http://c.example/page"}, 3, 1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"the declined page 5 s later", {3, L"http://c.example/page"}, 2, 1, 1, kNone, S_OK, 1,
         "http://c.example/page", 0},
        {"not sure while SkipHtml is on", {3, L"http://d.example/1", nullptr, TF_NOT_SURE}, 60, 0, 1, kNone,
         E_NOTIMPL, 1, "http://d.example/1", TF_NOT_SURE},
        {"not sure while SkipHtml is off", {3, L"http://d.example/2", nullptr, TF_NOT_SURE}, 60, 0, 0, kNone, S_OK, 1,
         "http://d.example/2", TF_NOT_SURE},
        {"an excepted address", {3, L"http://excepted.example/a.zip"}, 60, 1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"forced, excepted", {3, L"http://excepted.example/a.zip", nullptr, TF_FORCED}, 0, 1, 1, kNone, S_OK, 1,
         "http://excepted.example/a.zip", TF_FORCED},
        {"forced and not sure, excepted", {3, L"http://excepted.example/b.zip", nullptr, TF_FORCED | TF_NOT_SURE}, 0,
         1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"a non-ANSI address", {3, L"http://e.example/\u4e2d.zip"}, 60, 1, 1, kNone, S_OK, 1,
         "http://e.example/%E4%B8%AD.zip", 0},
        {"the flash page's first file", {3, L"http://www.tv.example/1.flv", flash}, 60, 1, 1, kNone, S_OK, 1,
         "http://www.tv.example/1.flv", 0},
        {"its player's next file, demotable", {3, L"http://www.tv.example/2.flv", flash, TF_DEMOTABLE | TF_QUIET}, 1,
         0, 1, kNone, E_NOTIMPL, 1, "http://www.tv.example/2.flv", TF_AUTOMATIC},
        {"a music player's song", {3, L"http://cache1-music1.bcbits.com/a/std_1.mp3?bandid=1&songid=1&token=1", player},
         60, 1, 1, kNone, S_OK, 1, "", -1},
        {"its next song", {3, L"http://cache1-music1.bcbits.com/a/std_2.mp3?bandid=1&songid=2&token=1", player}, 1, 1,
         1, kNone, E_NOTIMPL, 0, "", -1},
        {"re-entry with the same link, declined", {3, L"http://f.example/r.zip", nullptr, TF_AUTOMATIC}, 60, 0, 1,
         kSameLink, E_NOTIMPL, 1, "http://f.example/r.zip", TF_AUTOMATIC},
        {"after it, the declined link", {3, L"http://f.example/r.zip"}, 1, 1, 1, kNone, E_NOTIMPL, 0, "", -1},
        {"re-entry with another link, taken", {3, L"http://f.example/s.zip", nullptr, TF_AUTOMATIC}, 60, 1, 1,
         kOtherLink, S_OK, 2, "http://f.example/other.zip", 0},
    };
    HRESULT nestedResult = S_FALSE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_now += c.later;
        m_answer = c.answer;
        GetSpecialKeysSettings().skipHtml = c.skipHtml;
        if (c.nested != kNone) {
            Offer nested = c.offer;
            nested.flags = 0;
            if (c.nested == kOtherLink)
                nested.url = L"http://f.example/other.zip";
            m_whileHandling = [this, nested, &nestedResult] { nestedResult = Call(m_receiver, nested); };
        }
        const size_t before = m_links.size();
        EXPECT_EQ(c.result, ThroughCom([&c](IOrxLinkTransmitter* r) { return Call(r, c.offer); }));
        EXPECT_EQ(c.reached, m_links.size() - before);
        if (c.reached && *c.url) {
            EXPECT_STREQ(c.url, m_links.back()->url);
            if (c.flags >= 0) {
                EXPECT_EQ(static_cast<DWORD>(c.flags), m_links.back()->flags);
            }
        }
        if (c.nested != kNone) {
            EXPECT_EQ(S_OK, nestedResult);  // the same link was a repeat; the other one was posted
        }
    }
    EXPECT_EQ(0, PayloadTable::GetCount());
    // After the last row: the nested link is the caught memory's current one, the outer its previous.
    EXPECT_STREQ("http://f.example/other.zip", GetInterceptedLinkMemory().url);
    EXPECT_STREQ("http://f.example/s.zip", GetInterceptedLinkMemory().prevUrl);
}

// The fields a row of the table above checks only by count: the extras as far as the array
// reaches (whatever its lower bound), the size element as a whole number.
TEST_F(COrxLinkTransmitterTest, TheExtrasArrayIsReadByAbsoluteIndexAsFarAsItReaches)
{
    const std::wstring digits63 = std::wstring(61, L'0') + L"42", digits64 = std::wstring(62, L'0') + L"42";
    const struct {
        LONG count, lower;
        const wchar_t* size;
        const char* agent;        // element 0
        const char* postType;     // element 4
        __int64 expectedSize;     // element 6
        const char* ownerPage;    // element 7
    } cases[] = {
        {3, 0, L"1", "", "", 0, ""},
        {4, 0, L"1", "e0", "", 0, ""},
        {5, 0, L"1", "e0", "e4", 0, ""},
        {7, 0, L"5000000000", "e0", "e4", 5000000000LL, ""},
        {8, 0, L"-7", "e0", "e4", -7, "e7"},
        {8, 0, L"12abc", "e0", "e4", 0, "e7"},
        {8, 0, L"99999999999999999999", "e0", "e4", 0, "e7"},
        {8, 0, digits63.c_str(), "e0", "e4", 42, "e7"},
        {8, 0, digits64.c_str(), "e0", "e4", 0, "e7"},
        {8, 2, L"1", "", "e4", 1, "e7"},  // elements 0 and 1 lie below the array
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " from " << c.lower << ", size " << testing::PrintToString(std::wstring(c.size)));
        g_now += 60;
        VARIANT extras, charset;
        VariantInit(&extras);
        VariantInit(&charset);
        extras.vt = VT_ARRAY | VT_BSTR;
        extras.parray = ExtrasArray(c.count, c.lower, c.size);
        BSTR url = SysAllocString(L"http://a.example/x.zip");
        EXPECT_EQ(S_OK, m_receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, extras, charset));
        SysFreeString(url);
        VariantClear(&extras);
        m_window.PumpPending();
        ASSERT_FALSE(m_links.empty());
        const TransmittedLink& link = *m_links.back();
        EXPECT_STREQ(c.agent, link.userAgent);
        EXPECT_STREQ(c.postType, link.extra4);
        EXPECT_EQ(c.expectedSize, link.size);
        EXPECT_STREQ(c.ownerPage, link.ownerPage);
        EXPECT_STREQ("", link.readyFilePath);  // no cache entry holds "e1"
        m_links.clear();
    }
}

// A limit of n bytes keeps a text of n - 1 bytes and drops one of n; the link still goes on.
TEST_F(COrxLinkTransmitterTest, FieldsOverTheirLimitsAreLeftEmptyButTheLinkGoesOn)
{
    const struct {
        const char* field;
        size_t limit;
    } cases[] = {{"referer", 5000}, {"cookies", 10000}, {"user", 99}, {"password", 99}, {"agent", 2000}};
    for (const auto& c : cases) {
        for (size_t bytes : {c.limit - 1, c.limit}) {
            SCOPED_TRACE(testing::Message() << c.field << " of " << bytes);
            g_now += 60;
            const std::wstring text(bytes, L'x');
            const std::string field = c.field;
            BSTR url = SysAllocString(L"http://a.example/x.zip");
            BSTR value = SysAllocString(text.c_str());
            VARIANT extras, charset;
            VariantInit(&extras);
            VariantInit(&charset);
            if (field == "agent") {
                extras.vt = VT_BSTR;
                extras.bstrVal = value;
            }
            HRESULT hr = m_receiver->SendLinkToOrx2(url, field == "referer" ? value : NULL,
                                                    field == "cookies" ? value : NULL, NULL,
                                                    field == "user" ? value : NULL, field == "password" ? value : NULL,
                                                    NULL, NULL, 0, extras, charset);
            EXPECT_EQ(S_OK, hr);
            SysFreeString(url);
            SysFreeString(value);
            m_window.PumpPending();
            ASSERT_FALSE(m_links.empty());
            const TransmittedLink& link = *m_links.back();
            const CString& got = field == "referer" ? link.referer
                                 : field == "cookies" ? link.cookies
                                 : field == "user"    ? link.user
                                 : field == "password" ? link.password
                                                       : link.userAgent;
            EXPECT_EQ(bytes < c.limit ? bytes : 0u, static_cast<size_t>(got.GetLength()));
            EXPECT_STREQ("http://a.example/x.zip", link.url);
        }
    }
}

// A name the browser is not sure of is dropped unless the sender says it gave the name.
TEST_F(COrxLinkTransmitterTest, AnUnsureFileNameIsKeptOnlyWhenGiven)
{
    GetSpecialKeysSettings().skipHtml = 0;
    const struct {
        long flags;
        const char* name;
    } cases[] = {{0, "n.zip"}, {TF_NOT_SURE, ""}, {TF_NOT_SURE | TF_NAME_GIVEN, "n.zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        g_now += 60;
        Offer offer;
        offer.url = L"http://a.example/x.zip";
        offer.flags = c.flags;
        offer.fileName = L"n.zip";
        ASSERT_EQ(S_OK, Send(offer));
        ASSERT_FALSE(m_links.empty());
        EXPECT_STREQ(c.name, m_links.back()->localFileName);
        EXPECT_EQ(static_cast<DWORD>(c.flags), m_links.back()->flags);
    }
}

class CategoryFolderHost : public LinkReceiverHost {
public:
    bool IsAwaitedRefreshPage(const CString&) override { return false; }
    bool IsCategoryFolder(const wchar_t* folder) override
    {
        return _wcsnicmp(folder, category.c_str(), category.size()) == 0;
    }
    std::wstring category;
};

// A caller's folder is saved into at once only below the download folder or a category's
// folder; anywhere else the flag is taken off and the download dialog asks.
TEST_F(COrxLinkTransmitterTest, SavingAtOnceIsKeptOnlyForTheUsersFolders)
{
    orxtest::ScratchFolder downloads("rcvd"), category("rcvc"), elsewhere("rcve");
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    ASSERT_TRUE(WriteSettingString("LocalPath", downloads.Path().c_str()));
    CategoryFolderHost host;
    host.category.assign(category.Path().begin(), category.Path().end());
    SetLinkReceiverHost(&host);
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    const std::wstring inDownloads = wide(downloads.Path() + "sub\\"), inCategory = wide(category.Path()),
                       outside = wide(elsewhere.Path()), climbing = wide(downloads.Path() + "..\\"),
                       startOnly = wide(downloads.Path().substr(0, downloads.Path().size() - 1) + "x\\"),
                       outsideCodePage = wide(downloads.Path()) + L"\x041F\x0440\x043E\x0433\\";
    const struct {
        const char* why;
        const std::wstring* folder;
        DWORD flags;
    } cases[] = {
        {"below the download folder", &inDownloads, TF_QUIET | TF_SAVE_TO_GIVEN_PATH},
        {"a category's folder", &inCategory, TF_QUIET | TF_SAVE_TO_GIVEN_PATH},
        {"another folder", &outside, TF_QUIET},
        {"out of the download folder by ..", &climbing, TF_QUIET},
        {"a sibling that begins like it", &startOnly, TF_QUIET},
        {"below it, outside the code page", &outsideCodePage, TF_QUIET | TF_SAVE_TO_GIVEN_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_now += 60;
        Offer offer;
        offer.url = L"http://a.example/x.zip";
        offer.flags = TF_QUIET | TF_SAVE_TO_GIVEN_PATH;
        offer.localPath = c.folder->c_str();
        ASSERT_EQ(S_OK, Send(offer));
        ASSERT_FALSE(m_links.empty());
        EXPECT_EQ(c.flags, m_links.back()->flags);
        EXPECT_STREQ(c.folder->c_str(), m_links.back()->localPathWide.GetText());  // the folder as given
    }
    WriteSettingString("LocalPath", "");
}

// A local copy of the file is taken only when it is the browser cache's entry of the address.
TEST_F(COrxLinkTransmitterTest, ALocalCopyIsTakenOnlyFromTheCacheEntryOfTheAddress)
{
    const wchar_t* address = L"http://cache.example/dl/file.bin";
    wchar_t cached[MAX_PATH] = L"";
    ASSERT_TRUE(CreateUrlCacheEntryW(address, 0, L"bin", cached, 0));
    HANDLE file = CreateFileW(cached, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "12345", 5, &written, NULL);
    CloseHandle(file);
    FILETIME never = {};
    ASSERT_TRUE(CommitUrlCacheEntryW(address, cached, never, never, NORMAL_CACHE_ENTRY, NULL, 0, NULL, NULL));
    orxtest::ScratchFolder other("rcvo");
    const std::string otherFile = other.File("file.bin");
    const std::wstring elsewhere(otherFile.begin(), otherFile.end());
    const struct {
        const char* why;
        const wchar_t* url;
        const wchar_t* copy;
        bool kept;
    } cases[] = {
        {"the address's cache entry", address, cached, true},
        {"another file", address, elsewhere.c_str(), false},
        {"the entry, for another address", L"http://cache.example/dl/other.bin", cached, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_now += 60;
        SAFEARRAYBOUND bound = {4, 0};
        SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
        const wchar_t* values[] = {L"agent", c.copy, L"text", L".bin"};
        for (LONG k = 0; k < 4; ++k) {
            BSTR b = SysAllocString(values[k]);
            SafeArrayPutElement(array, &k, b);
            SysFreeString(b);
        }
        VARIANT extras, charset;
        VariantInit(&extras);
        VariantInit(&charset);
        extras.vt = VT_ARRAY | VT_BSTR;
        extras.parray = array;
        BSTR url = SysAllocString(c.url);
        EXPECT_EQ(S_OK, m_receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, extras, charset));
        SysFreeString(url);
        VariantClear(&extras);
        m_window.PumpPending();
        ASSERT_FALSE(m_links.empty());
        WideString copy;
        copy.AssignMultiByte(m_links.back()->readyFilePath, CP_ACP);
        EXPECT_EQ(c.kept ? std::wstring(c.copy) : std::wstring(), std::wstring(copy.GetText()));
        EXPECT_STREQ(c.kept ? ".bin" : "", m_links.back()->extra3);
    }
    DeleteUrlCacheEntryW(address);
}

// One row of a page's links: its columns by absolute index.
struct PageRow {
    std::vector<std::wstring> cells;
};

SAFEARRAY* LinkGrid(const std::vector<PageRow>& rows, LONG columns, LONG rowLower, LONG columnLower)
{
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), rowLower}, {static_cast<ULONG>(columns), columnLower}};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
    for (size_t r = 0; r < rows.size(); ++r)
        for (LONG k = 0; k < static_cast<LONG>(rows[r].cells.size()); ++k) {
            if (rows[r].cells[k].empty() || k < columnLower || k >= columnLower + columns)
                continue;
            LONG index[2] = {rowLower + static_cast<LONG>(r), k};
            BSTR text = SysAllocString(rows[r].cells[k].c_str());
            SafeArrayPutElement(array, index, text);
            SysFreeString(text);
        }
    return array;
}

// All links of a page arrive as one downloads array, also when there are none; every column
// lands on its field, an rtmp row is made from its parts, and the browser button's links carry
// its mark.
TEST_F(COrxLinkTransmitterTest, APagesLinksArriveAsOneArrayWithEveryColumn)
{
    ASSERT_TRUE(RegisterTypeLibrary());
    std::vector<std::wstring> full(25);
    full[0] = L"http://a.example/1.zip#part";
    full[1] = L"c=1";
    full[2] = L"First \u00e9";
    full[3] = L"PageAgent/1";
    full[6] = L"one\\given:name.zip";
    full[8] = L"application/x-test";
    full[9] = L"application/zip";
    full[10] = L"5000000000";
    full[11] = L"http://a.example/owner.html";
    full[12] = L"ORXBRBTN.DLL";
    full[13] = L"o=1";
    full[16] = L"http://a.example/first";
    full[17] = L"q=1";
    std::vector<std::wstring> rtmp(25);
    rtmp[0] = L"rtmp://media.example/live/stream1";
    rtmp[1] = L"";
    rtmp[3] = L"RowAgent/2";
    rtmp[6] = L"clip.flv";
    rtmp[8] = L"live";
    rtmp[9] = L"stream1";
    rtmp[24] = L"http://a.example/player.html";
    std::vector<std::wstring> bare = {L"ftp://a.example/2.iso"};
    std::vector<std::wstring> skipped = {L""};
    ASSERT_EQ(S_OK, ThroughCom([&](IOrxLinkTransmitter* r) {
        VARIANT links;
        VariantInit(&links);
        links.vt = VT_ARRAY | VT_BSTR;
        links.parray = LinkGrid({{full}, {rtmp}, {skipped}, {bare}}, 25, 0, 0);
        BSTR page = SysAllocString(L"http://a.example/page.html");
        HRESULT hr = r->SendLinksArray(page, &links);
        SysFreeString(page);
        VariantClear(&links);
        return hr;
    }));
    ASSERT_EQ(1u, m_arrays.size());
    CSessionsArray& got = *m_arrays.back();
    ASSERT_EQ(3, got.GetSize());
    const URL& first = got.GetDownload(0)->url;
    CString text;
    first.ToString(text, FALSE);
    EXPECT_STREQ("http://a.example/1.zip", text);
    EXPECT_STREQ("http://a.example/page.html", first.referer);
    EXPECT_STREQ("c=1", first.cookie);
    EXPECT_STREQ("First \xC3\xA9", first.description);
    EXPECT_STREQ("PageAgent/1", first.userAgent);
    EXPECT_STREQ("application/x-test", first.postDataType);
    EXPECT_STREQ("application/zip", first.FRCType);
    EXPECT_EQ(5000000000LL, first.FRFileSize);
    EXPECT_STREQ("http://a.example/owner.html", first.owWPage);
    EXPECT_STREQ("o=1", first.owWPCookies);
    EXPECT_STREQ("http://a.example/first", first.Url0);
    EXPECT_STREQ("q=1", first.U0_PD);
    EXPECT_STREQ("ORXBRBTN.DLL", first.extra8);
    EXPECT_EQ(static_cast<DWORD>(TF_FROM_BUTTON | TF_NAME_GIVEN), first.cFlags);
    EXPECT_EQ(1, first.bChCnt);
    EXPECT_EQ(std::wstring(L"one-given-name.zip"), std::wstring(first.localFileNameW.GetText()));
    const URL& media = got.GetDownload(1)->url;
    EXPECT_EQ(static_cast<DWORD>(kUrlSchemeRtmp), media.scheme);
    EXPECT_STREQ("media.example", media.serverName);
    EXPECT_STREQ("stream1", media.fileName);
    EXPECT_STREQ("http://a.example/player.html", media.referer);
    EXPECT_STREQ("RowAgent/2", media.userAgent);
    EXPECT_STREQ("clip.flv", media.dispositionName);
    const URL& plain = got.GetDownload(2)->url;
    EXPECT_STREQ("a.example", plain.serverName);
    EXPECT_STREQ("PageAgent/1", plain.userAgent);  // a row without its own takes row 0's

    // An empty array still posts an empty downloads array; so does one whose bounds do not begin
    // at zero, read by the indices it has.
    for (LONG lower : {0, 3}) {
        SCOPED_TRACE(lower);
        VARIANT links;
        VariantInit(&links);
        links.vt = VT_ARRAY | VT_BSTR;
        links.parray = LinkGrid(lower ? std::vector<PageRow>{{{L"http://z.example/a.zip"}}} : std::vector<PageRow>{},
                                lower ? 4 : 25, lower, lower);
        BSTR page = SysAllocString(L"http://a.example/page.html");
        EXPECT_EQ(S_OK, m_receiver->SendLinksArray(page, &links));
        SysFreeString(page);
        VariantClear(&links);
        m_window.PumpPending();
        EXPECT_EQ(0, m_arrays.back()->GetSize());  // column 0 lies below bounds that start at 3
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
// as an automatic link: that one goes back to the browser, every other link goes on.
TEST_F(COrxLinkTransmitterTest, TheAwaitedRefreshPageGoesBackToTheBrowser)
{
    AwaitedPageHost host;
    const struct {
        const char* why;
        LinkReceiverHost* host;
        const wchar_t* url;
        long flags;
        HRESULT result;
    } cases[] = {
        {"the awaited page, automatic", &host, L"HTTP://A.EXAMPLE/PAGE.HTML", TF_AUTOMATIC, E_NOTIMPL},
        {"the awaited page, not automatic", &host, L"http://a.example/page.html", 0, S_OK},
        {"another page, automatic", &host, L"http://a.example/other.html", TF_AUTOMATIC, S_OK},
        {"no page awaited", nullptr, L"http://a.example/page.html", TF_AUTOMATIC, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_now += 60;
        SetLinkReceiverHost(c.host);
        size_t before = m_links.size();
        Offer offer;
        offer.url = c.url;
        offer.flags = c.flags;
        EXPECT_EQ(c.result, Send(offer));
        EXPECT_EQ(c.result == S_OK ? before + 1 : before, m_links.size());
    }
    EXPECT_EQ(0, PayloadTable::GetCount());
}

// A link that finds no main window within the wait is refused and leaves nothing behind.
TEST_F(COrxLinkTransmitterTest, WithoutAMainWindowTheLinkIsRefused)
{
    MainWindowHandle = NULL;
    DWORD saved = COrxLinkTransmitter::s_windowWaitMs;
    COrxLinkTransmitter::s_windowWaitMs = 0;
    Offer offer;
    offer.url = L"http://a.example/x.zip";
    EXPECT_EQ(E_NOTIMPL, Send(offer));
    COrxLinkTransmitter::s_windowWaitMs = saved;
    EXPECT_TRUE(m_links.empty());
    EXPECT_EQ(0, PayloadTable::GetCount());
}

// A call that waits for the main window pumps messages, so another call can come in meanwhile: the
// waiting link is remembered already, so its repeat is swallowed, while another link goes on; both
// reach the window once the window is there.
TEST_F(COrxLinkTransmitterTest, ACallArrivingWhileAnotherWaitsFindsTheWaitingLinkRemembered)
{
    const HWND window = m_window.Handle();
    const UINT kWhileWaiting = WM_APP + 7;
    const DWORD saved = COrxLinkTransmitter::s_windowWaitMs;
    COrxLinkTransmitter::s_windowWaitMs = 10000;
    auto recordLinks = m_window.OnMessage;
    Offer nested;
    HRESULT nestedResult = S_FALSE;
    m_window.OnMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != kWhileWaiting)
            return recordLinks(message, wParam, lParam);
        MainWindowHandle = window;  // the window is there from now on
        nestedResult = Call(m_receiver, nested);
        return 0;
    };
    const struct {
        const char* why;
        const wchar_t* nestedUrl;
        std::vector<std::string> reached;  // in the order they reach the window
        const char* current;
        const char* previous;
    } cases[] = {
        {"the waiting link again", L"http://w.example/a.zip", {"http://w.example/a.zip"}, "http://w.example/a.zip",
         ""},
        {"another link", L"http://w.example/b.zip", {"http://w.example/b.zip", "http://w.example/a.zip"},
         "http://w.example/b.zip", "http://w.example/a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_now += 60;
        GetInterceptedLinkMemory() = InterceptedLinkMemory();
        m_links.clear();
        nested.url = c.nestedUrl;
        nestedResult = S_FALSE;
        MainWindowHandle = NULL;
        ASSERT_TRUE(PostMessageA(window, kWhileWaiting, 0, 0));
        Offer outer;
        outer.url = L"http://w.example/a.zip";
        EXPECT_EQ(S_OK, Send(outer));
        EXPECT_EQ(S_OK, nestedResult);
        std::vector<std::string> reached;
        for (const auto& link : m_links)
            reached.push_back(static_cast<const char*>(link->url));
        EXPECT_EQ(c.reached, reached);
        EXPECT_STREQ(c.current, GetInterceptedLinkMemory().url);
        EXPECT_STREQ(c.previous, GetInterceptedLinkMemory().prevUrl);
    }
    COrxLinkTransmitter::s_windowWaitMs = saved;
    m_window.OnMessage = recordLinks;
    EXPECT_EQ(0, PayloadTable::GetCount());
}

// The address is written in the code page the sender names (by charset or by number) when that
// page holds its characters.
TEST_F(COrxLinkTransmitterTest, TheSendersCharsetChoosesTheAddressesCodePage)
{
    const struct {
        const wchar_t* charsetName;
        ULONG codePage;
        const wchar_t* address;
        const char* url;
        UINT expectedPage;
    } cases[] = {
        {L"utf-8", 0, L"http://a.example/\u4e2d.zip", "http://a.example/\xE4\xB8\xAD.zip", 65001},
        {nullptr, 1251, L"http://a.example/\u0434.zip", "http://a.example/\xE4.zip", 1251},
    };
    for (const auto& c : cases) {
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
        BSTR url = SysAllocString(c.address);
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

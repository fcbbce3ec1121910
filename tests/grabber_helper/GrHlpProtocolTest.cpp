// tests/grabber_helper/GrHlpProtocolTest.cpp
// The page-serving protocol in this process, reached by asynchronous binds as the browser makes
// them, with a window of this thread standing in for the engine.
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpControlSite.h"
#include "grabber_helper/GrHlpProtocol.h"
#include "grabber_helper/GrHlpWindow.h"
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <urlmon.h>
#include <string>

namespace {

const DWORD kBindMs = 10000;

// A bind as the browser makes it: asynchronous, the data pulled; GET, or POST with a memory block.
class TestBind : public IBindStatusCallback {
public:
    explicit TestBind(const std::string& post = std::string()) : m_post(post) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        if (riid != IID_IUnknown && riid != IID_IBindStatusCallback)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG, ULONG, ULONG status, LPCWSTR text) override
    {
        if (status == BINDSTATUS_MIMETYPEAVAILABLE && text)
            mime.assign(text, text + wcslen(text));
        return S_OK;
    }
    STDMETHODIMP OnStopBinding(HRESULT hresult, LPCWSTR) override
    {
        result = hresult;
        stopped = true;
        return S_OK;
    }
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_NOWRITECACHE;
        ULONG size = info->cbSize;
        ZeroMemory(info, size);
        info->cbSize = size;
        if (!m_post.empty()) {
            info->dwBindVerb = BINDVERB_POST;
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, m_post.size());
            memcpy(::GlobalLock(block), m_post.data(), m_post.size());
            ::GlobalUnlock(block);
            info->stgmedData.tymed = TYMED_HGLOBAL;
            info->stgmedData.hGlobal = block;
            info->cbstgmedData = static_cast<DWORD>(m_post.size());
        }
        return S_OK;
    }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override
    {
        char buffer[4096];
        ULONG got = 0;
        while (medium->pstm && SUCCEEDED(medium->pstm->Read(buffer, sizeof buffer, &got)) && got > 0)
            data.append(buffer, got);
        return S_OK;
    }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    std::string data, mime;
    HRESULT result = E_PENDING;
    bool stopped = false;

private:
    ULONG m_refs = 1;
    std::string m_post;
};

bool StartBind(const std::wstring& url, TestBind* bind)
{
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    IStream* stream = nullptr;
    if (FAILED(::CreateURLMonikerEx(NULL, url.c_str(), &moniker, URL_MK_UNIFORM)))
        return false;
    HRESULT hr = ::CreateAsyncBindCtx(0, bind, NULL, &context);
    if (SUCCEEDED(hr))
        hr = moniker->BindToStorage(context, NULL, IID_IStream, reinterpret_cast<void**>(&stream));
    if (stream)
        stream->Release();
    if (context)
        context->Release();
    moniker->Release();
    return SUCCEEDED(hr) || hr == MK_S_ASYNCHRONOUS;
}

class ReadyFiles : public GrHlpMainThreadWork {
public:
    void OnQuit() override {}
    void OnRestart() override {}
    void OnFileReady(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file) override
    {
        ServeReadyFile(protocolHandle, sinkHandle, file);
    }
};

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class GrHlpProtocolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::OleInitialize(NULL);
        ASSERT_TRUE(StartGrHlpRelay(&m_ready));
        m_hidden = StartGrHlpWindow();
        ASSERT_TRUE(m_hidden);
        SetGrHlpChannel(engine.Window(), 41);
        RegisterGrHlpProtocol();
        page = folder.File("page.htm");
        ASSERT_TRUE(orxtest::WriteWholeFile(page, "<p>the page</p>"));
        SetGrHlpProtocolPage(L"http://grhlp.test/start", Wide(page), L"text/html");
    }
    void TearDown() override
    {
        UnregisterGrHlpProtocol();
        StopGrHlpWindow();
        StopGrHlpRelay();
        GrHlpAnswers().Clear();
        ::OleUninitialize();
    }
    bool Bind(const std::wstring& url, TestBind* bind)
    {
        return StartBind(url, bind) && engine.PumpUntil([&] { return bind->stopped; }, kBindMs);
    }
    void SendFileReady(HWND from, const GrHlpFetchRequest& request, const std::string& file)
    {
        GrHlpFileReady ready;
        GrHlpBuildFileReady(request.protocolHandle, request.sinkHandle, file, "text/html", ready);
        COPYDATASTRUCT copy = GrHlpCopyData(kGrHlpFileReady, &ready, sizeof ready);
        ::SendMessageA(m_hidden, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&copy));
    }

    orxtest::ScratchFolder folder{"grhlp"};
    GrHlpEngineStandIn engine;
    std::string page;
    ReadyFiles m_ready;
    HWND m_hidden = NULL;
};

TEST_F(GrHlpProtocolTest, TheStartAddressComesFromThePageFileOnceThenFromTheEngine)
{
    const std::string answer = folder.File("answer.htm");
    ASSERT_TRUE(orxtest::WriteWholeFile(answer, "from the engine"));
    engine.answer = [&](const GrHlpFetchRequest&, std::string* file, std::string* type) {
        *file = answer;
        *type = "text/plain";
        return true;
    };
    struct Case {
        const char* why;
        const wchar_t* url;
        const char* data;
        size_t requests;
    } cases[] = {
        {"the start address with \"/\" appended", L"http://grhlp.test/start/", "<p>the page</p>", 0},
        {"the start address, now retired", L"http://grhlp.test/start", "from the engine", 1},
        {"any other address", L"http://grhlp.test/other.png", "from the engine", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TestBind bind;
        ASSERT_TRUE(Bind(c.url, &bind));
        EXPECT_EQ(S_OK, bind.result);
        EXPECT_EQ(c.data, bind.data);
        EXPECT_EQ(c.requests, engine.Requests().size());
    }
    EXPECT_TRUE(GrHlpStartUrl() == L"-");
    std::vector<GrHlpFetchRequest> requests = engine.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("http://grhlp.test/start", requests[0].url);
    EXPECT_EQ(0, requests[0].requestIndex);
    EXPECT_EQ(1, requests[1].requestIndex);
    EXPECT_EQ(41, requests[1].requestId);
    EXPECT_NE(requests[0].protocolHandle, requests[1].protocolHandle);
}

TEST_F(GrHlpProtocolTest, EngineFilesByNameTypeAndSize)
{
    struct Case {
        const char* why;
        const char* name;
        std::string content;
        const char* type;
        const char* mime;
        const char* data;
    } cases[] = {
        {"a name with .js is a script whatever the type", "lib.js.part", "var a;", "text/plain",
         "application/x-javascript", "var a;"},
        {"the engine's type otherwise", "pic.dat", "GIF89a", "image/gif", "image/gif", "GIF89a"},
        {"an empty file is served as one space", "empty.htm", "", "text/html", "text/html", " "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string file = folder.File(c.name);
        ASSERT_TRUE(orxtest::WriteWholeFile(file, c.content));
        engine.answer = [&](const GrHlpFetchRequest&, std::string* answer, std::string* type) {
            *answer = file;
            *type = c.type;
            return true;
        };
        TestBind bind;
        ASSERT_TRUE(Bind(L"http://grhlp.test/r" + std::to_wstring(n++), &bind));
        EXPECT_EQ(c.data, bind.data);
        EXPECT_EQ(c.mime, bind.mime);
        std::string onDisk;
        orxtest::ReadWholeFile(file, &onDisk);
        EXPECT_EQ(c.data, onDisk);
    }
}

TEST_F(GrHlpProtocolTest, APostSendsItsBody)
{
    engine.answer = [&](const GrHlpFetchRequest&, std::string* file, std::string* type) {
        *file = page;
        *type = "text/html";
        return true;
    };
    TestBind bind("user=a&pass=b");
    ASSERT_TRUE(Bind(L"http://grhlp.test/login.php", &bind));
    std::vector<GrHlpFetchRequest> requests = engine.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("http://grhlp.test/login.php", requests[0].url);
    EXPECT_EQ("user=a&pass=b", requests[0].postData);
    EXPECT_EQ("<p>the page</p>", bind.data);
}

std::vector<std::string> g_boxes;

TEST_F(GrHlpProtocolTest, ABodyPastTheRecordsSixteenBitLengthFailsWithNothingSent)
{
    SetGrHlpErrorBox([](const char* text, const char* caption) { g_boxes.push_back(std::string(caption) + "|" + text); });
    g_boxes.clear();
    engine.answer = [&](const GrHlpFetchRequest&, std::string* file, std::string* type) {
        *file = page;
        *type = "text/html";
        return true;
    };
    TestBind bind(std::string(65536, 'p'));
    ASSERT_TRUE(Bind(L"http://grhlp.test/big.php", &bind));
    SetGrHlpErrorBox(NULL);
    EXPECT_TRUE(engine.Requests().empty());
    EXPECT_TRUE(FAILED(bind.result));
    EXPECT_EQ("", bind.data);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ("error opening file|f=\r\nct=\r\nerror=2", g_boxes[0]);
}

TEST_F(GrHlpProtocolTest, AnAnswerWhileNoRequestWaitsIsDropped)
{
    SetGrHlpErrorBox([](const char* text, const char* caption) { g_boxes.push_back(std::string(caption) + "|" + text); });
    g_boxes.clear();
    // An answer for the slot the next request will take, sent before that request leaves.
    GrHlpFetchAnswer early;
    GrHlpBuildFetchAnswer(0, page, "text/html", early);
    COPYDATASTRUCT copy = GrHlpCopyData(kGrHlpFetchAnswer, &early, sizeof early);
    ::SendMessageA(m_hidden, WM_COPYDATA, reinterpret_cast<WPARAM>(engine.Window()), reinterpret_cast<LPARAM>(&copy));
    engine.claimAnswered = true;
    TestBind bind;
    ASSERT_TRUE(Bind(L"http://grhlp.test/early", &bind));
    SetGrHlpErrorBox(NULL);
    EXPECT_EQ(1u, engine.Requests().size());
    EXPECT_TRUE(FAILED(bind.result));
    EXPECT_EQ("", bind.data);
    EXPECT_EQ(1u, g_boxes.size());
}

TEST_F(GrHlpProtocolTest, AFileReadyLaterIsServedOnlyWithItsHandlesAndFromTheEngine)
{
    const std::string later = folder.File("later.htm"), forged = folder.File("forged.htm");
    ASSERT_TRUE(orxtest::WriteWholeFile(later, "came later"));
    ASSERT_TRUE(orxtest::WriteWholeFile(forged, "forged"));
    TestBind bind;
    ASSERT_TRUE(StartBind(L"http://grhlp.test/slow", &bind));
    ASSERT_TRUE(engine.PumpUntil([&] { return engine.Requests().size() == 1; }, kBindMs));
    GrHlpFetchRequest request = engine.Requests()[0];
    // Unknown handles, and the right ones from another window, are dropped: the records are
    // handed on in order, so a forged file served would be the one the bind got.
    struct Forged {
        const char* why;
        DWORD protocolOffset, sinkOffset;
        bool otherWindow;
    } forgeries[] = {{"unknown protocol handle", 1000, 0, false}, {"unknown sink handle", 0, 1000, false},
                     {"another window", 0, 0, true}};
    GrHlpEngineStandIn forger;
    for (const Forged& f : forgeries) {
        GrHlpFetchRequest stale = request;
        stale.protocolHandle += f.protocolOffset;
        stale.sinkHandle += f.sinkOffset;
        SendFileReady(f.otherWindow ? forger.Window() : engine.Window(), stale, forged);
    }
    SendFileReady(engine.Window(), request, later);
    ASSERT_TRUE(engine.PumpUntil([&] { return bind.stopped; }, kBindMs));
    EXPECT_EQ("came later", bind.data);
}

} // namespace

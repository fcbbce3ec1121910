// tests/engine/DialUpGateTest.cpp
// The dial-up gate in front of every connect: without remote access the computer counts as
// connected; an offline computer that cannot dial ends the connect before any socket is made.
#include "engine/DialUpGate.h"
#include "engine/HTTPConnection.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>

namespace {

// A computer that the system reports offline, with remote access present.
class OfflineDialUp : public CDUP {
public:
    OfflineDialUp()
    {
        rasLoaded = 1;
        useDialUp = 1;
    }
    int dials = 0;
    int DDU() override
    {
        ++dials;
        return CDUP::DDU();
    }

protected:
    bool SystemSaysConnected() override { return false; }
    bool AnyDialUpConnected() override { return false; }
};

TEST(DialUpGateTest, WithoutRemoteAccessTheComputerCountsAsConnected)
{
    CDUP dup;  // RAS not loaded
    EXPECT_EQ(1, dup.iCntd(1));
    EXPECT_EQ(1, dup.iCntd(0));
    EXPECT_EQ(0, DialUpGate().EnsureConnected(&dup));
    // Whatever this system offers: a manager that does not use dial-up never dials.
    CDUP loaded;
    loaded.LoadRas();
    loaded.useDialUp = 0;
    EXPECT_EQ(1, loaded.iCntd(1));
    EXPECT_EQ(30056, DialUpGate().EnsureConnected(NULL));
}

TEST(DialUpGateTest, AnOfflineComputerEndsTheConnectBeforeASocketIsMade)
{
    ResetFixedTextsToEnglish();
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
    OfflineDialUp offline;
    EXPECT_EQ(0, offline.iCntd(1));
    URL url;
    QvErrorHandler log;
    url.scheme = kUrlSchemeHttp;
    url.port = 9;
    url.set_serverName("127.0.0.1");
    const struct {
        const char* name;
        CDUP* dup;
        int result;
        bool socket;
    } cases[] = {
        {"no manager: no gate", NULL, 0, true},
        {"offline, nothing to dial", &offline, 30057, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HTTPConnection c;
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        c.dialUp = k.dup;
        EXPECT_EQ(k.result, c.Connect(&c.socket));
        EXPECT_EQ(k.socket, c.socket != INVALID_SOCKET);
        EXPECT_EQ(k.socket ? 1 : 0, c.state);
        c.Disconnect();
    }
    EXPECT_EQ(1, offline.dials);
    EXPECT_EQ(0, offline.dialing);  // the dial is over: the next download may dial
    WSACleanup();
}

} // namespace

// tests/grabber/engine/GrProjectFileTest.cpp
// The project file ".oxk" byte for byte with its conditional keys and the ml rule, read back, and
// files that lie: refused with nothing changed, or their lying values left out.
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrProtectedText.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

const char kDefaultsBlock[] = "nEATSTF=4\r\nnDATSTF=4\r\nwholeSite=0\r\nnLevel=1\r\nnLevelOS=0\r\nallSOMD=1\r\n"
                              "igPp=1\r\ndwnlAO=0\r\ndntAddMrrs=1\r\ndnp=0\r\nprJava=0\r\ngoTSF=0\r\n"
                              "includeFilter=1\r\nexcludeFilter=10\r\nautoAdd=0\r\nuseDescr=1\r\nuseIEC=1\r\n"
                              "saveMode=0\r\nreplHtmlLnk=0\r\noverwrEx=0\r\nuseMinSz=0\r\nuseMaxSz=0\r\n"
                              "useIncSP=0\r\nuseExcSP=0\r\nuseIncFP=0\r\nuseExcFP=0\r\n";

class GrProjectFileTest : public GrFixture {
protected:
    std::string SaveBytes(Gr& engine, const char* file = "p.oxk")
    {
        const std::string path = folder.File(file);
        engine.Save(path.c_str());
        std::string bytes;
        orxtest::ReadWholeFile(path, &bytes);
        return bytes;
    }
    // The engine's values a load may change, on one line.
    static std::string State(Gr& g)
    {
        return std::string(g.name) + "|" + g.startingPage.GetString() + "|" + std::to_string(g.projectId) + "|" +
               g.tmpFolder.GetString() + "|" + g.login.GetString() + "|" + g.password.GetString() + "|" +
               std::to_string(g.settings.nLevel) + "|" + std::to_string(g.settings.saveMode) + "|" +
               std::to_string(g.fe) + (g.inCatalog ? "|listed" : "");
    }
    void Load(Gr& engine, const std::string& content)
    {
        const std::string path = folder.File("in.oxk");
        ASSERT_TRUE(orxtest::WriteWholeFile(path, content));
        engine.Load(path.c_str());
    }
    std::string DataFolder() const { return folder.Path() + "GrabberData\\"; }
};

TEST_F(GrProjectFileTest, DefaultProjectByteForByte)
{
    gr->name = "Site";
    gr->projectId = 7;
    gr->startingPage = "http://h/";
    gr->fe = 3;
    gr->fd = -2;
    EXPECT_EQ(std::string("version=1\r\nml=256\r\nname=Site\r\nprojID=7\r\ntemplate=\r\nstartingPage=http://h/\r\n"
                          "useAuthorization=0\r\ndenyLogout=0\r\nuseManualLogin=0\r\nisSPC=0\r\n"
                          "fp=0\r\nsp=0\r\nfe=3\r\nff=0\r\nfd=-2\r\n<settings>\r\n") +
                  kDefaultsBlock,
              SaveBytes(*gr));
}

TEST_F(GrProjectFileTest, ConditionalKeysAndTheLongestLine)
{
    gr->name = "All\r\nkeys";  // a line end in a text would start a key of its own
    gr->projectId = 12;
    gr->templateName = "T";
    gr->startingPage = "http://h/start";
    gr->useAuthorization = 1;
    gr->login = "me";
    gr->password = "secret";
    gr->denyLogout = 1;
    gr->logoutUrl = "http://h/logout*";
    gr->useManualLogin = 1;
    gr->manualLoginUrl = "http://h/login";
    gr->isSPC = 1;
    GrabberSettings& s = gr->settings;
    s.saveMode = 2;
    s.wsaveto = (L"C:\\" + std::wstring(200, L'w') + L"\x00E9").c_str();  // 204 characters: ml 408
    s.usesubf = 1;
    s.useMinSz = 1;
    s.minSzA = 5;
    s.minSzU = 0;
    s.useMaxSz = 1;
    s.maxSzA = 2;
    s.maxSzU = 3;
    s.useIncSP = 1;
    s.incSP.Parse("h/a;h/b");
    s.excSP.Parse("never/written");
    s.useExcFP = 1;
    s.excFP.Parse("h/big");
    const std::string bytes = SaveBytes(*gr);
    const size_t pw = bytes.find("password=");
    ASSERT_NE(std::string::npos, pw);
    const size_t pwEnd = bytes.find("\r\n", pw);
    const std::string stored = bytes.substr(pw + 9, pwEnd - pw - 9);
    EXPECT_TRUE(IsProtectedText(stored));
    EXPECT_EQ("secret", UnprotectText(stored));
    const std::string expected =
        "version=1\r\nml=408\r\nname=All  keys\r\nprojID=12\r\ntemplate=T\r\nstartingPage=http://h/start\r\n"
        "useAuthorization=1\r\nlogin=me\r\n" "password=" + stored + "\r\n"
        "denyLogout=1\r\nlogoutUrl=http://h/logout*\r\nuseManualLogin=1\r\nmanualLoginUrl=http://h/login\r\n"
        "isSPC=1\r\nfp=0\r\nsp=0\r\nfe=0\r\nff=0\r\nfd=0\r\n<settings>\r\n"
        "nEATSTF=4\r\nnDATSTF=4\r\nwholeSite=0\r\nnLevel=1\r\nnLevelOS=0\r\nallSOMD=1\r\n"
        "igPp=1\r\ndwnlAO=0\r\ndntAddMrrs=1\r\ndnp=0\r\nprJava=0\r\ngoTSF=0\r\n"
        "includeFilter=1\r\nexcludeFilter=10\r\nautoAdd=0\r\nuseDescr=1\r\nuseIEC=1\r\nsaveMode=2\r\n"
        "wsaveto=C:\\" + std::string(200, 'w') + "\xC3\xA9\r\nusesubf=1\r\nreplHtmlLnk=0\r\noverwrEx=0\r\n"
        "useMinSz=1\r\nminSzA=5\r\nminSzU=0\r\nuseMaxSz=1\r\nmaxSzA=2\r\nmaxSzU=3\r\n"
        "useIncSP=1\r\nincSP=h/a;h/b\r\nuseExcSP=0\r\nuseIncFP=0\r\nuseExcFP=1\r\nexcFP=h/big\r\n";
    EXPECT_EQ(expected, bytes);

    // Category mode writes its category and no folder; a long mask text sets ml.
    s.saveMode = 1;
    s.category = 3;
    s.wsaveto = L"";
    s.useIncSP = 0;
    s.excFP.Parse(std::string(300, 'm').c_str());
    gr->useAuthorization = gr->denyLogout = gr->useManualLogin = 0;
    const std::string second = SaveBytes(*gr, "q.oxk");
    EXPECT_EQ(0u, second.find("version=1\r\nml=300\r\n"));
    EXPECT_NE(std::string::npos, second.find("\r\nsaveMode=1\r\ncategory=3\r\nreplHtmlLnk=0\r\n"));
    const char* absentKeys[] = {"login=", "password=", "logoutUrl=", "manualLoginUrl=", "wsaveto=", "usesubf=", "incSP="};
    for (const char* absent : absentKeys)
        EXPECT_EQ(std::string::npos, second.find(absent)) << absent;
}

TEST_F(GrProjectFileTest, SavedProjectLoadsAsItWasSaved)
{
    ASSERT_EQ(0, gr->CrTmpF());
    gr->name = "Round";
    gr->startingPage = "http://h/a/";
    gr->useAuthorization = 1;
    gr->login = "me";
    gr->password = "pw";
    gr->fp = 4;
    gr->settings.nLevel = 3;
    gr->settings.saveMode = 2;
    gr->settings.wsaveto = L"C:\\out\\\x00E9t\x00E9";
    gr->settings.useExcSP = 1;
    gr->settings.excSP.Parse("h/private");
    gr->FindFolder("http://h/a/b", 0);
    GrItem start;
    start.url = "http://h/a/";
    ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, start));
    const std::string first = SaveBytes(*gr);
    // The site window writes the link tree's file when it is told to (5177).
    ASSERT_TRUE(orxtest::WriteWholeFile(std::string(gr->tmpFolder) + "grprdb_tvlda.pdb", ""));
    const long id = gr->projectId;
    const CString tmp = gr->tmpFolder;
    gr.reset();

    Gr loaded;
    loaded.Load(folder.File("p.oxk").c_str());
    EXPECT_EQ(0, loaded.GetLoadResult());
    EXPECT_EQ(id, loaded.projectId);
    EXPECT_STREQ(tmp, loaded.tmpFolder);
    EXPECT_STREQ("pw", loaded.password);
    EXPECT_EQ(2u, loaded.folderTable.size());
    EXPECT_EQ(1, loaded.settings.excSP.Match("http://h/private/x", 0));
    const std::string again = SaveBytes(loaded, "again.oxk");
    // The same file but for the password's protection, which differs each time.
    const auto withoutPassword = [](std::string text) {
        const size_t at = text.find("password=");
        return text.erase(at, text.find("\r\n", at) - at);
    };
    EXPECT_EQ(withoutPassword(first), withoutPassword(again));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GrProjectFileTest, FilesThatLieAreRefusedAndChangeNothing)
{
    const std::string tail = "<settings>\r\nnLevel=9\r\n";
    const std::string body = "name=Evil\r\nprojID=44\r\nstartingPage=http://evil/\r\nfe=9\r\n";
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"version 2", "version=2\r\nml=256\r\n" + body + tail},
        {"no version", "ml=256\r\n" + body + tail},
        {"a version that is no number", "version=x\r\nml=256\r\n" + body + tail},
        {"no ml", "version=1\r\n" + body + tail},
        {"ml past its bound", "version=1\r\nml=99999999\r\n" + body + tail},
        {"ml below zero", "version=1\r\nml=-5\r\n" + body + tail},
        {"a first line over 256 bytes", "version=1" + std::string(300, ' ') + "\r\nml=256\r\n" + body + tail},
        {"no settings line", "version=1\r\nml=256\r\n" + body},
        {"no start page", "version=1\r\nml=256\r\nname=Evil\r\nprojID=44\r\n" + tail},
        {"an empty start page", "version=1\r\nml=256\r\nname=Evil\r\nstartingPage=\r\n" + tail},
        {"project id 0", "version=1\r\nml=256\r\n" + body + "projID=0\r\n" + tail},
        {"a negative project id", "version=1\r\nml=256\r\n" + body + "projID=-3\r\n" + tail},
        {"a temporary folder outside the grabber's", "version=1\r\nml=256\r\n" + body + "tmpFolder=C:\\windows\\\r\n" + tail},
        {"a temporary folder that steps out", "version=1\r\nml=256\r\n" + body + "tmpFolder=" + DataFolder() +
                                                  "u\\..\\..\\..\\x\\\r\n" + tail},
        {"the grabber's folder itself", "version=1\r\nml=256\r\n" + body + "tmpFolder=" + DataFolder() + "\r\n" + tail},
        {"a temporary folder without its backslash", "version=1\r\nml=256\r\n" + body + "tmpFolder=" + DataFolder() +
                                                         "u\\1a2\r\n" + tail},
    };
    Gr engine;
    engine.name = "Mine";
    engine.projectId = 5;
    engine.settings.nLevel = 2;
    const std::string before = State(engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Load(engine, c.file);
        EXPECT_EQ(Gr::kLoadRefused, engine.GetLoadResult());
        EXPECT_EQ(before, State(engine));
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Orx Grabber|Cannot load the project.\r\nThe file of grabber project is corrupt or its version is "
                  "not acceptable.",
                  boxes[0]);
    }
}

TEST_F(GrProjectFileTest, WhatTheReaderTakes)
{
    const std::string head = "version=1\r\nml=256\r\n";
    const std::string start = "startingPage=http://h/\r\n";
    const struct {
        const char* name;
        std::string file;
        std::string state;  // name|start|id|tmp|login|password|nLevel|saveMode|fe|listed, tmp checked apart
    } cases[] = {
        {"version 0, keys in any order", "version=0\r\nml=1\r\nfe=6\r\nprojID=31\r\n" + start + "name=N\r\n<settings>\r\n",
         "N|http://h/|31||||1|0|6|listed"},
        {"an empty name keeps the old", head + "name=\r\n" + start + "<settings>\r\n", "Mine|http://h/|5||||1|0|0|listed"},
        {"a plain password of an older file", head + start + "password=plain\r\n<settings>\r\n",
         "Mine|http://h/|5|||plain|1|0|0|listed"},
        {"a start page of 1500 bytes under ml 256", head + "startingPage=http://h/" + std::string(1500, 'p') +
                                                        "\r\n<settings>\r\n",
         "Mine|http://h/" + std::string(1500, 'p') + "|5||||1|0|0|listed"},
        {"a line past the buffer is left out whole, its tail no key",
         head + start + "name=" + std::string(2100, 'x') + "login=evil\r\n<settings>\r\n", "Mine|http://h/|5||||1|0|0|listed"},
        {"settings within their ranges", head + start + "<settings>\r\nnLevel=4\r\nsaveMode=2\r\n",
         "Mine|http://h/|5||||4|2|0|listed"},
        {"settings out of range are left out", head + start + "<settings>\r\nnLevel=-1\r\nsaveMode=7\r\n",
         "Mine|http://h/|5||||1|0|0|listed"},
        {"the block ends at <data>", head + start + "<settings>\r\n<data>\r\nnLevel=4\r\n", "Mine|http://h/|5||||1|0|0|listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Gr engine;
        engine.name = "Mine";
        engine.projectId = 5;
        Load(engine, c.file);
        EXPECT_EQ(0, engine.GetLoadResult());
        // Without a temporary folder the project gets a fresh one below the grabber's own.
        EXPECT_EQ(0, std::string(engine.tmpFolder).find(DataFolder()));
        engine.tmpFolder = "";
        EXPECT_EQ(c.state, State(engine));
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(GrProjectFileTest, SettingsBlockRules)
{
    const std::string head = "version=1\r\nml=256\r\nstartingPage=http://h/\r\n<settings>\r\n";
    const struct {
        const char* name;
        std::string block;
        const wchar_t* saveTo;
        bool includeInForce;
        bool excludeInForce;
        long nEATSTF;
    } cases[] = {
        {"saveto then wsaveto: the later wins", "saveto=C:\\a\r\nwsaveto=C:\\\xC3\xA9\r\n", L"C:\\\x00E9", false, false, 4},
        {"wsaveto then saveto: the later wins", "wsaveto=C:\\\xC3\xA9\r\nsaveto=C:\\a\r\n", L"C:\\a", false, false, 4},
        {"an exclude filter alone is in force", "excludeFilter=11\r\n", L"", false, true, 4},
        {"with an include filter no exclude filter", "includeFilter=2\r\nexcludeFilter=11\r\n", L"", true, false, 4},
        {"an unknown filter id changes nothing", "includeFilter=77\r\nexcludeFilter=78\r\n", L"", false, false, 4},
        {"the exclude list's first row is never in force", "excludeFilter=10\r\n", L"", false, false, 4},
        {"parallel fetches within their range", "nEATSTF=16\r\n", L"", false, false, 16},
        {"no fetches at all is left out", "nEATSTF=0\r\n", L"", false, false, 4},
        {"a million fetches is left out", "nEATSTF=1000000\r\n", L"", false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gr engine;
        Load(engine, head + c.block);
        EXPECT_EQ(0, engine.GetLoadResult());
        EXPECT_STREQ(c.saveTo, engine.settings.wsaveto.GetText());
        EXPECT_EQ(c.includeInForce, engine.settings.includeInForce);
        EXPECT_EQ(c.excludeInForce, engine.settings.excludeInForce);
        EXPECT_EQ(c.nEATSTF, engine.settings.nEATSTF);
    }
}

} // namespace

#include "tests/support/MessageRecorder.h"

namespace {

class GrProjectMessagesTest : public GrProjectFileTest {};

std::string Recorded(orxtest::MessageRecorder& window)
{
    window.PumpPending();
    std::string out;
    for (const auto& m : window.Messages()) {
        if (m.message == WM_COMMAND)
            out += "c" + std::to_string(m.wParam) + " ";
        else
            out += std::to_string(m.message) + ":" + std::to_string(m.wParam) + " ";
    }
    window.Clear();
    return out;
}

TEST_F(GrProjectMessagesTest, FirstSaveListsTheProjectOnceAndLoadTellsTheWizard)
{
    orxtest::MessageRecorder wizard, site, main;
    gr->wizardWnd = wizard.Handle();
    gr->siteWnd = site.Handle();
    gr->mainWnd = main.Handle();
    ASSERT_EQ(0, gr->CrTmpF());
    GrItem start;
    start.url = "http://h/";
    ASSERT_EQ(0, gr->itemStore.AddItem(0, 0, start));
    gr->name = "Listed";
    gr->startingPage = "http://h/";
    const std::string path = folder.File("listed.oxk");
    std::string saved;
    site.OnMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The tree's file is saved while the engine waits; its base path comes with the message.
        if (message == WM_COMMAND && wParam == Gr::ID_GR_SAVE_TREE) {
            saved = reinterpret_cast<const char*>(lParam);
            orxtest::WriteWholeFile(saved + "_tvlda.pdb", "");
        }
        return 0;
    };
    gr->Save(path.c_str());
    gr->Save(path.c_str());
    EXPECT_EQ(std::string(gr->tmpFolder) + "grprdb", saved);
    EXPECT_EQ("c5177 c5177 ", Recorded(site));
    EXPECT_EQ("5144:" + std::to_string(gr->projectId) + " ", Recorded(main));
    ASSERT_EQ(1, GetGrabberProjectCatalog().GetCount());
    EXPECT_STREQ("Listed", GetGrabberProjectCatalog().GetAt(0).name);
    EXPECT_STREQ(path.c_str(), GetGrabberProjectCatalog().GetAt(0).path);
    const long id = gr->projectId;
    gr.reset();

    Gr loaded;
    loaded.wizardWnd = wizard.Handle();
    loaded.Load(path.c_str());
    EXPECT_EQ(0, loaded.GetLoadResult());
    EXPECT_EQ(id, loaded.projectId);
    EXPECT_EQ("c5124 c5123 ", Recorded(wizard));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GrProjectMessagesTest, ProjectWhoseFilesAreGoneFailsWithItsFileUnchanged)
{
    orxtest::MessageRecorder wizard;
    const std::string tmp = DataFolder() + "u\\1a2\\";
    ASSERT_TRUE(CreateFolderLevels(tmp.c_str()));
    const std::string file = "version=1\r\nml=256\r\nstartingPage=http://h/\r\ntmpFolder=" + tmp + "\r\n<settings>\r\n";
    const std::string path = folder.File("gone.oxk");
    ASSERT_TRUE(orxtest::WriteWholeFile(path, file));
    Gr engine;
    engine.wizardWnd = wizard.Handle();
    // Marked visible without showing it (a real show waits on the display).
    SetWindowLongA(wizard.Handle(), GWL_STYLE, GetWindowLongA(wizard.Handle(), GWL_STYLE) | WS_VISIBLE);
    ASSERT_TRUE(IsWindowVisible(wizard.Handle()));
    engine.Load(path.c_str());
    EXPECT_EQ(20658, engine.GetLoadResult());
    EXPECT_FALSE(IsWindowVisible(wizard.Handle()));
    EXPECT_EQ("c5178 ", Recorded(wizard));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Loading Grabber project|Cannot open the project. Some of project files have been corrupted or deleted.",
              boxes[0]);
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &after));
    EXPECT_EQ(file, after);
}

} // namespace

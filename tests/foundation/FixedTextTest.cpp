// tests/foundation/FixedTextTest.cpp
#include "foundation/FixedText.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kHighestProbedId = 40000;

ORX_TEST_CHILD(EntriesBeforeFirstSelection)
{
    bool empty = !*GetFixedText(20002) && !*GetFixedText(134) && !*GetFixedText(34033) &&
                 !*GetFixedPopupText(34033) && !*GetFixedText(20930);
    return empty ? 0 : 1;
}

class FixedTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_userDataFolder = m_folder.Path().c_str();
        ResetFixedTextsToEnglish();
    }
    void TearDown() override
    {
        ResetFixedTextsToEnglish();
        g_userDataFolder.Empty();
    }
    std::string LogText()
    {
        std::string data;
        orxtest::ReadWholeFile(m_folder.File("GlobalErrors.log"), &data);
        return data;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The entry pointers of every id up to kHighestProbedId, then the popup entry of 34033.
    static std::vector<const char*> Snapshot()
    {
        std::vector<const char*> all;
        for (int id = 0; id <= kHighestProbedId; ++id)
            all.push_back(GetFixedText(id));
        all.push_back(GetFixedPopupText(34033));
        return all;
    }
    orxtest::ScratchFolder m_folder{"fxt"};
};

TEST(FixedTextStartTest, EveryEntryIsEmptyUntilTheFirstSelection)
{
    EXPECT_EQ(orxtest::RunChild("EntriesBeforeFirstSelection", ""), 0);
}

TEST_F(FixedTextTest, EnglishDefaultsAreExactToTheByte)
{
    struct Case {
        LangTextId id;
        const char* english;
    };
    const Case cases[] = {
        {134, "Orvex Configuration"},
        {334, "Internet Explorer and IE based"},
        {335, "Firefox and other Mozilla based"},
        {34033, "Turn on"},
        {34034, "Turn off"},
        {34035, "Settings..."},
        {20002, "Cannot rename downloaded file from temp folder (%s) to %s. The file has been saved in temp folder."},
        {20008, "Your download list has the file that will be downloaded from the "},
        {20010, ".\nChange username and password of this download to \"anonymous\" ?"},
        {20018, "Cannot download this file."},
        {20019, "Cannot download this file."},
        {20051, "Connection timed out"},
        {20052, "Connection timed out"},
        {20078, "Connecting..."},
        {20141, "Connecting..."},
        {20032, "The size of %s is %I64d bytes.\nThere is no disk space left on drive '%s' where you want to save "
                "this file.\nIf you don't free some disk space while downloading, the file will be saved in a "
                "temporary directory as %s"},
        {20176, "The requested file looks like html web page.\r\n\r\nIf this download was taken over from your "
                "browser automatically when you clicked on a link, try to hold Alt key when clicking on the link "
                "to let IE open the page.\r\n\r\nWould you like to continue downloading the file with Orx and save "
                "it as html page?"},
        {20199, "Could not change integration of Orvex into Internet Explorer because you might have no access "
                "rights to the system registry"},
        {20204, "The file has been moved."},
        {20361, "Last try date:  "},
        {20362, "Result:\n"},
        {20395, ", Length: "},
        {20401, "MPEG: Res. %dx%d, %.1f samp per sec, %d bits per samp"},
        {20402, "%s,   total %ld files"},
        {20409, "From %d:%02d to %d:%02d you downloaded %ld MB. All Orx downloads have been stopped at %d:%02d "
                "because you had exceeded your download limits set in Orx Scheduler (or 'Options->Connections')!"
                "\r\n\r\nAll stopped downloads will be resumed automatically at %02d:%02d. If you want to resume "
                "downloads immediately, change settings in Download Limits and press on Resume."},
        {20444, "Please use English"},
        {20449, "Don't show"},
        {20502, "Customize..."},
        {20513, "The name to save the file was \"%s\", but the server sent the following file type \"%s\", and the "
                "file should be saved as  \"%s\". Would you like to save the file with the name matched the file "
                "type received from the server?"},
        {20540, " Orvex network integration has been installed successfully. In a rare case the network "
                "integration may conflict with a new installed 3rd-party Internet application. If you find any "
                "problems with network integration, please uncheck \"Use advanced browser integration\" box in "
                "Orx->Options->General dialog"},
        {20588, "Cannot rebuild the downloaded file. The build sequence of downloaded parts got broken. Find below "
                "possible causes of this problem.\r\n\r\n 1.\tThe computer has been shut down unexpectedly because "
                "of power outages during downloading/assembling file parts.\r\n 2.\tAnother application or user "
                "killed Orvex process during downloading/assembling file parts. Please notice that it may take a "
                "while to rebuild large files. Please don't worry, be patient, and wait until Orx finishes "
                "assembling. Please don't terminate Orvex process from Task Manager.\r\n\r\nIf these events did "
                "not occur, please send %s file (if it exists) to Orvex support department for analysis."},
        {20647, "Too many files. The number of files should not exceed 1000. Please select another \"from \x85 to "
                "\x85\" range."},
        {20684, "Note that the old files that have been found before the update won\x92t be deleted. The grabber "
                "will parse all web pages on the site again, and it may take a while.\r\n\r\nAre you sure you "
                "want to update this project?"},
        {20685, "Rename project"},
        {20686, "Minimize to system tray"},
        {20785, "\"Orx CC\" extension for Mozilla based browsers has changed in this version of Orx. You will need "
                "to reinstall the extension to use new features. Do you want to install the new  \"Orx CC\" "
                "extension for browsers which have an old \"Orx CC\" extension?"},
        {20930, "Orx cannot find %ld file(s) that are necessary for browser and system integration. Please "
                "reinstall Orx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(std::string(GetFixedText(c.id)), std::string(c.english));
    }
    EXPECT_EQ(std::string(GetFixedPopupText(34033)), "Speed Limiter");
    EXPECT_EQ(std::string(GetFixedPopupText(34034)), "");
}

TEST_F(FixedTextTest, TextsTheListsDescribeNameTheMakersHosts)
{
    EXPECT_EQ(std::string(GetFixedText(20164)), "QuickUpdate for Orx from www.orvex.com Receiving new files...");
    EXPECT_EQ(std::string(GetFixedText(20165)),
              "QuickUpdate for Orx from help.orvex.com Receiving new help file...");
    EXPECT_NE(std::string(GetFixedText(20385)).find("copyright law and international treaties"), std::string::npos);
}

TEST_F(FixedTextTest, TableHoldsTheListedIdsAndNoOthers)
{
    SetFixedText(20442, "Orvex%20-%20very%20cool%20application!!!");
    SetFixedText(20443, "download%20from%20");
    int total = 0, r120 = 0, r122 = 0, r123 = 0, r124 = 0;
    for (int id = 0; id <= kHighestProbedId; ++id) {
        if (!*GetFixedText(id))
            continue;
        ++total;
        r120 += id >= 20002 && id <= 20199;
        r122 += id >= 20200 && id <= 20449;
        r123 += id >= 20500 && id <= 20685;
        r124 += id >= 20686 && id <= 20930;
    }
    EXPECT_EQ(r120, 159 + 2);  // with 20164 and 20165
    EXPECT_EQ(r122, 198 + 1);  // with 20385
    EXPECT_EQ(r123, 166);
    EXPECT_EQ(r124, 163);
    int tls = 0;
    for (int id = 20950; id <= 20953; ++id)
        tls += *GetFixedText(id) != 0;
    EXPECT_EQ(tls, 4);  // the certificate and SSL 3.0 refusals
    EXPECT_EQ(total, r120 + r122 + r123 + r124 + 6 + 4);  // 134, 334, 335, 34033, 34034, 34035

    // Neighbours of listed ids that are no fixed texts: nothing to read, nothing set, line kept.
    const int gaps[] = {0,     133,   135,   333,   336,   20000, 20001, 20016, 20017, 20026, 20045, 20070, 20074,
                        20075, 20081, 20110, 20152, 20153, 20154, 20162, 20163, 20170, 20171, 20178, 20198, 20200,
                        20203, 20450, 20499, 20500, 20501, 20518, 20666, 20687, 20931, 34032, 34036, -20002};
    for (int id : gaps) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(ApplyFixedTextLine(kFixedTextPlainLine, id, "x"));
        SetFixedText(id, "y");
        EXPECT_EQ(std::string(GetFixedText(id)), "");
    }
}

TEST_F(FixedTextTest, EveryEnglishDefaultPassesItsOwnFormatCheck)
{
    for (int id = 0; id <= kHighestProbedId; ++id) {
        std::string english = GetFixedText(id);
        if (english.empty() || (id >= 20442 && id <= 20444))
            continue;
        SCOPED_TRACE(id);
        std::string translated = "X" + english;
        ApplyFixedTextLine(kFixedTextPlainLine, id, translated.c_str());
        EXPECT_EQ(std::string(GetFixedText(id)), translated);
    }
    ApplyFixedTextLine(kFixedTextPopupLine, 34033, "X Speed Limiter");
    EXPECT_EQ(std::string(GetFixedPopupText(34033)), "X Speed Limiter");
    EXPECT_EQ(LogText(), "");
}

TEST_F(FixedTextTest, LineDispatchSetsTheNamedEntryOnly)
{
    SetFixedText(20442, "Orvex%20-%20very%20cool%20application!!!");
    SetFixedText(20443, "download%20from%20");
    const int kPopup = -1;  // stands for the popup entry of 34033
    const int kNone = 0;
    struct Case {
        int kind;
        int id;
        const char* text;
        bool entersManagerTable;
        int changed;
        const char* expected;
    };
    const Case cases[] = {
        {kFixedTextTooltipLine, 20036, "T %s:%ld", false, 20036, "T %s:%ld"},
        {kFixedTextPlainLine, 20036, "P %s:%ld", false, 20036, "P %s:%ld"},
        {kFixedTextPopupLine, 20036, "M %s:%ld", false, 20036, "M %s:%ld"},
        {kFixedTextPopupLine, 34033, "Limiteur de vitesse", true, kPopup, "Limiteur de vitesse"},
        {kFixedTextPlainLine, 34033, "Activer", true, 34033, "Activer"},
        {kFixedTextTooltipLine, 34033, "Activer", true, 34033, "Activer"},
        {kFixedTextPlainLine, 134, "Configuration d'Orvex", false, 134, "Configuration d'Orvex"},
        {kFixedTextPlainLine, 334, "Internet Explorer", true, 334, "Internet Explorer"},
        {kFixedTextTooltipLine, 335, "Firefox", true, 335, "Firefox"},
        {kFixedTextPlainLine, 34034, "Eteindre", true, 34034, "Eteindre"},
        {kFixedTextPopupLine, 34035, "Reglages...", true, 34035, "Reglages..."},
        {kFixedTextPlainLine, 20444, "Bitte auf Englisch", false, 20444, "Bitte auf Englisch"},
        {kFixedTextPlainLine, 20442, "Orvex%20tr%C3%A8s%20cool", false, 20442, "Orvex%20tr%C3%A8s%20cool"},
        {kFixedTextPlainLine, 20443, "t%C3%A9l%C3%A9charger%20de%20", false, 20443, "t%C3%A9l%C3%A9charger%20de%20"},
        {kFixedTextPlainLine, 20002, "", false, 20002, ""},
        {kFixedTextPlainLine, 20930, nullptr, false, 20930, ""},
        {kFixedTextPlainLine, 20001, "x", true, kNone, nullptr},
        {kFixedTextPopupLine, 34036, "x", true, kNone, nullptr},
        {kFixedTextPlainLine, 99999, "x", true, kNone, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id);
        ResetFixedTextsToEnglish();
        std::vector<const char*> before = Snapshot();
        EXPECT_EQ(ApplyFixedTextLine(c.kind, c.id, c.text), c.entersManagerTable);
        std::vector<const char*> after = Snapshot();
        size_t changedIndex = c.changed == kPopup ? after.size() - 1 : static_cast<size_t>(c.changed);
        for (size_t i = 0; i < after.size(); ++i) {
            if (c.changed != kNone && i == changedIndex)
                EXPECT_EQ(std::string(after[i]), c.expected);
            else if (before[i] != after[i])
                ADD_FAILURE() << "entry " << i << " changed to \"" << after[i] << "\"";
        }
    }
    EXPECT_EQ(LogText(), "");
}

TEST_F(FixedTextTest, OneTranslatedTwinLeavesTheOtherEnglish)
{
    ApplyFixedTextLine(kFixedTextPlainLine, 20018, "Datei kann nicht geladen werden.");
    EXPECT_EQ(std::string(GetFixedText(20018)), "Datei kann nicht geladen werden.");
    EXPECT_EQ(std::string(GetFixedText(20019)), "Cannot download this file.");
}

TEST_F(FixedTextTest, LaterLineWinsAndARefusedLineKeepsTheEarlierOne)
{
    ApplyFixedTextLine(kFixedTextPlainLine, 20036, "first %s:%ld");
    ApplyFixedTextLine(kFixedTextTooltipLine, 20036, "second %s:%ld");
    EXPECT_EQ(std::string(GetFixedText(20036)), "second %s:%ld");
    ApplyFixedTextLine(kFixedTextPlainLine, 20036, "third %s:%ld%n");
    EXPECT_EQ(std::string(GetFixedText(20036)), "second %s:%ld");
}

TEST_F(FixedTextTest, SwitchingToEnglishKeepsTheMailLinkTexts)
{
    SetFixedText(20442, "Orvex%20-%20very%20cool%20application!!!");
    SetFixedText(20443, "download%20from%20");
    ApplyFixedTextLine(kFixedTextPlainLine, 20442, "Orvex%20tr%C3%A8s%20cool");
    ApplyFixedTextLine(kFixedTextPlainLine, 20443, "t%C3%A9l%C3%A9charger%20de%20");
    ApplyFixedTextLine(kFixedTextPlainLine, 20444, "En anglais s'il vous plait");
    ApplyFixedTextLine(kFixedTextPlainLine, 20002, "Renommer %s en %s impossible.");
    ApplyFixedTextLine(kFixedTextPopupLine, 34033, "Limiteur");
    ApplyFixedTextLine(kFixedTextPlainLine, 134, "Configuration");

    ResetFixedTextsToEnglish();
    EXPECT_EQ(std::string(GetFixedText(20442)), "Orvex%20tr%C3%A8s%20cool");
    EXPECT_EQ(std::string(GetFixedText(20443)), "t%C3%A9l%C3%A9charger%20de%20");
    EXPECT_EQ(std::string(GetFixedText(20444)), "Please use English");
    EXPECT_EQ(std::string(GetFixedText(20002)),
              "Cannot rename downloaded file from temp folder (%s) to %s. The file has been saved in temp folder.");
    EXPECT_EQ(std::string(GetFixedPopupText(34033)), "Speed Limiter");
    EXPECT_EQ(std::string(GetFixedText(134)), "Orvex Configuration");
}

TEST_F(FixedTextTest, HostileFormatsAreRefusedAndLogged)
{
    const int kPopup34033 = -34033;
    struct Case {
        int id;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        // English "Cannot connect to %s:%ld"
        {20036, "Verbindung zu %s:%ld", true},
        {20036, "%-30s:%05lu (100%%)", true},
        {20036, "%s:%d", true},  // int and long are one argument type here
        {20036, "%s:%lx", true},
        {20036, "", true},
        {20036, "%s:%ld%n", false},
        {20036, "%n%s:%ld", false},
        {20036, "%*s:%ld", false},
        {20036, "%s:%.*ld", false},
        {20036, "%32s:%.32ld", true},
        {20036, "%999999999s:%ld", false},  // a gigabyte of blanks
        {20036, "%33s:%ld", false},
        {20036, "%s:%.33ld", false},
        {20036, "%s:%-0000000000000000000000000000000000000000001ld", true},
        {20036, "%s:%4294967297ld", false},  // wraps to 1 in 32 bits
        {20036, "%d:%ld", false},
        {20036, "%s:%s", false},
        {20036, "%ld:%s", false},
        {20036, "%s:%ld %s", false},
        {20036, "%s", false},
        {20036, "kein Server", false},
        {20036, "%s:%I64d", false},
        {20036, "%s:%lld", false},
        {20036, "%s:%hhd", false},
        {20036, "%s:%p", false},
        {20036, "%ls:%ld", false},
        {20036, "%S:%ld", false},
        {20036, "%1$s:%2$ld", false},
        {20036, "%s:%ld 100%", false},
        {20036, "%s:%ld%", false},
        // English "Download complete. Downloaded %I64d Bytes Total"
        {20142, "Fertig: %I64d Bytes", true},
        {20142, "Fertig: %I64u Bytes", true},
        {20142, "Fertig: %ld Bytes", false},
        {20142, "Fertig: %d Bytes", false},
        {20142, "Fertig: %I64d Bytes, %I64d", false},
        {20142, "Fertig: %I32d Bytes", false},
        // English "File %s - downloaded %s (%I64d Bytes)...File saved as %s": its user turns the first
        // "%I64d", or else the first "%ld", into "%s" and passes four strings.
        {20156, "Datei %s - %s (%I64d Bytes).\nGespeichert als %s", true},
        {20156, "Datei %s - %s (%ld Bytes).\nGespeichert als %s", true},
        {20156, "Datei %s - %s (%s Bytes).\nGespeichert als %s", true},
        {20156, "Datei %s - %s (%I64u Bytes).\nGespeichert als %s", false},
        {20156, "Datei %s - %s (%d Bytes).\nGespeichert als %s", false},
        {20156, "Datei %s - %s (%lu Bytes).\nGespeichert als %s", false},
        {20156, "Datei %s - %s (%ld Bytes, %ld).\nGespeichert als %s", false},
        {20156, "Datei %s - %s (%I64d Bytes, %ld).\nGespeichert als %s", false},
        {20156, "Datei %s - %s.\nGespeichert als %s", false},
        // English "MPEG: Res. %dx%d, %.1f samp per sec, %d bits per samp"
        {20401, "MPEG: %dx%d, %.2f/s, %d bits", true},
        {20401, "MPEG: %dx%d, %lf/s, %d bits", true},
        {20401, "MPEG: %dx%d, %d/s, %d bits", false},
        {20401, "MPEG: %dx%d, %Lf/s, %d bits", false},
        // English "Password verification failed! Please try again."
        {20003, "100%% falsch", true},
        {20003, "50% off", false},
        {20003, "100%", false},
        {20003, "Passwort %s", false},
        {20003, "%y", false},
        {20444, "Bitte%20auf%20Englisch", true},  // mail link text, never a format
        {kPopup34033, "Vitesse %d", false},
        {kPopup34033, "Vitesse 100%%", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " \"" << c.text << "\"");
        ResetFixedTextsToEnglish();
        bool popup = c.id == kPopup34033;
        int id = popup ? 34033 : c.id;
        std::string english = popup ? GetFixedPopupText(34033) : GetFixedText(id);
        size_t refusalsBefore = Count(LogText(), "refused");
        ApplyFixedTextLine(popup ? kFixedTextPopupLine : kFixedTextPlainLine, id, c.text);
        std::string now = popup ? GetFixedPopupText(34033) : GetFixedText(id);
        std::string log = LogText();
        EXPECT_EQ(now, c.accepted ? std::string(c.text) : english);
        EXPECT_EQ(Count(log, "refused"), refusalsBefore + (c.accepted ? 0 : 1));
        if (!c.accepted) {
            std::string line = std::string("Language text ") + (popup ? "m" : "") + std::to_string(id) +
                               " refused: its format conversions differ from the English text\n";
            EXPECT_EQ(log.size() >= line.size() ? log.substr(log.size() - line.size()) : log, line);
        }
    }
}

TEST_F(FixedTextTest, ReplacedTextsStayReadable)
{
    ApplyFixedTextLine(kFixedTextPlainLine, 20036, "A %s:%ld");
    const char* a = GetFixedText(20036);
    ResetFixedTextsToEnglish();
    const char* english = GetFixedText(20036);
    ApplyFixedTextLine(kFixedTextPlainLine, 20036, "B %s:%ld");
    ResetFixedTextsToEnglish();
    EXPECT_STREQ(a, "A %s:%ld");
    EXPECT_EQ(GetFixedText(20036), english);
    ApplyFixedTextLine(kFixedTextPlainLine, 20036, "A %s:%ld");
    EXPECT_EQ(GetFixedText(20036), a);  // one copy per distinct text, however often the language changes
}

TEST_F(FixedTextTest, ReadersOnAnotherThreadSeeWholeTexts)
{
    const std::string english = GetFixedText(20036);
    const std::string a = "A %s:%ld", b = "Bb %s:%ld";
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, bad{0};
    std::thread reader([&] {
        do {
            std::string seen = GetFixedText(20036);
            if (seen != english && seen != a && seen != b)
                ++bad;
            ++reads;
        } while (!stop.load());
    });
    for (int i = 0; i < 2000; ++i) {
        ResetFixedTextsToEnglish();
        ApplyFixedTextLine(kFixedTextPlainLine, 20036, (i % 2 ? a : b).c_str());
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

} // namespace

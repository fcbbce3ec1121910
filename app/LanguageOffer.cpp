// app/LanguageOffer.cpp
#include "app/LanguageOffer.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/SessionManager.h"
#include "engine/TemporaryDownload.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/URL.h"
#include <cctype>
#include <cstdio>

namespace {

ComponentDownloader g_downloader = nullptr;
const char kServerFolder[] = "/languages/";
const char kDefaultServer[] = "https://www.orvex.com";
// A name longer than this is no language file of ours.
const int kLongestName = 64;

std::string ReadFile(const std::string& path, size_t limit)
{
    std::string data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char block[4096];
    size_t n;
    while (data.size() < limit && (n = std::fread(block, 1, sizeof(block), f)) > 0)
        data.append(block, n);
    std::fclose(f);
    if (data.size() > limit)
        data.resize(limit);
    return data;
}

} // namespace

CString LanguageIndexFileName(LANGID language)
{
    CString name;
    if (language < 256)
        name.Format("lang0x%02x.txt", (unsigned)language);
    else
        name.Format("lng0x%x.txt", (unsigned)language);
    return name;
}

bool ParseLanguageIndex(const std::string& text, LanguageOfferText& offer)
{
    size_t end1 = text.find('\n');
    if (end1 == std::string::npos)
        return false;
    std::string first = text.substr(0, end1), rest = text.substr(end1 + 1);
    size_t end2 = rest.find('\n');
    std::string second = end2 == std::string::npos ? rest : rest.substr(0, end2);
    // Every line end, whichever the file uses.
    for (std::string* line : {&first, &second})
        while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
            line->pop_back();
    if (first.size() > 2048 || first.size() <= 7 || second.empty())
        return false;
    offer.fileName = first.c_str();
    offer.question = second.c_str();
    return true;
}

bool LanguageFileTarget(const CString& programFolder, const CString& name, CString& path)
{
    const int length = name.GetLength();
    if (programFolder.IsEmpty() || length < 9 || length > kLongestName)
        return false;
    if (_strnicmp(name, "orx_", 4) != 0 || _stricmp((const char*)name + length - 4, ".lng") != 0)
        return false;
    for (int i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)name[i];
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.') || c >= 0x80)
            return false;
    }
    if (name.Find("..") >= 0)
        return false;
    path = programFolder;
    if (path.Right(1) != "\\")
        path += "\\";
    path += "Languages\\";
    path += name;
    return true;
}

void SetComponentDownloader(ComponentDownloader downloader)
{
    g_downloader = downloader;
}

ComponentDownloader GetComponentDownloader()
{
    return g_downloader;
}

CString LanguageServerAddress()
{
    CString server = ReadSettingString("LanguageServer", kDefaultServer);
    // Only the program's own kind of address: the index is fetched with it as it is.
    if (_strnicmp(server, "http://", 7) != 0 && _strnicmp(server, "https://", 8) != 0)
        server = kDefaultServer;
    while (server.Right(1) == "/")
        server = server.Left(server.GetLength() - 1);
    return server;
}

DWORD WINAPI LanguageFileThreadProc(LPVOID parameter)
{
    HWND mainWindow = static_cast<HWND>(parameter);
    try {
        LANGID language = g_languageManager.GetMissingUserLanguage();
        ComponentDownloader download = g_downloader;
        if (!language || !download)
            return 0;
        LanguageOfferText offer;
        {
            URL defaults;
            TemporaryDownload index(defaults, NULL);
            // The index is plain text: its body is the file (a download without a record fetches
            // only pages otherwise, and stops at the headers of anything else).
            index.Download().url.bodyAnyType = 1;
            CString address = LanguageServerAddress() + kServerFolder + LanguageIndexFileName(language);
            if (!index.SetAddress(address))
                return 0;
            index.Run();
            if (!index.Complete())
                return 0;
            bool valid = ParseLanguageIndex(ReadFile(index.FilePath(), 8192), offer);
            index.Discard();
            if (!valid)
                return 0;
        }
        CString target;
        // A name that is no bare language file is never offered: it would place the file elsewhere.
        if (!LanguageFileTarget(g_programFolder, offer.fileName, target))
            return 0;
        if (OrxMessageBox(GetDesktopWindow(), offer.question, "Orvex",
                          MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
            return 0;
        WideString wideTarget;
        wideTarget.AssignMultiByte(target, CP_ACP);
        if (!download(kServerFolder, offer.fileName, wideTarget.GetText()))
            return 0;
        LanguageArrival arrival;
        arrival.path = target;
        arrival.language = language;
        ScopedPayload record(kPayloadLanguageArrival, &arrival);
        if (!IsWindow(mainWindow) ||
            !SendMessageA(mainWindow, WM_COMMAND, ID_LANGUAGE_FILE_ARRIVED, record.Key()))
            return 0;
        // The tips file goes where the language file names it inside the Languages folder.
        if (!arrival.tipsFile.IsEmpty()) {
            CString tipsName = arrival.tipsFile.Mid(arrival.tipsFile.ReverseFind('\\') + 1);
            WideString tipsTarget;
            tipsTarget.AssignMultiByte(arrival.tipsFile, CP_ACP);
            download(kServerFolder, tipsName, tipsTarget.GetText());
        }
        if (IsWindow(mainWindow))
            PostMessageA(mainWindow, WM_COMMAND, LanguageManager::kEnglishMenuCommand + arrival.menuIndex, 0);
    } catch (...) {
        return 1;
    }
    return 1;
}

// foundation/LanguageManagerWebLinks.cpp
// The maker's web and mail links, and their rebuilds from the language texts.
#include "foundation/LanguageManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/HexDigit.h"
#include "platform/mfc/CException.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kSupportAddress[] = "support@orvex.com";
const char kHomePage[] = "https://www.orvex.com/";
const char kWelcomePage[] = "https://www.orvex.com/welcome.html";
const char kWelcome2Page[] = "https://www.orvex.com/welcome2.html";
const char kVersionParameter[] = "?v=605b8";
const char kDistributorFile[] = "distributor.txt";
const char kDefaultSubject[] = "Orvex%20-%20very%20cool%20application!!!";
const char kDefaultBodyStart[] = "download%20from%20";

// The characters a mailto header value may carry as they are (RFC 6068 qchar, less pct-encoded).
bool IsMailtoValueChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-._~!$'()*+,;:@", c) != NULL;
}

// RFC 6068: the text as UTF-8, each byte outside qchar percent-encoded, so that a language text
// cannot end the value and add header fields ("&cc=", "&attach=").  With keepEscapes, "%XX"
// sequences already in the text stay as they are (texts that come encoded).
CString EncodeMailtoValue(const char* text, bool keepEscapes)
{
    CString utf8;
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (wideLength > 1) {
        std::vector<WCHAR> wide(wideLength);
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], wideLength);
        int length = WideCharToMultiByte(CP_UTF8, 0, &wide[0], -1, NULL, 0, NULL, NULL);
        if (length > 1) {
            WideCharToMultiByte(CP_UTF8, 0, &wide[0], -1, utf8.GetBuffer(length), length, NULL, NULL);
            utf8.ReleaseBuffer();
        }
    }
    CString encoded;
    for (int i = 0; i < utf8.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (IsMailtoValueChar(c)) {
            encoded += static_cast<char>(c);
        } else if (keepEscapes && c == '%' && HexDigitValue(utf8[i + 1]) >= 0 && HexDigitValue(utf8[i + 2]) >= 0) {
            encoded += utf8.Mid(i, 3);
            i += 2;
        } else {
            encoded.AppendFormat("%%%02X", c);
        }
    }
    return encoded;
}

void SetWebPageLinks(const char* suffix)
{
    g_homePageLink.Format("%s%s%s", kHomePage, kVersionParameter, suffix);
    g_welcomePageLink.Format("%s%s%s", kWelcomePage, kVersionParameter, suffix);
    g_welcome2PageLink.Format("%s%s%s", kWelcome2Page, kVersionParameter, suffix);
}

long ReadDistributorNumber(const CString& drive, const CString& folder)
{
    CString path;
    path.Format("%s%s%s", (LPCSTR)drive, (LPCSTR)folder, kDistributorFile);
    FILE* file = std::fopen(path, "rt");
    if (!file)
        return 0;
    char line[32];
    long number = 0;
    if (!std::fgets(line, sizeof(line), file) || std::sscanf(line, "%ld", &number) != 1)
        number = 0;
    std::fclose(file);
    return number;
}

} // namespace

void LanguageManager::BuildWebLinks()
{
    // A failure keeps the links built so far; the start-up goes on.
    try {
        CString drive;
        CString folder;
        bool programFolderKnown = GetProgramDriveAndFolder(drive, folder);
        g_supportMailLink.Format("mailto:%s", kSupportAddress);
        SetWebPageLinks("");
        SetFixedText(20442, kDefaultSubject);
        SetFixedText(20443, kDefaultBodyStart);
        g_tellFriendLink.Format("mailto:?subject=%s&body=%s%s", kDefaultSubject, kDefaultBodyStart, kHomePage);
        long distributor = programFolderKnown ? ReadDistributorNumber(drive, folder) : 0;
        if (distributor != 0) {
            CString suffix;
            suffix.Format("&c=%ld", distributor);
            SetWebPageLinks(suffix);
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void LanguageManager::RebuildSupportMailLink()
{
    g_supportMailLink.Format("mailto:%s?body=%s", kSupportAddress,
                             (LPCSTR)EncodeMailtoValue(GetFixedText(20444), false));
}

void LanguageManager::RebuildTellFriendLink()
{
    g_tellFriendLink.Format("mailto:?subject=%s&body=%s%%20%s", (LPCSTR)EncodeMailtoValue(GetFixedText(20442), true),
                            (LPCSTR)EncodeMailtoValue(GetFixedText(20443), true), kHomePage);
}

// urlmodel/URLHostingNotice.cpp
// The once-a-day notice that a file-hosting site sent a web page in place of the file.
#include "urlmodel/URL.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CException.h"
#include "urlmodel/HostingServices.h"
#include <cstring>
#include <ctime>

namespace {

const DWORD kOneDay = 86400;
const char* const kStampNames[3] = {"showHTDlRSMsg", "showHTDlShSMsg", "showHTDlFsnMsg"};

struct NoticeRequest {
    int group;
    CString languageCode;  // empty while no language file is in use
};

int NoticeGroupOf(const char* server)
{
    if (!server)
        return -1;
    if (std::strstr(server, kNoticeGroup0Domain))
        return 0;
    if (std::strstr(server, kNoticeGroup2Domain))
        return 2;
    for (int i = 0; kNoticeGroup1Domains[i]; ++i) {
        if (std::strstr(server, kNoticeGroup1Domains[i]))
            return 1;
    }
    return -1;
}

// Downloads of one group may get their web pages at the same moment on their own threads: the
// stamp is read and renewed in one step, so that only one of them shows the notice.
CCriticalSection g_stampLock;

bool ReadStamp(const char* name, DWORD& stamp)
{
    DWORD type = 0;
    DWORD size = sizeof(stamp);
    return RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(&stamp), &size) ==
               ERROR_SUCCESS &&
           size == sizeof(stamp);
}

// "orx_de.lng" gives "de": the name after its last "_" and before the first "." that follows.
CString LanguageCodeOf(const CString& path)
{
    CString name = path.Mid(path.ReverseFind('\\') + 1);
    name = name.Mid(name.ReverseFind('_') + 1);
    int dot = name.Find('.');
    return dot >= 0 ? name.Left(dot) : name;
}

DWORD WINAPI NoticeThread(LPVOID parameter)
{
    NoticeRequest* request = static_cast<NoticeRequest*>(parameter);
    try {
        CString question;
        if (request->group == 0)
            question = GetFixedText(20909);
        else if (request->group == 1)
            question = GetFixedText(20910);
        else
            question.Format(GetFixedText(20921), kNoticeGroup2ServiceName);
        CString text;
        text.Format("%s\r\n%s", GetFixedText(20911), (const char*)question);
        int answer = OrxMessageBox(GetDesktopWindow(), text, "Download with Orx",
                                   MB_SYSTEMMODAL | MB_ICONINFORMATION | MB_YESNO);
        if (answer == IDYES) {
            CString page(kNoticeHelpPages[request->group]);
            if (!request->languageCode.IsEmpty())
                page += "?lng=" + request->languageCode;
            OpenUrlInBrowser(NULL, page);
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during URL::ShowHostingSiteNotice()\n", 1);
    }
    delete request;
    return 0;
}

} // namespace

bool URL::ShowHostingSiteNotice()
{
    try {
        int group = NoticeGroupOf(serverName);
        if (group < 0 || !OpenGlobalOrxRegKey())
            return false;
        {
            CSingleLock lock(&g_stampLock, TRUE);
            DWORD now = static_cast<DWORD>(time(NULL));
            DWORD stamp = 0;
            if (ReadStamp(kStampNames[group], stamp) && now - stamp < kOneDay)
                return false;
            RegSetValueExA(g_orxRegKey, kStampNames[group], 0, REG_NONE, reinterpret_cast<const BYTE*>(&now),
                           sizeof(now));
        }
        NoticeRequest* request = new NoticeRequest;
        request->group = group;
        if (g_languageManager.languageFileInUse)
            request->languageCode = LanguageCodeOf(g_languageManager.languageFile);
        HANDLE thread = CreateThread(NULL, 0, NoticeThread, request, 0, NULL);
        if (!thread) {
            delete request;
            return false;
        }
        CloseHandle(thread);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        WriteLog("Unknown error during URL::ShowHostingSiteNotice()\n");
        return false;
    }
}

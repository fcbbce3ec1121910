// engine/SessionManagerNames.cpp
// A download's local file name: the default one, its folder, its extension and its display form.
#include <windows.h>
#include <shlwapi.h>
#include <cstring>
#include <cwchar>
#include <string>
#include "engine/DownloadUi.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "urlmodel/ContentTypeTable.h"
#include "urlmodel/UrlScheme.h"

namespace {

const char kArchiveList[] =
    "3GP 7Z AAC ACE AIF ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG MSI "
    "MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z ZIP";

// The extension after the last dot that is not the first character; empty when none.
std::string ExtensionOf(const std::string& name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return std::string();
    return name.substr(dot + 1);
}

bool IsListed(const std::string& extension)
{
    if (extension.empty() || extension.find('*') != std::string::npos)
        return false;
    std::string upper(extension);
    CharUpperBuffA(&upper[0], (DWORD)upper.size());
    return std::strstr(kArchiveList, upper.c_str()) != NULL;
}

bool TypeMatches(const char* contentType, const std::string& extension)
{
    return contentType && *contentType && !extension.empty() &&
           GetContentTypeTable().MatchesExtension(contentType, extension.c_str());
}

long LastOf(const std::string& s, char c)
{
    size_t at = s.rfind(c);
    return at == std::string::npos ? -1 : (long)at;
}

// Rule 2a: the candidate of an address file name with a query.
std::string QueryCandidate(const std::string& f, const char* contentType)
{
    long e = LastOf(f, '='), q = LastOf(f, '?'), s = LastOf(f, '/');
    std::string cut = f.substr(0, f.find('?'));
    if (e > q && e > s) {
        if ((size_t)e + 1 == f.size())
            return cut;
        std::string v = f.substr(e + 1);
        std::string x = ExtensionOf(cut), y = ExtensionOf(v);
        if (!y.empty()) {
            if (!contentType || !*contentType)
                return IsListed(x) ? cut : v;
            if (IsListed(x) && TypeMatches(contentType, x))
                return cut;
            if (TypeMatches(contentType, y))
                return v;
        }
    }
    if (q > e && q > s) {
        std::string after = f.substr(q + 1);
        return after.empty() ? cut : after;
    }
    return cut;
}

std::wstring TailAfterSeparators(const std::wstring& name)
{
    size_t e = name.rfind(L'='), q = name.rfind(L'?'), s = name.rfind(L'/');
    auto pos = [](size_t p) { return p == std::wstring::npos ? -1L : (long)p; };
    if (pos(e) > pos(q) && pos(e) > pos(s))
        return name.substr(e + 1);
    if (pos(q) > pos(e) && pos(q) > pos(s))
        return name.substr(q + 1);
    return s == std::wstring::npos ? name : name.substr(s + 1);
}

// Rule 3: a name from the path or the server.
std::wstring NameFromPath(const URL& url)
{
    std::string path = url.serverPath ? url.serverPath : "";
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (path.size() > 1 && slash != std::string::npos && slash + 1 < path.size()) {
        WideString w;
        w.AssignMultiByte((path.substr(slash + 1) + ".html").c_str(), url.codePage ? url.codePage : CP_ACP);
        return w.GetText();
    }
    std::string server = url.serverName ? url.serverName : "";
    size_t dot = server.rfind('.');
    if (dot != std::string::npos)
        server = server.substr(0, dot);
    for (char& c : server)
        if (c == '.')
            c = '_';
    if (server.empty())
        return L"default.html";
    WideString w;
    w.AssignMultiByte((server + "_default.html").c_str(), CP_ACP);
    return w.GetText();
}

bool HasExtension(const std::wstring& name)
{
    size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && dot != 0 && dot + 1 < name.size();
}

// Folder + name within the path limit; the name keeps its last characters.
int BuildPath(const WideString& folder, const WideString& name, WideString& path)
{
    return FitNameInFolder(folder, name, path);
}

// Rule 5: a query left a name without extension.
std::wstring QueryWithoutExtension(const URL& url, const std::string& f, const std::wstring& name, bool replaceStar)
{
    size_t q = f.find('?');
    if (q == std::string::npos || HasExtension(name))
        return name;
    UINT codePage = url.codePage ? url.codePage : CP_ACP;
    size_t dot = f.find('.');
    std::string before = f.substr(0, q);
    WideString n;
    if (dot != std::string::npos && dot < q && dot + 1 != q) {
        std::string ext = ExtensionOf(before);
        size_t eq = f.rfind('=');
        bool dynamic = !_stricmp(ext.c_str(), "asp") || !_stricmp(ext.c_str(), "jsp") ||
                       !_stricmp(ext.c_str(), "cgi") || !_stricmp(ext.c_str(), "php");
        if (dynamic && eq != std::string::npos && eq > q && f.back() != '.') {
            std::string value = f.substr(eq + 1);
            if (value.size() >= 11)
                value = value.substr(value.size() - 10);
            std::string stem = before.substr(0, before.size() - ext.size() - 1);
            n.AssignMultiByte((stem + "_" + value + "." + ext).c_str(), codePage);
            ReplaceNameChars(n, true, true, true);
        } else {
            n.AssignMultiByte(before.c_str(), codePage);
        }
        return n.GetText();
    }
    if (q != 0 && !(dot != std::string::npos && q == dot + 1)) {
        ::MakeLocalFileName(url, before.c_str(), codePage, n, replaceStar, true, false);
        return n.GetText();
    }
    return name;
}

// Rules 2 to 5: the name the address gives.
std::wstring NameFromAddress(const URL& url, bool replaceStar)
{
    std::string f = url.fileName ? url.fileName : "";
    const char* type = !url.FRCType.IsEmpty() ? url.FRCType.GetString() : url.contentType;
    std::string candidate = f.find('?') != std::string::npos ? QueryCandidate(f, type) : f;
    std::wstring name;
    if (candidate.size() < 2000) {
        WideString w;
        ::MakeLocalFileName(url, candidate.c_str(), url.codePage ? url.codePage : CP_ACP, w, replaceStar, true, false);
        name = TailAfterSeparators(w.GetText());
    }
    if (name.empty())
        name = NameFromPath(url);
    WideString w(name.c_str());
    ReplaceNameChars(w, replaceStar, true, false);
    return QueryWithoutExtension(url, f, w.GetText(), replaceStar);
}

// Rules 6 and 7: the browser cache's extension, ".flv" for RTMP.
void FixFinalExtension(const URL& url, std::wstring& name)
{
    if (!url.cachedExtension.IsEmpty()) {
        WideString cached;
        cached.AssignMultiByte(url.cachedExtension, CP_ACP);
        std::wstring ext = cached.GetText();
        if (ext[0] != L'.')
            ext = L"." + ext;
        size_t dot = name.rfind(L'.');
        if (HasExtension(name)) {
            if (_wcsicmp(name.c_str() + dot, ext.c_str()) != 0)
                name = name.substr(0, dot) + ext;
        } else {
            name += ext;
        }
    }
    if (NormalizeUrlScheme(url.scheme) == kUrlSchemeRtmp) {
        size_t dot = name.rfind(L'.');
        if (dot == std::wstring::npos || _wcsicmp(name.c_str() + dot, L".flv") != 0)
            name += L".flv";
    }
}

} // namespace

void SessionManager::MakeLocalFileName(const char* name8, UINT codePage, WideString& name, int replaceStar,
                                       int tryUtf8, int forceUtf8)
{
    ::MakeLocalFileName(url, name8, codePage, name, replaceStar != 0, tryUtf8 != 0, forceUtf8 != 0);
}

int SessionManager::GetDefaultlocalName(CategoryFolders* tree, WideString& path, int replaceStar)
{
    try {
        path.Empty();
        std::wstring name;
        if (!url.dispositionName.IsEmpty()) {
            WideString w;
            bool utf8 = url.dispositionNameUtf8 != 0;
            ::MakeLocalFileName(url, url.dispositionName, utf8 ? CP_UTF8 : CP_ACP, w, replaceStar != 0, true, utf8);
            name = w.GetText();
        } else {
            name = NameFromAddress(url, replaceStar != 0);
        }
        FixFinalExtension(url, name);
        WideString clean(name.c_str());
        SanitizeLocalFileName(clean);
        if (clean.IsEmpty())
            clean = L"default.html";
        WideString folder;
        int categoryId = 0;
        WideString extension = ExtensionOfName(clean.GetText());
        CString ext8;
        if (extension.GetLength() > 1) {
            char narrow[MAX_PATH] = "";
            WideCharToMultiByte(CP_ACP, 0, extension.GetText() + 1, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
            ext8 = narrow;
        }
        if (tree && !ext8.IsEmpty() && tree->FindByExtension(ext8, folder, categoryId))
            SetCategory((DWORD)categoryId);
        else
            GetDefaultDownloadFolder(folder);
        return BuildPath(folder, clean, path);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::GetDefaultlocalName()\n");
    return -1;
}

int SessionManager::FixExtensionByContentType(CategoryFolders* tree, const char* contentType, WideString& path)
{
    try {
        if (!contentType || !*contentType)
            return 1;
        std::wstring full(path.GetText());
        size_t slash = full.rfind(L'\\');
        std::wstring folder = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
        std::wstring file = full.substr(folder.size());
        size_t dot = file.rfind(L'.');
        std::wstring base = dot == std::wstring::npos ? file : file.substr(0, dot);
        auto narrow = [](const std::wstring& w) {
            char out[MAX_PATH] = "";
            WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out, sizeof(out) - 1, NULL, NULL);
            return std::string(out);
        };
        auto innerKeeps = [&](const std::wstring& stem) {
            size_t inner = stem.rfind(L'.');
            if (inner == std::wstring::npos || inner == 0 || inner + 1 == stem.size())
                return false;
            std::string ext = narrow(stem.substr(inner + 1));
            return TypeMatches(contentType, ext) || !_stricmp(ext.c_str(), "iso") || !_stricmp(ext.c_str(), "img") ||
                   !_stricmp(ext.c_str(), "bin") || !_stricmp(ext.c_str(), "nrg");
        };
        if (dot != std::wstring::npos && dot + 1 < file.size()) {
            if (TypeMatches(contentType, narrow(file.substr(dot + 1))))
                return 1;
            const char* f = url.fileName ? url.fileName : "";
            if (!std::strchr(f, '?') && !std::strchr(f, '#') && !StrStrIA(f, "%3F") && !base.empty()) {
                if (innerKeeps(base))
                    return 1;
                size_t under = base.rfind(L'_');
                if (under != std::wstring::npos && under + 1 < base.size() &&
                    base.find_first_not_of(L"0123456789", under + 1) == std::wstring::npos) {
                    WideString def;
                    if (GetDefaultlocalName(NULL, def, 1) == 0) {
                        std::wstring d(def.GetText());
                        d = d.substr(d.rfind(L'\\') + 1);
                        size_t ddot = d.rfind(L'.');
                        std::wstring dbase = ddot == std::wstring::npos ? d : d.substr(0, ddot);
                        if (ddot != std::wstring::npos && _wcsicmp(d.c_str() + ddot, file.c_str() + dot) == 0 &&
                            base.compare(0, dbase.size(), dbase) == 0 && under == dbase.size() && innerKeeps(dbase))
                            return 1;
                    }
                }
            }
        }
        CString newExtension;
        if (!GetContentTypeTable().GetExtension(contentType, newExtension) || newExtension.IsEmpty())
            return 1;
        WideString target;
        int categoryId = 0;
        WideString treeFolder;
        if (url.CISBU || url.bRPCHK) {
            target = folder.c_str();
        } else if (tree && tree->FindByExtension(newExtension, treeFolder, categoryId)) {
            if ((DWORD)categoryId != url.categoryID) {
                SetCategory((DWORD)categoryId);
                target = treeFolder;
            } else {
                target = folder.c_str();
            }
        } else if (url.categoryID > 0) {
            SetCategory(0);
            GetDefaultDownloadFolder(target);
        } else {
            target = folder.c_str();
        }
        WideString ext;
        ext.AssignMultiByte(newExtension, CP_ACP);
        WideString name(base.c_str());
        name.Append(L".");
        name.Append(ext.GetText());
        SanitizeLocalFileName(name);
        WideString result;
        if (BuildPath(target, name, result))
            return 1;
        path = result;
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 1;
}

void SessionManager::GetDisplayFileName(WideString& out)
{
    try {
        if (!url.localFileNameW.IsEmpty()) {
            const wchar_t* full = url.localFileNameW.GetText();
            const wchar_t* slash = wcsrchr(full, L'\\');
            out = slash ? slash + 1 : full;
            return;
        }
        out.AssignMultiByte(url.fileName ? url.fileName : "", CP_ACP);
        if (out.IsEmpty())
            out.AssignMultiByte(url.serverName ? url.serverName : "", CP_ACP);
    } catch (...) {
        GlobalErrorLog().Write("e_sm4020\r\n", 1);
    }
}

int SessionManager::SetLocalName(const wchar_t* name)
{
    try {
        // A finished file already moved to its name moves on from there, not from the working file.
        WideString previous = url.localFileNameW;
        int rc = url.set_localFileNameW(name);
        if (rc)
            return rc;
        if (id)
            url.SaveLocalNameW(id);
        if (status == kStatusComplete) {
            if (url.contentClassBinary == 2 && url.IsHtmlContent()) {
                WideString display;
                GetDisplayFileName(display);
                WideString question(
                    "The downloaded file looks like html web page.\r\n\r\nIf this download was taken over from your "
                    "browser automatically when you clicked on a link, try to hold Alt key when clicking on the link "
                    "to let IE open the page.\r\n\r\nWould you like to rename the downloaded file to html page?");
                // Unattended: the name stays as it is.
                if (AskUser(NULL, question.GetText(), display.GetText(), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST,
                            IDNO) == IDYES) {
                    rc = url.SetHtmlExtension();
                    if (rc)
                        return rc;
                }
            }
            if (url.movedToTarget && !previous.IsEmpty())
                m_renameSource = previous;
            RenameLocalFile(1);
            m_renameSource.Empty();
        }
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::SetLocalName()\n");
    return -1;
}

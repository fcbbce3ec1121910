// engine/CSessionsArrayMatch.cpp
// The same-download rule of CSessionsArray, apart from the array so that the main job's watcher
// (scripts/OrxRunWatch.cpp) links it without the download controller.
#include "engine/CSessionsArray.h"
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>
#include "engine/LocalFileName.h"
#include "foundation/RegValueSnapshot.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include "urlmodel/UrlTarget.h"

namespace {

// The intake refuses addresses of this length or longer.
const size_t kMaxAddress = 2000;

// Takes the parts the parser hands over, as the download controller stores them.
class AddressProbe : public UrlTarget {
public:
    URL& TargetUrl() override { return m_url; }
    long TargetId() const override { return 0; }
    int SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port) override
    {
        m_url.scheme = NormalizeUrlScheme(scheme);
        m_url.port = port == -1 ? UrlSchemeDefaultPort(m_url.scheme) : (DWORD)port;
        int rc = m_url.set_serverName(server);
        if (rc == 0)
            rc = m_url.set_serverPath(path);
        if (rc == 0)
            rc = m_url.set_fileName(fileName ? fileName : "");
        return rc;
    }
    int SetLogin(const char*, const char*) override { return 0; }

private:
    URL m_url;
};

std::string Text(const char* text)
{
    return text ? text : "";
}

// A folder without the separators it ends with ("C:\" is "C:", as the folder of "C:\f.bin").
std::wstring FolderKey(std::wstring folder)
{
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

bool ReadDword(const RegValueSnapshot& values, const char* name, DWORD& value)
{
    DWORD size = sizeof(value), v = 0;
    if (values.Query(name, NULL, (BYTE*)&v, &size) != ERROR_SUCCESS || size != sizeof(v))
        return false;
    value = v;
    return true;
}

// A text value as the list's loader reads it (up to its first zero); false when missing.
bool ReadText(const RegValueSnapshot& values, const char* name, std::string& text)
{
    DWORD size = 0;
    if (values.Query(name, NULL, NULL, &size) != ERROR_SUCCESS)
        return false;
    std::vector<char> buffer(size + 2, '\0');
    DWORD got = size;
    if (values.Query(name, NULL, (BYTE*)buffer.data(), &got) != ERROR_SUCCESS)
        return false;
    text = buffer.data();
    return true;
}

} // namespace

ListedDownloadFacts ListedDownloadFacts::OfUrl(const URL& url)
{
    ListedDownloadFacts facts;
    facts.scheme = NormalizeUrlScheme(url.scheme);
    facts.server = Text(url.serverName);
    facts.port = url.port;
    facts.path = Text(url.serverPath);
    facts.fileName = Text(url.fileName);
    facts.firstAddress = url.Url0.GetString();
    facts.localName = url.localFileNameW.GetText();
    return facts;
}

bool ListedDownloadFacts::ReadRecord(HKEY record)
{
    RegValueSnapshot values(record);
    values.Load();
    return ReadValues(values);
}

bool ListedDownloadFacts::ReadValues(RegValueSnapshot& values)
{
    DWORD value = 0;
    scheme = ReadDword(values, "TPswitch", value) ? NormalizeUrlScheme(value) : (DWORD)kUrlSchemeHttp;
    port = ReadDword(values, "Port", value) ? value : UrlSchemeDefaultPort(scheme);
    if (!ReadText(values, "Host", server))
        return false;
    if (!ReadText(values, "Path", path))
        path.clear();
    if (!ReadText(values, "FileName", fileName))
        fileName.clear();
    if (!ReadText(values, "Url0", firstAddress))
        firstAddress.clear();
    URL url;
    localName = url.LoadEncLocalName(values) ? url.localFileNameW.GetText() : L"";
    return true;
}

bool SameDownloadRule::Parse(const char* address, UINT codePage, Parts& parts)
{
    try {
        if (!address || !*address)
            return false;
        std::unique_ptr<AddressProbe> probe(new AddressProbe);
        if (_strnicmp(address, "rtmp://", 7) == 0) {
            // The rtmp parser deletes its target when it fails.
            if (UH::SetRtmpUrl(address, probe.get()) != 0) {
                probe.release();
                return false;
            }
        } else {
            UH uh;
            if (!uh.Parse(address, codePage) || uh.SetSmUrl(probe.get(), FALSE) != 0)
                return false;
        }
        const URL& url = probe->TargetUrl();
        parts.scheme = NormalizeUrlScheme(url.scheme);
        parts.server = Text(url.serverName);
        parts.port = url.port;
        parts.path = Text(url.serverPath);
        parts.fileName = Text(url.fileName);
        return !parts.server.empty();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}

bool SameDownloadRule::IsDownloadAddress(const char* address, UINT codePage)
{
    Parts parts;
    return address && std::strlen(address) < kMaxAddress && Parse(address, codePage, parts);
}

bool SameDownloadRule::Set(const char* address, UINT codePage, const wchar_t* folder, const wchar_t* fileName)
{
    m_codePage = codePage;
    m_folder = FolderKey(folder ? folder : L"");
    // A new download's name passes the sanitiser; one it empties is no name.
    WideString name(fileName ? fileName : L"");
    SanitizeLocalFileName(name);
    m_name = name.GetText();
    return Parse(address, codePage, m_address);
}

bool SameDownloadRule::SameAddress(DWORD scheme, const std::string& server, DWORD port, const std::string& path,
                                   const std::string& fileName) const
{
    // Host names are not case-sensitive; paths are the server's and may be.
    return NormalizeUrlScheme(scheme) == m_address.scheme && port == m_address.port &&
           _stricmp(server.c_str(), m_address.server.c_str()) == 0 && path == m_address.path &&
           fileName == m_address.fileName;
}

bool SameDownloadRule::Matches(const ListedDownloadFacts& listed) const
{
    if (m_address.server.empty() || m_folder.empty())
        return false;
    const size_t slash = listed.localName.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return false;
    if (_wcsicmp(FolderKey(listed.localName.substr(0, slash)).c_str(), m_folder.c_str()) != 0)
        return false;
    if (!m_name.empty() && _wcsicmp(listed.localName.c_str() + slash + 1, m_name.c_str()) != 0)
        return false;
    if (SameAddress(listed.scheme, listed.server, listed.port, listed.path, listed.fileName))
        return true;
    // After a redirect of the whole download its record holds the target: the address the user
    // gave is its first one.
    Parts first;
    return !listed.firstAddress.empty() && Parse(listed.firstAddress.c_str(), m_codePage, first) &&
           SameAddress(first.scheme, first.server, first.port, first.path, first.fileName);
}

// integration/GALFIEDProbes.cpp
// What the links dialog does with the probes' answers, on its own thread.
#include "integration/GALFIED.h"
#include "dialogs/BatchSeries.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "integration/LinkProbeWorkers.h"
#include <commctrl.h>

namespace {

bool IsPageName(const std::wstring& path)
{
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || path.find(L'\\', dot) != std::wstring::npos)
        return false;
    std::wstring extension = path.substr(dot);
    return _wcsicmp(extension.c_str(), L".htm") == 0 || _wcsicmp(extension.c_str(), L".html") == 0;
}

std::wstring ExtensionOfPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return std::wstring();
    return path.substr(dot);
}

std::wstring FolderOfPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring FileOfPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

// The probe's facts become the link's: where its address led, the reply's type, size and name.
void GALFIED::ApplyProbe(int index, const LinkProbeResult& result)
{
    URL& url = records[index].download->url;
    if (!result.host.IsEmpty()) {
        url.set_serverName(result.host);
        url.set_serverPath(result.path.IsEmpty() ? NULL : (const char*)result.path);
        url.set_fileName(result.fileName);
        url.port = result.port;
        url.scheme = result.scheme;
    }
    // A link without a referer of its own keeps none: the probe's was made up for its request.
    if (!result.referer.IsEmpty() && url.referer && *url.referer)
        url.set_Referer(result.referer);
    if (!result.cookie.IsEmpty())
        url.set_Cookie(result.cookie);
    if (!result.dispositionName.IsEmpty()) {
        url.dispositionName = result.dispositionName;
        url.dispositionNameUtf8 = result.dispositionNameUtf8;
    }
    if (!result.contentType.IsEmpty())
        url.set_contentType(result.contentType);
    if (result.size > 0)
        records[index].download->fileSize = result.size;
}

void GALFIED::RefreshAfterProbe(int index)
{
    std::wstring fresh = DefaultLocalName(index);
    std::wstring path;
    if (m_mode == kLinksOfBatch) {
        // The batch names stay; the pattern takes the files' extension from the first answer.
        std::wstring extension = ExtensionOfPath(fresh);
        size_t dot = m_batchPattern.rfind(L'.');
        std::wstring patternExtension = dot == std::wstring::npos ? std::wstring() : m_batchPattern.substr(dot);
        if (!m_patternExtensionFixed && !extension.empty() && !IsPageName(fresh) &&
            _wcsicmp(extension.c_str(), patternExtension.c_str()) != 0) {
            m_patternExtensionFixed = true;
            m_batchPattern = (dot == std::wstring::npos ? m_batchPattern : m_batchPattern.substr(0, dot)) + extension;
            m_settingText = true;
            SetWindowTextW(m_patternEdit, m_batchPattern.c_str());
            m_settingText = false;
            OnPatternChanged();
        }
        m_patternExtensionFixed = true;
        path = LocalName(index);
    } else if (m_saveChoice == 0 || m_chosenFolder.empty()) {
        path = fresh;
    } else {
        std::wstring folder = m_chosenFolder;
        if (folder.back() != L'\\')
            folder += L'\\';
        path = folder + FileOfPath(fresh);
    }
    SetLocalName(index, path, true);
    // The state first: the row takes its type name only from a link whose file is known.
    m_board->SetState(index, IsPageName(LocalName(index)) || m_board->State(index) == kProbeWebPage ? kProbeWebPage
                                                                                                     : kProbeKnown);
    int row = RowOf(index);
    if (row >= 0) {
        if (m_board->State(index) == kProbeWebPage && IsDlgButtonChecked(IDC_GAL_HIDE_HTML) == BST_CHECKED) {
            ListView_DeleteItem(m_list, row);
        } else {
            FillRow(row, index);
            if (m_sortColumn >= 0)
                Sort(m_sortColumn, false);
        }
    }
}

void GALFIED::OnProbeDone(int index)
{
    if (index < 0 || index >= (int)records.size() || !m_board)
        return;
    LinkProbeResult result;
    bool answered = m_board->TakeResult(index, result);
    if (answered)
        ApplyProbe(index, result);
    RefreshAfterProbe(index);
    if (!records[index].hasRepeats)
        return;
    for (LinkRecord& r : records) {
        if (r.unique || r.firstIndex != index)
            continue;
        if (answered)
            ApplyProbe(r.index, result);
        m_board->SetState(r.index, m_board->State(index));
        int row = RowOf(r.index);
        if (row >= 0) {
            if (m_board->State(r.index) == kProbeWebPage && IsDlgButtonChecked(IDC_GAL_HIDE_HTML) == BST_CHECKED)
                ListView_DeleteItem(m_list, row);
            else
                FillRow(row, r.index);
        }
    }
}

void GALFIED::OnProbeFailed(int index)
{
    if (index < 0 || index >= (int)records.size() || !m_board)
        return;
    // The worker has marked the link for its second try, or as failed for good; its last answer
    // is read, not taken, as a second try may already have replaced the first.
    LinkProbeResult result = m_board->Item(index).result;
    int row = RowOf(index);
    if (row < 0)
        return;
    std::wstring text;
    if (result.code == 30053) {
        text = WideString(GetFixedText(20674)).GetText();
        if (m_mode == kLinksOfBatch)
            ListView_SetItemState(m_list, row, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    } else if (result.code != 30016) {
        text = WideString(GetFixedText(20676)).GetText();
    }
    records[index].typeName = text;
    LVITEMW cell = {};
    cell.iSubItem = 1;
    cell.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(m_list, LVM_SETITEMTEXTW, row, (LPARAM)&cell);
}

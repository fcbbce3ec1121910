// grabber/engine/GrSaveName.cpp
// The save name of an item's download: the transfer engine's default name, placed by the project's
// save mode, made unique, and entered into the project's name registry.
#include "grabber/engine/Gr.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "grabber/engine/GrItem.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/UrlToolkit.h"
#include <cwchar>
#include <string>

long Gr::SSNFItm(GrItem& item, SessionManager* download, long itemIndex, WideString& path, const WideString& oldPath,
                 bool testOnly)
{
    try {
        if (!download)
            return 0;
        if (download->GetDefaultlocalName(categories, path, 1) != 0)
            return 0;
        if (download->url.localFileNameW.IsEmpty())
            download->FixExtensionByContentType(categories, item.contentType, path);
        const std::wstring whole = path.GetText();
        const size_t slash = whole.rfind(L'\\');
        const std::wstring nameAndExt = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
        const WideString extension = ExtensionOfName(nameAndExt.c_str());
        const WideString fileName(nameAndExt.substr(0, nameAndExt.size() - extension.GetLength()).c_str());
        if (settings.saveMode == 1 || settings.saveMode == 2) {
            WideString placed;
            if (!PlaceSaveName(item, fileName, extension, placed))
                return 0;
            path = placed;
            if (settings.saveMode == 1)
                download->SetCategory(static_cast<DWORD>(settings.category));
        }
        if (item.originalName.IsEmpty()) {
            const std::wstring placed = path.GetText();
            const size_t cut = placed.rfind(L'\\');
            item.originalName = (cut == std::wstring::npos ? placed : placed.substr(cut + 1)).c_str();
        }
        const long other = MakeUniqueName(download->id, itemIndex, path, testOnly);
        if (testOnly)
            return other;
        download->url.set_localFileNameW(path.GetText());
        if (_wcsicmp(path.GetText(), oldPath.GetText()) != 0) {
            item.savePath = path;
            itemStore.WriteItem(itemIndex, item);
            itemStore.SetLocalPathIndex(path.GetText(), itemIndex, true);
        }
        itemStore.AddLocalNameIndex(path.GetText(), itemIndex);
        return other;
    } catch (...) {
        GrLogUnk("SSNFItm");
        return 0;
    }
}

void Gr::UpdateSaveName(long index)
{
    try {
        GrItem item;
        if (!itemStore.ReadItem(index, item, false) || item.downloadState == kItemDownloaded)
            return;
        // Items still waiting to be explored are named again when they are fetched.
        const BYTE state = item.exploreState;
        const bool unique = state != kExploreWaiting && state != kExploreRetryWaiting && state != kExploreFailed;
        std::wstring source = item.originalName.GetText();
        if (source.empty()) {
            source = item.savePath.GetText();
            const size_t slash = source.rfind(L'\\');
            if (slash != std::wstring::npos)
                source = source.substr(slash + 1);
        }
        const WideString extension = ExtensionOfName(source.c_str());
        const WideString fileName(source.substr(0, source.size() - extension.GetLength()).c_str());
        WideString path;
        long categoryId = item.categoryId;
        if (settings.saveMode == 1 || settings.saveMode == 2) {
            if (!PlaceSaveName(item, fileName, extension, path))
                return;
            if (settings.saveMode == 1)
                categoryId = settings.category;
        } else {
            WideString folder;
            int found = 0;
            std::string ext;
            WideToAnsiOrUtf8(extension.GetLength() > 0 ? extension.GetText() + 1 : L"", ext);
            if (!categories || !categories->FindByExtension(ext.c_str(), folder, found)) {
                GetDefaultDownloadFolder(folder);
                found = 0;
            }
            WideString name(source.c_str());
            SanitizeLocalFileName(name);
            if (name.IsEmpty() || FitNameInFolder(folder, name, path) != 0)
                return;
            categoryId = found;
        }
        if (unique)
            MakeUniqueName(item.downloadId, index, path, false);
        const bool renamed = _wcsicmp(path.GetText(), item.savePath.GetText()) != 0;
        const bool recategorised = categoryId != item.categoryId;
        if (!renamed && !recategorised)
            return;
        item.savePath = path;
        item.categoryId = categoryId;
        itemStore.WriteItem(index, item);
        itemStore.SetLocalPathIndex(path.GetText(), index, true);
        itemStore.AddLocalNameIndex(path.GetText(), index);
        if (!DownloadsArrayPtr || item.downloadId <= 0)
            return;
        for (int i = 0; i < DownloadsArrayPtr->GetSize(); ++i) {
            SessionManager* download = DownloadsArrayPtr->GetAt(i).download;
            if (!download || download->id != item.downloadId)
                continue;
            if (renamed)
                download->url.set_localFileNameW(path.GetText());
            else
                download->SetCategory(static_cast<DWORD>(categoryId));
        }
    } catch (...) {
        GrLogUnk("UpdateSaveName");
    }
}

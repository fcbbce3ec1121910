// grabber/engine/GrSaveName.cpp
// The save name of an item's download: the transfer engine's default name, placed by the project's
// save mode, made unique, and entered into the project's name registry.
#include "grabber/engine/Gr.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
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

// foundation/LanguageManager.cpp
#include "foundation/LanguageManager.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/TextHelpers.h"
#include <cstdlib>

namespace {

#ifdef ORX_TEST_SEAMS
LANGID (WINAPI* g_getUserDefaultLangId)() = GetUserDefaultLangID;
#endif

// LANGIDs are 16 bits, so this never names a stored language.
const DWORD kNoValue = 0xFFFFFFFF;

LanguageChooser* g_languageChooser = NULL;

LANGID UserLanguage()
{
#ifdef ORX_TEST_SEAMS
    return MapUserLanguageId(g_getUserDefaultLangId());
#else
    return MapUserLanguageId(GetUserDefaultLangID());
#endif
}

} // namespace

LanguageChooser* SetLanguageChooser(LanguageChooser* chooser)
{
    LanguageChooser* previous = g_languageChooser;
    g_languageChooser = chooser;
    return previous;
}

#ifdef ORX_TEST_SEAMS
void SetUserLanguageFunctionForTests(LANGID (WINAPI* getUserDefaultLangId)())
{
    g_getUserDefaultLangId = getUserDefaultLangId ? getUserDefaultLangId : GetUserDefaultLangID;
}
#endif

LANGID MapUserLanguageId(LANGID langId)
{
    switch (langId) {
    case 0x0403:
    case 0x0416:
    case 0x0C1A:
        return langId;
    case 0x0804:
    case 0x1004:
        return 0x0804;
    default:
        return PRIMARYLANGID(langId);
    }
}

LanguageManager::LanguageManager()
    : lastLanguagesCommand(0),
      languagesSubmenu(NULL),
      selectedLanguage(0),
      languageFileInUse(FALSE)
{
    controlTable.SetSize(0, 100);
    popupTable.SetSize(0, 5);
    tooltipTable.SetSize(0, 5);
    languageList.SetSize(0, 5);
    EnumLanguageFiles();
}

LanguageManager::~LanguageManager()
{
}

bool LanguageManager::GetProgramDriveAndFolder(CString& drive, CString& folder)
{
    drive.Empty();
    folder.Empty();
    char path[MAX_PATH];
    if (!g_programFolder.IsEmpty()) {
        if (g_programFolder.GetLength() >= static_cast<int>(sizeof(path)))
            return false;
        lstrcpynA(path, g_programFolder, sizeof(path));
    } else {
        DWORD n = GetModuleFileNameA(NULL, path, sizeof(path));
        if (n == 0 || n >= sizeof(path))
            return false;
    }
    char driveBuf[_MAX_DRIVE];
    char folderBuf[_MAX_DIR];
    _splitpath(path, driveBuf, folderBuf, NULL, NULL);
    // A relative folder would be completed by the current directory.
    if (!IsFullPath(path))
        return false;
    drive = driveBuf;
    folder = folderBuf;
    return true;
}

void LanguageManager::Init()
{
    OpenGlobalOrxRegKey();
    BuildWebLinks();
    DWORD stored = ReadSettingDword("LanguageID", kNoValue);
    if (stored != kNoValue) {
        SelectLanguage(static_cast<LANGID>(stored), FALSE);
        return;
    }
    SelectLanguage(UserLanguage(), FALSE);
    if (selectedLanguage != kEnglish && languageFileInUse && g_languageChooser &&
        ReadSettingDword("LIDwa", kNoValue) == kNoValue) {
        g_languageChooser->ChooseLanguage(*this, NULL);
        WriteSettingDword("LIDwa", 1);
    }
}

void LanguageManager::SelectLanguage(LANGID langId, BOOL store)
{
    languageFileInUse = FALSE;
    selectedLanguage = langId;
    SetEnglishTexts();
    if (langId != kEnglish) {
        for (INT_PTR i = 0; i < languageList.GetSize(); ++i) {
            const LanguageRow& row = languageList[i];
            if (row.langId != langId)
                continue;
            languageFileInUse = TRUE;
            languageFile = row.filePath;
            tipsFile = row.tipsFile;
            helpFile = row.helpFile;
            tutorialFile = row.tutorialFile;
            grabberHelpFile = row.grabberHelpFile;
            schedulerHelpFile = row.schedulerHelpFile;
            break;
        }
    }
    if (store)
        WriteSettingDword("LanguageID", langId);
    else if (!languageFileInUse)
        selectedLanguage = kEnglish;
    LoadLanguageFile();
}

void LanguageManager::SetEnglishTexts()
{
    ResetFixedTextsToEnglish();
    WriteMenuExtTexts();
}

BOOL LanguageManager::ApplyFixedText(int kind, int id, const char* text)
{
    bool enterTable = ApplyFixedTextLine(kind, id, text);
    if (id == 20444)
        RebuildSupportMailLink();
    return enterTable ? TRUE : FALSE;
}

int LanguageManager::GetLanguageMenuIndex(LANGID langId) const
{
    for (INT_PTR i = 0; i < languageList.GetSize(); ++i) {
        if (languageList[i].langId == langId)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

LANGID LanguageManager::GetLanguageIdOfMenuIndex(int index) const
{
    if (index < 1 || index > languageList.GetSize())
        return kEnglish;
    return static_cast<LANGID>(languageList[index - 1].langId);
}

LANGID LanguageManager::GetMissingUserLanguage() const
{
    LANGID user = UserLanguage();
    if (user == kEnglish || GetLanguageMenuIndex(user) != 0)
        return 0;
    return user;
}

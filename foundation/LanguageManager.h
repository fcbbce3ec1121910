// foundation/LanguageManager.h
#pragma once
#include <windows.h>
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

class CMenu;
class CWnd;

// A text of a language file kept for dialogs, menus or tooltips, by control, command or dialog id.
struct LangTableEntry {
    CString text;
    int id;
};

// One installed language file, from its header.  The five help paths are empty when the file
// names none.
struct LanguageRow {
    CString filePath;
    CString displayName;
    DWORD langId;
    CString tipsFile;
    CString helpFile;
    CString tutorialFile;
    CString grabberHelpFile;
    CString schedulerHelpFile;
};

// The language files in the program's "Languages" folder, the language in use and its texts for
// dialogs, menus and tooltips.  One global object; user-interface thread only.
class LanguageManager {
public:
    static constexpr LANGID kEnglish = 9;
    static constexpr UINT kEnglishMenuCommand = 32841;  // language n of the list has 32841 + n
    // The main window's range of language commands ends here; languages beyond it get no item.
    static constexpr UINT kLastLanguageMenuCommand = 32990;

    LanguageManager();
    virtual ~LanguageManager();
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    void Init();
    void SelectLanguage(LANGID langId, BOOL store);
    void EnumLanguageFiles();
    // path: full path of a ".lng" file; drive and folder: those of the program file.
    void AddLanguageFile(const char* path, const char* drive, const char* folder);
    void LoadLanguageFile();
    void WriteMenuExtTexts();

    int GetLanguageMenuIndex(LANGID langId) const;
    LANGID GetLanguageIdOfMenuIndex(int index) const;
    void BuildLanguagesMenu(CMenu* menu);
    void AppendLanguageMenuItems(CMenu* menu, LANGID langId);
    LANGID GetMissingUserLanguage() const;

    // Fixed texts back to English (but 20442 and 20443) and the English context-menu texts.
    void SetEnglishTexts();
    // One unescaped language file line; the result says whether it also enters the table of its
    // kind (FixedTextLineKind).
    BOOL ApplyFixedText(int kind, int id, const char* text);

    void BuildWebLinks();

    void LocalizeDialog(CWnd* dialog, UINT dialogId);
    void LocalizeChildWindows(HWND window);
    void LocalizeMenu(CMenu* menu);
    // Points into the table: valid until the next language file is read.
    const char* GetTooltipText(int id) const;
    CString GetControlText(int id) const;
    int LookupControlText(int id, CString& text) const;

    // The six paths below keep the values of the last language that had a file; they mean
    // something only while languageFileInUse is set.
    CString tipsFile;
    CString helpFile;
    CString tutorialFile;
    CString grabberHelpFile;
    CString schedulerHelpFile;
    CString languageFile;
    int lastLanguagesCommand;    // number of language items appended to the languages submenu
    CMenu* languagesSubmenu;     // found by BuildLanguagesMenu; valid for the run
    LANGID selectedLanguage;     // 9 for English
    BOOL languageFileInUse;      // every dialog tests it before localising itself
    CArray<LangTableEntry> controlTable;  // dialog captions, control texts, menu commands
    CArray<LangTableEntry> popupTable;    // popup titles by the command id of their first item
    CArray<LangTableEntry> tooltipTable;
    CArray<LanguageRow> languageList;

private:
    // False when the program's folder is not known as a full path: nothing is then read from the
    // current directory in its place.
    static bool GetProgramDriveAndFolder(CString& drive, CString& folder);
    void RebuildSupportMailLink();
    void RebuildTellFriendLink();
};

// The one-time language choice of the start-up.  The dialog belongs to the options subsystem
// (CLanguageDlgChooser of options/CLanguageDlg.h), which the application installs before it calls
// LanguageManager::Init; the foundation knows only this interface.
class LanguageChooser {
public:
    virtual ~LanguageChooser() {}
    // Modal, without owner at start-up; selects and stores the chosen language itself.
    virtual INT_PTR ChooseLanguage(LanguageManager& manager, HWND parent) = 0;
};

// Returns the chooser it replaced.  Without one, Init asks nothing and leaves "LIDwa" unset, so the
// question comes at a later start.
LanguageChooser* SetLanguageChooser(LanguageChooser* chooser);

// The one language manager (its constructor lists the language files).
extern LanguageManager g_languageManager;

// The maker's links, built by LanguageManager::BuildWebLinks at start-up.
extern CString g_supportMailLink;   // "mailto:" and the support address, with "?body=" once a file set 20444
extern CString g_homePageLink;      // with "?v=605b8" and the distributor suffix
extern CString g_welcomePageLink;
extern CString g_welcome2PageLink;
extern CString g_tellFriendLink;    // "mailto:?subject=...&body=..." and the home page address

// The LANGID that language files use for a user language.
LANGID MapUserLanguageId(LANGID langId);

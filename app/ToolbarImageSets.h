// app/ToolbarImageSets.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

// One image set of the Toolbar folder: its name and the full paths of its four strips (wide: the
// program folder may lie outside the ANSI code page).
struct ToolbarImageSet {
    CString name;
    WideString large;
    WideString largeHot;
    WideString small;
    WideString smallHot;
};

enum ToolbarCommand {
    ID_TOOLBAR_CLASSIC = 33510,  // 33510 + k: the k-th set
    ID_TOOLBAR_LAST_SET = 33759,
    ID_SMALL_BUTTONS = 34010,
    ID_LARGE_BUTTONS = 34011,
    ID_LOOK_FOR_NEW_TOOLBARS = 34012,
};

// The toolbar's image sets (Toolbar\*.tbi of the program folder), the chosen set and button size.
class ToolbarImageSets {
public:
    // Reads ToolbarStyle and LargeButtons and scans the folder; programFolder ends with a
    // backslash, null: the folder of the program file.
    explicit ToolbarImageSets(const wchar_t* programFolder = nullptr);
    ~ToolbarImageSets();
    ToolbarImageSets(const ToolbarImageSets&) = delete;
    ToolbarImageSets& operator=(const ToolbarImageSets&) = delete;

    void Scan();
    void Save();
    void AddToMenu(HMENU menu);
    // One .tbi file: true with the set when its version, five keys and four strips are right.
    static bool ReadSetFile(const wchar_t* toolbarFolder, const wchar_t* fileName, ToolbarImageSet& set);

    CArray<ToolbarImageSet> sets;
    CString styleName;
    HMENU setsMenu;
    int selected;  // 0 the built-in images, k the k-th set
    int largeButtons;
    WideString folder;  // the program folder
};

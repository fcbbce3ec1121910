// tests/options/SpecialKeysSettingsTest.cpp
#include "options/SpecialKeysSettings.h"
#include "options/CSpecialKeysDlg.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kKey[] = "Software\\OrvexData\\SpecialKeys";

struct Values {
    DWORD useKeyToForce, useKeyToPrevent, altP, shiftP, ctrlP, altF, ctrlF, shiftF, insF, checkMouse, skipHtml;
};
const Values kDefaults = {0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1};
const char* const kNames[] = {"UseKeyToForce", "UseKeyToPrevent", "AltP",   "ShiftP",     "CtrlP",   "AltF",
                              "CtrlF",         "ShiftF",          "InsF",   "CheckMouse", "SkipHtml"};

Values Of(const SpecialKeysSettings& s)
{
    return {(DWORD)s.useKeyToForce, (DWORD)s.useKeyToPrevent, (DWORD)s.altP,       (DWORD)s.shiftP,
            (DWORD)s.ctrlP,         (DWORD)s.altF,            (DWORD)s.ctrlF,      (DWORD)s.shiftF,
            (DWORD)s.insF,          (DWORD)s.checkMouse,      (DWORD)s.skipHtml};
}

std::vector<DWORD> AsList(const Values& v)
{
    return {v.useKeyToForce, v.useKeyToPrevent, v.altP, v.shiftP, v.ctrlP, v.altF,
            v.ctrlF,         v.shiftF,          v.insF, v.checkMouse, v.skipHtml};
}

// The eleven stored values, each a REG_DWORD of 4 bytes; -1 for one missing or of another form.
std::vector<DWORD> Stored()
{
    std::vector<DWORD> out;
    for (const char* name : kNames) {
        DWORD type = 0;
        std::string data;
        bool ok = orxtest::RawReadValue(HKEY_CURRENT_USER, kKey, name, &type, &data) && type == REG_DWORD &&
                  data.size() == 4;
        out.push_back(ok ? *reinterpret_cast<const DWORD*>(data.data()) : 0xFFFFFFFF);
    }
    return out;
}

class SpecialKeysSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
    }
};

// One set may not be contained in the other while both are in use.
TEST(SpecialKeysChoiceTest, OneKeySetMayNotContainTheOther)
{
    const int A = SpecialKeysSettings::kAlt, S = SpecialKeysSettings::kShift, C = SpecialKeysSettings::kCtrl,
              I = SpecialKeysSettings::kIns;
    const struct {
        const char* why;
        bool forceOn, preventOn;
        int prevent, force;
        bool allowed;
    } cases[] = {
        {"prevent Alt, force Alt+Ctrl", true, true, A, A | C, false},
        {"prevent Alt+Shift, force Ctrl+Ins", true, true, A | S, C | I, true},
        {"prevent Alt+Ctrl, force Alt", true, true, A | C, A, false},
        {"the same set", true, true, A, A, false},
        {"no prevent key", true, true, 0, C, false},
        {"no force key", true, true, A, 0, false},
        {"overlapping, neither contains the other", true, true, A | S, S | C, true},
        {"force off", false, true, A, A | C, true},
        {"prevent off", true, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.allowed, SpecialKeysSettings::IsChoiceAllowed(c.forceOn, c.preventOn, c.prevent, c.force));
    }
}

// A profile of an older version has only the two switches: the subkey is made with them and the
// defaults.
TEST_F(SpecialKeysSettingsTest, AnOldProfileGetsTheSubkeyFromItsTwoSwitches)
{
    const struct {
        const char* why;
        int useAltKey, useControlKey;  // -1: missing
        DWORD prevent, force;
    } cases[] = {
        {"only bUseControlKey", -1, 1, 1, 1},
        {"only bUseAltKey off", 0, -1, 0, 0},
        {"neither", -1, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.useAltKey >= 0)
            orxtest::SetDwordValue("Software\\OrvexData", "bUseAltKey", c.useAltKey);
        if (c.useControlKey >= 0)
            orxtest::SetDwordValue("Software\\OrvexData", "bUseControlKey", c.useControlKey);
        SpecialKeysSettings settings;
        Values expected = kDefaults;
        expected.useKeyToPrevent = c.prevent;
        expected.useKeyToForce = c.force;
        EXPECT_EQ(AsList(expected), AsList(Of(settings)));
        EXPECT_EQ(AsList(expected), Stored());
    }
}

// Stored values are read as far as four bytes go; a missing one keeps its default.
TEST_F(SpecialKeysSettingsTest, StoredValuesOfAnyFormAreReadAsFarAsFourBytesGo)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    const BYTE two[] = {1, 0};
    const BYTE six[] = {0, 0, 0, 0, 9, 9};
    DWORD one = 1;
    RegSetValueExA(key, "AltF", 0, REG_BINARY, two, sizeof(two));
    RegSetValueExA(key, "SkipHtml", 0, REG_BINARY, six, sizeof(six));
    RegSetValueExA(key, "UseKeyToForce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegCloseKey(key);
    SpecialKeysSettings settings;
    Values expected = kDefaults;
    expected.altF = 1;
    expected.skipHtml = 0;
    expected.useKeyToForce = 1;
    EXPECT_EQ(AsList(expected), AsList(Of(settings)));
}

// The dialog: OK stores the boxes, a contained set is refused with its message and the dialog
// stays, Cancel changes nothing.
TEST_F(SpecialKeysSettingsTest, TheDialogStoresOnlyAnAllowedChoice)
{
    SpecialKeysSettings settings;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler answer([&](HWND, const char* text, const char* caption, UINT flags) {
        boxes.push_back(std::string(caption) + ": " + text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), flags & MB_ICONMASK);
        return IDOK;
    });
    auto click = [](HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    bool forceBoxesWereOff = false, forceBoxesCameOn = false;
    INT_PTR result = orxtest::RunModalDialog(
        [&] { return CSpecialKeysDlg(&settings).DoModal(); },
        [&](HWND dialog) {
            forceBoxesWereOff = !IsWindowEnabled(GetDlgItem(dialog, IDC_SK_FORCE_CTRL)) &&
                                !IsWindowEnabled(GetDlgItem(dialog, IDC_SK_SKIP_HTML));
            click(dialog, IDC_SK_FORCE_ON);  // force on: Ins (prevent Alt is not contained)
            forceBoxesCameOn = IsWindowEnabled(GetDlgItem(dialog, IDC_SK_FORCE_CTRL)) != FALSE;
            click(dialog, IDC_SK_FORCE_ALT);  // force Alt+Ins contains prevent Alt: refused
            click(dialog, IDOK);
            EXPECT_TRUE(IsWindowVisible(dialog));
            click(dialog, IDC_SK_FORCE_ALT);
            click(dialog, IDC_SK_FORCE_CTRL);  // force Ctrl+Ins
            click(dialog, IDC_SK_SKIP_HTML);
            click(dialog, IDOK);
        });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(forceBoxesWereOff);
    EXPECT_TRUE(forceBoxesCameOn);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(std::string("Orvex: ") + GetFixedText(20519), boxes[0]);
    Values expected = kDefaults;
    expected.useKeyToForce = 1;
    expected.ctrlF = 1;
    expected.skipHtml = 0;
    EXPECT_EQ(AsList(expected), AsList(Of(settings)));
    EXPECT_EQ(AsList(expected), Stored());

    result = orxtest::RunModalDialog([&] { return CSpecialKeysDlg(&settings).DoModal(); },
                                     [&](HWND dialog) {
                                         EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_SK_FORCE_CTRL));
                                         EXPECT_EQ(GetFixedText(20924), orxtest::ControlText(dialog, IDC_SK_NOTE));
                                         click(dialog, IDC_SK_PREVENT_ON);
                                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SK_PREVENT_ALT)));
                                         click(dialog, IDCANCEL);
                                     });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(AsList(expected), AsList(Of(settings)));
    EXPECT_EQ(AsList(expected), Stored());
}

} // namespace

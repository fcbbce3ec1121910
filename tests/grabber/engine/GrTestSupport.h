// tests/grabber/engine/GrTestSupport.h
#pragma once
// An engine of its own per test: a scratch registry (the settings' defaults and the project ids),
// a scratch per-user data folder, English texts, and message boxes recorded instead of shown.
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace grtest {

class GrFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        // The grabber's temporary folders go below the scratch folder.
        orxtest::SetStringValue("Software\\OrvexData", "TempPath", folder.Path().c_str());
        m_savedData = g_userDataFolder;
        g_userDataFolder = (folder.Path() + "data\\").c_str();
        CreateDirectoryA(g_userDataFolder, NULL);
        GetGrabberProjectCatalog() = GrabberProjectCatalog();
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
            boxes.push_back(std::string(caption) + "|" + text);
            return IDOK;
        }));
        gr.reset(new Gr);
    }
    void TearDown() override
    {
        gr.reset();
        m_boxes.reset();
        GetGrabberProjectCatalog() = GrabberProjectCatalog();
        g_userDataFolder = m_savedData;
        CloseGlobalOrxRegKeyForTests();
    }
    // Opens an empty item store in the scratch folder.
    void OpenStore(const std::string& tag = "")
    {
        const std::string base = folder.File((tag + "grprdb").c_str());
        ASSERT_EQ(0u, gr->itemStore.Open(std::wstring(base.begin(), base.end()).c_str(), false));
        gr->itemStore.Reset();
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"gr"};
    std::vector<std::string> boxes;
    std::unique_ptr<Gr> gr;

private:
    CString m_savedData;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
};

} // namespace grtest

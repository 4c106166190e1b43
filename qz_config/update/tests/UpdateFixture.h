#pragma once
// A temporary program folder for the update's tests: AppFolder points into it, the texts come
// from the staged program, message boxes are scripted and loader starts go to a recording fake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeProcess.h"
#include "TextFixture.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/Texts.h"

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppFolder(folder_.Path());
        LanguageIndex = 0;
        UseStagedTexts();
        previousLauncher_ = qzplatform::SetProcessLauncher(&fake);
    }
    void TearDown() override
    {
        qzplatform::SetProcessLauncher(previousLauncher_);
        SetAppFolder("/nonexistent/");
        LanguageIndex = 0;
        BuildTextFolder();
    }
    // The language texts of the staged program, in the current language.
    static void UseStagedTexts()
    {
        const char* app = std::getenv("QZ_APP_DIR");
        ASSERT_TRUE(app);
        TextFolder = std::string(app) + "/" + std::string(LanguageFolders[size_t(LanguageIndex)]);
    }
    void Write(const std::string& relative, const std::string& bytes) { WriteBytes(folder_.Path() + relative, bytes); }
    std::string Text(const std::string& u8) const { return u8; }

    TempFolder folder_;
    qzplatform::FakeLauncher fake;
    ScriptedPrompts prompts;

private:
    qzplatform::ProcessLauncher* previousLauncher_ = nullptr;
};

#pragma once
// The settings dialog and its advanced options, created headless for one test, with a scanner
// list, the shipped English texts and scripted answers to every question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ConfigFixtures.h"
#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "main/MainState.h"
#include "scanner/ScannerState.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"
#include "transfer/LinkAccess.h"

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test_settings_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *qApp;
}

// The single-instance lock of tests that create the program's forms: in a folder of this test
// process, so that test processes running side by side do not refuse each other.
inline void UsePrivateInstanceLock()
{
    struct Folder {
        std::string path;
        Folder()
        {
            char name[] = "/tmp/qz_settings_lock_XXXXXX";
            if (char* made = ::mkdtemp(name)) path = made;
            if (!path.empty()) ::setenv("QZ_INSTANCE_LOCK_DIR", path.c_str(), 1);
        }
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
}

inline QString Disk(int16_t n, bool strip = false) { return QString::fromStdU16String(DiskText(n, strip)); }

class ProgramFixture : public ::testing::Test {
protected:
    static constexpr uint16_t kTypes = 10;  // standard scanner types in the list

    void SetUp() override
    {
        TestApp();
        ResetConfigGlobals();
        ResetMainState();
        UseStagedTexts();
        SetImageDefaults();
        SavedImage = CurrentImage;
        MessageQueue.Count = 0;
        TeachResultTarget = -1;
        LongOperationActive = 0;
        MainFlags = TMainFlags{};
        DeviceTypeByte = 0x20;
        EditFunctionNumber = -1;
        EditorStoredFlag = 0;
        ProgramDialogServices = TProgramDialogServices{};
        // Scanner list: ten standard types (type 3 a linear head), then the two user sets.
        ScannerNames.clear();
        for (int i = 0; i < kTypes; ++i) ScannerNames.push_back(u"TYPE_" + std::u16string(1, char16_t(u'0' + i)));
        ScannerNames.push_back(u"USER_0_NotDef");
        ScannerNames.push_back(u"USER_1_NotDef");
        ScannerTypeCount = kTypes;
        std::fill(std::begin(ScannerFlags), std::end(ScannerFlags), 0);
        ScannerFlags[3] = SCANNER_FLAG_LINEAR;
        AutoDetectText = "TYPE_0*";
        CurrentDataPath.SourceKind = SOURCE_FILE;
        CurrentDataPath.FilePath = "/tmp/x.CDX";
        advanced = std::make_unique<TDlg_AdvancedOptions>();
        program = std::make_unique<TDlg_Program>();
    }

    void TearDown() override
    {
        program.reset();
        advanced.reset();
        FamilyFlag10 = FamilyFlag40 = 0;
        ScannerNames.clear();
        ScannerTypeCount = 0;
        CurrentDataPath = TDatenPfad{};
    }

    // A full activation, as the showing of the dialog runs it.
    void Activate() { program->FormActivate(); }

    ScriptedPrompts prompts;
    std::unique_ptr<TDlg_AdvancedOptions> advanced;
    std::unique_ptr<TDlg_Program> program;
};

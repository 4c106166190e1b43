// The built fwldr32 run as a child process: command line, standard input from
// a pipe or closed, output and exit code.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fwldr {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::RunChild;
using test::TempDir;

// A private program folder: the loader and its library, so that a test can put
// a KONFIG.CFG beside them.
class Fwldr32Run : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(FWLDR32_PATH, app_.Path() + "fwldr32");
    fs::copy_file(FWLDRDLL_PATH, app_.Path() + fs::path(FWLDRDLL_PATH).filename().string());
  }
  ChildResult Run(const std::vector<std::string>& args, ChildOptions options = {}) {
    // No hardware of this machine takes part.
    options.extraEnv.push_back("QZ_DEVSIM=" + data_.Path() + "no-device");
    return RunChild(app_.Path() + "fwldr32", args, options);
  }
  TempDir app_;
  TempDir data_;
};

bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

TEST_F(Fwldr32Run, HelpEndsWithZero) {
  const ChildResult r = Run({"?"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(Has(r, "Firmloader fuer WIN95/98, WinNT (CANDongel, ISA-CAN (nicht NT), V24\n"));
  EXPECT_TRUE(Has(r, "[A..Z:]:    Kommando-Parameter-Einstellung\n"));
}

TEST_F(Fwldr32Run, KonfigCfgBesideTheProgramSelectsEnglish) {
  app_.Write("KONFIG.CFG", "L:E\n");
  const ChildResult r = Run({"?"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r, "Firmloader for Windows 2000/XP for V24, CAN, Ethernet and USB\n"));
  EXPECT_TRUE(Has(r, "[A..Z:]:    Parameter settings\n"));
}

TEST_F(Fwldr32Run, MissingScriptWithClosedInputDoesNotWaitForever) {
  const ChildResult r = Run({"H:E", "=", data_.Path() + "nothere"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r, "\nError application module! Configuration file not found!\nPlease press any key!\n")) << r.output;
}

TEST_F(Fwldr32Run, KeyFromAPipeEndsTheWait) {
  ChildOptions options;
  options.input = "k";
  const ChildResult r = Run({"H:D", "=", data_.Path() + "nothere"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r, "Fehler Anwendungs-Modul! Konfigurationsdatei nicht gefunden!\nBitte Taste druecken\n"));
}

TEST_F(Fwldr32Run, ScriptNameTypedAtThePrompt) {
  data_.Write("job.DAT", "; USB run without a device\n");
  ChildOptions options;
  options.input = data_.Path() + "job\n";
  const ChildResult r = Run({"H:E", "=", ")"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r, "Please enter the configuration-filename without extension ... "));
  EXPECT_TRUE(Has(r, "\nError USB! Device at USB not recognized! USB cable connected?\nPlease press any key!\n"))
      << r.output;
}

TEST_F(Fwldr32Run, OverLongArgumentIsRefused) {
  const ChildResult r = Run({"H:E", ")", "N:" + std::string(400, 'f')});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r, "Error application module! Wrong parameters!\n"));
}

}  // namespace
}  // namespace fwldr

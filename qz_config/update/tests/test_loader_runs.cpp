// Loader runs: the argument vector of every template, what is refused before anything starts,
// one run with its retry question on a recording fake, and the builders' run order.
#include <csignal>

#include "UpdateFixture.h"
#include "link/DeviceIdentity.h"
#include "texts/Conversions.h"
#include "update/FirmwareUpdate.h"
#include "update/LoaderRuns.h"

namespace {

using Args = std::vector<std::string>;

// Two records carry the checks: fake.starts() holds each attempted launch with its arguments and
// whether its input was closed, and prompts.shown holds the boxes in order. Child results and
// answers have to be queued before the call under test, because the run and its questions are over
// when it returns.
class LoaderRuns : public UpdateFixture {
protected:
    std::string A() const { return AppFolder; }
    // Every run's arguments as the fake saw them.
    std::vector<Args> Started() const
    {
        std::vector<Args> r;
        for (const auto& s : fake.starts()) r.push_back(s.args);
        return r;
    }
};

TEST_F(LoaderRuns, EveryTemplateBecomesItsArgumentVector)
{
    // AppFolder ends with a slash, so names are joined to it directly. The vectors are compared in
    // order: language, equals sign, script, then the options.
    const std::string a = A();
    struct Case {
        const char* name;
        LoaderCommand command;
        Args args;
    } cases[] = {
        {"T1",
         BootVersionRunCommand(),
         {"H:E", "=", a + "QZ9_FirmLoad/rd_bin", "N:" + a + "QZ9_FirmLoad/FldVersion.bin"}},
        {"T2",
         FlashConfigRunCommand("V:1 W:10"),
         {"H:E", "=", a + "QZ9_Clones/FlashConfig", "N:" + a + "QZ9_Clones/FlashConfig.bin", "V:1", "W:10"}},
        {"T2 one switch",
         FlashConfigRunCommand("V:0"),
         {"H:E", "=", a + "QZ9_Clones/FlashConfig", "N:" + a + "QZ9_Clones/FlashConfig.bin", "V:0"}},
        {"T3", IntHookRunCommand(), {"H:E", "=", a + "QZ9_FirmLoad/dl_hexr", "N:" + a + "QZ9_FirmLoad/IntHook"}},
        {"T4",
         CloneBootImageRunCommand("/data/my clone.clns"),
         {"H:E", "=", a + "QZ9_FirmLoad/dl_bmr", "J:18100", "W:8000", "N:/data/my clone.clns"}},
        {"T5",
         BootImageRunCommand("F618_106.bin"),
         {"H:E", "=", a + "QZ9_FirmLoad/dl_bmr", "N:" + a + "QZ9_FirmLoad/F618_106.bin"}},
        {"T6", JmpHookRunCommand(), {"H:E", "=", a + "QZ9_FirmLoad/dl_hexr", "N:" + a + "QZ9_FirmLoad/JmpHook"}},
        {"T7", PrgFldRunCommand(), {"H:E", "=", a + "QZ9_FirmLoad/dl_hexr", "N:" + a + "QZ9_FirmLoad/PrgFld"}},
        {"T8", FirmwareHexRunCommand("/x/F619_118.HEX"), {"H:E", "=", a + "QZ9_FSW/dl_hex", "N:/x/F619_118.HEX"}},
        {"T9",
         LogicSectionRunCommand(a + "QZ9_Logic/Logic_1.bin", 0x2C, 0x1F00),
         {"H:E", "=", a + "QZ9_Logic/dl_bmr", "F:40", "L:1000:5000", "J:2c", "W:1f00",
          "N:" + a + "QZ9_Logic/Logic_1.bin"}},
        {"T10", LogicProgramRunCommand(), {"H:E", "=", a + "QZ9_Logic/dl_hexr", "N:" + a + "QZ9_Logic/ispProg"}},
        {"T11",
         CloneFirmwareRunCommand("/c.clns"),
         {"H:E", "=", a + "QZ9_FSW/dl_hex", "J:20100", "W:FFFFFF", "N:/c.clns"}},
        {"T12",
         FlashConfigDownloadRunCommand(),
         {"H:E", "=", a + "QZ9_Clones/dl_config", "A:8", "E:11", "V:0", "L:8000:0000",
          "N:" + a + "QZ9_Clones/FlashConfig1.bin"}},
    };
    // T2 shows a switch string split at its blank, "V:1 W:10" becoming two arguments, while the
    // blank inside T4's clone path stays within one argument. T9 writes its numbers as lower-case
    // hex without a prefix: 0x2C gives J:2c and 0x1F00 gives W:1f00. Each command must also pass
    // the check, which accepts a null pointer when the caller does not want the offending
    // argument.
    for (const auto& c : cases) {
        EXPECT_EQ(c.command.program, a + "fwldr32") << c.name;
        EXPECT_EQ(c.command.args, c.args) << c.name;
        EXPECT_EQ(CheckLoaderCommand(c.command, nullptr), 0) << c.name;
    }
}

TEST_F(LoaderRuns, LanguageLetterFollowsTheLanguage)
{
    // The position of a letter is its LanguageIndex, so the order here is part of the rule: index
    // 0 gives H:E and index 2 gives H:J. The vectors of the template test are written for index 0.
    const char letters[] = "EDJIS";
    for (int i = 0; i < 5; ++i) {
        LanguageIndex = i;
        EXPECT_EQ(BootVersionRunCommand().args.front(), std::string("H:") + letters[i]);
    }
}

TEST_F(LoaderRuns, RefusedCommandsStartNothing)
{
    // Code 60 stands for an argument that is too long, 61 for a character or trailing blank that
    // is not accepted. In the fourth case the path alone is 1 + 251 + 4 = 256 characters, before
    // "N:" is put in front. The last entry only holds a place until the deep folder is set.
    struct Case {
        const char* name;
        LoaderCommand command;
        int code;
    } cases[] = {
        {"semicolon in the data path", FirmwareHexRunCommand("/fw/a;b.HEX"), 61},
        {"trailing blank", CloneBootImageRunCommand("/fw/clone.clns "), 61},
        {"line feed", FirmwareHexRunCommand("/fw/a\nb.HEX"), 61},
        {"argument of 256", FirmwareHexRunCommand("/" + std::string(251, 'f') + ".HEX"), 60},
        {"script with its extension over 255", BootImageRunCommand("x"), 0},
    };
    // A program folder so deep that the script argument with ".DAT" passes 255 characters.
    SetAppFolder("/" + std::string(240, 'p') + "/");
    // The command is built again because the folder goes into the arguments when the builder is
    // called. The folder now has 242 characters and QZ9_FirmLoad/dl_bmr adds 19, which makes 261,
    // or 265 with the extension. The other four commands were built earlier and keep the short
    // folder.
    cases[4].command = BootImageRunCommand("x");
    cases[4].code = 60;
    for (const auto& c : cases) {
        std::string offending;
        EXPECT_EQ(CheckLoaderCommand(c.command, &offending), c.code) << c.name;
        // Clearing per case makes the expected count of one box belong to this command alone.
        // Although retries are allowed, a refused command gives one error and no question, since
        // trying again could not change the outcome.
        prompts.Clear();
        EXPECT_FALSE(RunLoader(c.command, true)) << c.name;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
        // The box names the argument at fault.
        EXPECT_NE(prompts.LastText().find(offending.substr(0, 20)), std::string::npos) << c.name;
    }
    // The fake is not replaced inside the loop, so this one check covers all five cases.
    EXPECT_TRUE(fake.starts().empty());
}

TEST_F(LoaderRuns, ExitCodeZeroIsSuccessAndTheInputIsClosed)
{
    // No child result is queued, and the fake then behaves like a loader that ends with exit code
    // 0. The closed input matters for failing runs: a real loader waits for a key after an error,
    // and the end of its input ends that wait.
    EXPECT_TRUE(RunLoader(IntHookRunCommand(), true));
    ASSERT_EQ(fake.starts().size(), 1u);
    EXPECT_EQ(fake.starts()[0].program, AppFolder + "fwldr32");
    EXPECT_TRUE(fake.starts()[0].inputClosed);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(LoaderRuns, FailedAttemptsAndTheirQuestions)
{
    // A child entry gives the start error first, then the output, then the end status: {true, 1,
    // ...} is exit code 1 and {false, 0, SIGKILL, ...} is an end by signal 9. In the case with
    // three runs, exit 1 and Yes start the second run, exit 1 and Yes the third, and exit 2 with
    // No returns false.
    struct Case {
        const char* name;
        std::vector<qzplatform::FakeChildScript> children;
        bool allowRetry;
        std::vector<MsgResult> answers;
        bool result;
        size_t starts;
        std::vector<std::string> texts;  // of the boxes shown, in order
    } cases[] = {
        {"no retry: exit 1 shows nothing", {{0, "", {true, 1, 0, 0}}}, false, {}, false, 1, {}},
        {"Yes twice, then No: three runs",
         {{0, "", {true, 1, 0, 0}}, {0, "", {true, 1, 0, 0}}, {0, "", {true, 2, 0, 0}}},
         true,
         {MsgResult::Yes, MsgResult::Yes, MsgResult::No},
         false,
         3,
         {"error 1", "error 1", "error 2"}},
        {"a retry that succeeds", {{0, "", {true, 1, 0, 0}}, {}}, true, {MsgResult::Yes}, true, 2, {"error 1"}},
        {"killed by a signal: no exit code",
         {{0, "", {false, 0, SIGKILL, 0}}},
         true,
         {MsgResult::No},
         false,
         1,
         {"(9)"}},
        {"cannot start: one error, no question",
         {{ENOENT, "", {}}},
         true,
         {},
         false,
         1,
         {"The firmware loader cannot be started."}},
    };
    for (const auto& c : cases) {
        // A new launcher drops the recorded starts and any results the previous case left queued.
        fake = qzplatform::FakeLauncher();
        for (const auto& child : c.children) fake.Add(child);
        prompts.Clear();
        for (MsgResult r : c.answers) prompts.Answer(r);
        EXPECT_EQ(RunLoader(JmpHookRunCommand(), c.allowRetry), c.result) << c.name;
        // A failed launch is counted as a start too, which is why the ENOENT case expects one.
        EXPECT_EQ(fake.starts().size(), c.starts) << c.name;
        ASSERT_EQ(prompts.shown.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_NE(Utf16ToUtf8(prompts.shown[i].text).find(c.texts[i]), std::string::npos)
                << c.name << ": " << Utf16ToUtf8(prompts.shown[i].text);
            // The start error offers no retry, so it is left out of the check for Yes and No
            // buttons.
            if (c.texts[i] != "The firmware loader cannot be started.") {
                EXPECT_EQ(prompts.shown[i].buttons, MsgButtons::YesNo) << c.name;
            }
        }
        // A retry must repeat the command unchanged, so each start is compared with the first.
        for (const auto& s : fake.starts()) EXPECT_EQ(s.args, fake.starts()[0].args) << c.name;
    }
}

TEST_F(LoaderRuns, BuildersStopAtTheFirstFailedRun)
{
    // The calls are wrapped in lambdas so that they run only after the fake has been renewed for
    // their case.
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::vector<qzplatform::FakeChildScript> children;
        std::vector<std::string> scripts;  // script argument of each run made
        bool result;
    } cases[] = {
        {"boot loader, all four",
         [] { return DownloadBootLoader("F618_106.bin", false); },
         {},
         {"dl_hexr", "dl_bmr", "dl_hexr", "dl_hexr"},
         true},
        {"boot loader, IntHook fails",
         [] { return DownloadBootLoader("F618_106.bin", false); },
         {{0, "", {true, 1, 0, 0}}},
         {"dl_hexr"},
         false},
        {"logic, both",
         [] { return DownloadLogic(AppFolder + "QZ9_Logic/Logic_1.bin", 8, 16); },
         {},
         {"dl_bmr", "dl_hexr"},
         true},
        {"logic, section fails: no question, no ispProg",
         [] { return DownloadLogic(AppFolder + "QZ9_Logic/Logic_1.bin", 8, 16); },
         {{0, "", {true, 1, 0, 0}}},
         {"dl_bmr"},
         false},
    };
    for (const auto& c : cases) {
        fake = qzplatform::FakeLauncher();
        for (const auto& child : c.children) fake.Add(child);
        prompts.Clear();
        // One No is queued in case a failed run asks whether to try again. Without it the boot
        // loader case would depend on the default answer of the prompts.
        prompts.Answer(MsgResult::No);
        EXPECT_EQ(c.run(), c.result) << c.name;
        ASSERT_EQ(fake.starts().size(), c.scripts.size()) << c.name;
        for (size_t i = 0; i < c.scripts.size(); ++i) {
            // Argument 2 is the script path, after the language and the equals sign. The part
            // behind the last slash is compared, so .../QZ9_FirmLoad/dl_bmr gives dl_bmr.
            const std::string& script = fake.starts()[i].args[2];
            EXPECT_EQ(script.substr(script.rfind('/') + 1), c.scripts[i]) << c.name;
        }
    }
    // The boot image of a file is the file in QZ9_FirmLoad; of a clone, the clone's bytes.
    fake = qzplatform::FakeLauncher();
    // The boot image is the second run, after IntHook, hence index 1 and the guard on the number
    // of starts before it.
    DownloadBootLoader("/c/x.clns", true);
    ASSERT_GE(fake.starts().size(), 2u);
    EXPECT_EQ(fake.starts()[1].args, CloneBootImageRunCommand("/c/x.clns").args);
}

TEST_F(LoaderRuns, BootVersionFile)
{
    // The fields sit at fixed places: one digit at 0, two digits at 2 and two at 5. The separators
    // are not compared, so 1-05-00 is accepted. Seven characters are needed, so 1.05.0 fails, and
    // whatever follows them is ignored: 2.13.47xyz gives 2, 13 and 47.
    struct Case {
        std::string bytes;
        bool ok;
        int major, minor, patch;
    } cases[] = {
        {"1.05.00", true, 1, 5, 0}, {"2.13.47xyz", true, 2, 13, 47}, {"1-05-00", true, 1, 5, 0},
        {"1.05.0", false, 0, 0, 0}, {"1.0a.00", false, 0, 0, 0},     {"x.05.00", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The function runs the loader itself before reading. The fake writes no file, so the
        // bytes are put in place beforehand.
        Write("QZ9_FirmLoad/FldVersion.bin", c.bytes);
        DeviceVersionRecord r;
        r.build = 77;
        EXPECT_EQ(ReadBootVersionFile(r), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(r.major, c.major);
            EXPECT_EQ(r.minor, c.minor);
            EXPECT_EQ(r.patch, c.patch);
            EXPECT_EQ(r.build, 77);  // left as it was
        }
    }
    // A failed rd_bin run reads no file.
    fake.Add({0, "", {true, 1, 0, 0}});
    prompts.Answer(MsgResult::No);
    // The file is valid on purpose: a false result can then only come from the failed run, not
    // from the content.
    Write("QZ9_FirmLoad/FldVersion.bin", "1.05.00");
    DeviceVersionRecord r;
    EXPECT_FALSE(ReadBootVersionFile(r));
    EXPECT_EQ(r.major, 0);
}

TEST_F(LoaderRuns, FirmwareFileRun)
{
    // Closed without a choice: cancelled, nothing runs.
    bool cancelled = false;
    // True together with cancelled means that nothing went wrong and nothing was loaded. A caller
    // must look at both values, because the return value alone does not tell a cancelled dialog
    // from a finished download.
    EXPECT_TRUE(DownloadFirmwareHex(cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(fake.starts().empty());
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts.fileDialogs[0].folder, AppFolder + "QZ9_FSW");
    // The filter finds the extension in either case.
    EXPECT_NE(prompts.fileDialogs[0].filter.find(u"*.hex"), std::u16string::npos);
    EXPECT_NE(prompts.fileDialogs[0].filter.find(u"*.HEX"), std::u16string::npos);

    // Chosen and confirmed (a device not yet identified takes any name); a run without an exit
    // code names its own text, and every failed run asks again.
    prompts.Clear();
    prompts.AnswerFile(AppFolder + "QZ9_FSW/F619_118.HEX");
    prompts.Answer(MsgResult::Yes);  // load it?
    prompts.Answer(MsgResult::No);   // try again?
    fake.Add({0, "", {false, 0, SIGSEGV, 0}});
    // The flag still holds true from the call above, so this also checks that the function resets
    // it.
    EXPECT_FALSE(DownloadFirmwareHex(cancelled));
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesCancel);
    EXPECT_NE(prompts.LastText().find("no exit code (11)"), std::string::npos) << prompts.LastText();
    ASSERT_EQ(fake.starts().size(), 1u);
    EXPECT_EQ(fake.starts()[0].args.back(), "N:" + AppFolder + "QZ9_FSW/F619_118.HEX");

    // Not confirmed: cancelled, nothing runs.
    prompts.Clear();
    prompts.AnswerFile(AppFolder + "QZ9_FSW/F619_118.HEX");
    prompts.Answer(MsgResult::Cancel);
    EXPECT_TRUE(DownloadFirmwareHex(cancelled));
    EXPECT_TRUE(cancelled);
    // The fake was not renewed, so the count of one is the failed run from before.
    EXPECT_EQ(fake.starts().size(), 1u);
}

}  // namespace

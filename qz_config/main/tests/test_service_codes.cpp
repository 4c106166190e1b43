// The support mode's access codes: a file every user reads, problems reported, bounded work per
// check, a growing wait after wrong codes, and the terminal's echo kept safe.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MainFixture.h"
#include "main/ServiceCodes.h"
#include "main/UPasswordDlg.h"
#include "texts/Conversions.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

namespace fs = std::filesystem;

class ServiceCodes : public MainFixture {
protected:
    bool WithDevice() override { return false; }

    void SetCodes()
    {
        std::string error;
        ASSERT_TRUE(SetServiceCode(1, "first-code", &error, 10000)) << error;
        ASSERT_TRUE(SetServiceCode(2, "second-code", &error, 10000)) << error;
    }
    static void WriteCodeFile(const std::string& text) { std::ofstream(ServiceCodeFile()) << text; }
    static std::string Line(int slot, const std::string& iterations, const std::string& salt, const std::string& hash)
    {
        return std::to_string(slot) + ":pbkdf2-sha256:" + iterations + ":" + salt + ":" + hash + "\n";
    }
};

TEST_F(ServiceCodes, FileIsReadByAnotherUserId)
{
    SetCodes();
    EXPECT_EQ(fs::status(ServiceCodeFile()).permissions(), fs::perms(0644));
    // An older private file becomes readable when a code is set again.
    fs::permissions(ServiceCodeFile(), fs::perms(0600));
    std::string error;
    ASSERT_TRUE(SetServiceCode(2, "second-code", &error, 10000)) << error;
    EXPECT_EQ(fs::status(ServiceCodeFile()).permissions(), fs::perms(0644));
    if (::geteuid() != 0) GTEST_SKIP() << "reading as a second user id needs root to change the user id";

    // The program folder as installed: readable by everybody.
    fs::permissions(appDir, fs::perms(0755));
    const std::string path = ServiceCodeFile();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The unprivileged user of the machine.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) ::_exit(1);
        char text[400] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        ::_exit(n > 0 && std::strstr(text, "1:pbkdf2-sha256:10000:") ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServiceCodes, UnusableEntriesAndUnreadableFilesAreReportedOnce)
{
    SetCodes();
    std::string good;
    {
        std::ifstream in(ServiceCodeFile());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("2:", 0) == 0) good = line + "\n";
        }
    }
    ASSERT_FALSE(good.empty());
    const std::string salt(32, 'a');
    const std::string hash(64, 'b');
    struct Case {
        const char* what;
        std::string text;  // the file; "" = a folder stands where the file should be
        int line;          // the line reported, 0 for an unreadable file
    } cases[] = {
        {"too few iterations", "; comment\n" + Line(1, "9999", salt, hash) + good, 2},
        {"too many iterations", Line(1, "10000001", salt, hash) + good, 1},
        {"iterations not a number", Line(1, "many", salt, hash) + good, 1},
        {"salt not hex", Line(1, "10000", "xyz0", hash) + good, 1},
        {"hash too short", Line(1, "10000", salt, "abcd") + good, 1},
        {"unknown slot", good + Line(3, "10000", salt, hash), 2},
        {"missing fields", good + "1:pbkdf2-sha256:10000\n", 2},
        {"unreadable", "", 0},
    };
    for (const Case& c : cases) {
        ResetServiceCodeState();
        prompts->shown.clear();
        fs::remove_all(ServiceCodeFile());
        if (c.text.empty()) {
            fs::create_directory(ServiceCodeFile());
        } else {
            WriteCodeFile(c.text);
        }
        // The usable entry still opens the support mode; the unusable one opens nothing.
        EXPECT_EQ(MatchServiceCode("second-code"), c.line ? 2 : 0) << c.what;
        EXPECT_EQ(MatchServiceCode("first-code"), 0) << c.what;
        ASSERT_EQ(prompts->shown.size(), 1u) << c.what;
        EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error) << c.what;
        const std::u16string file = Utf8ToUtf16(ServiceCodeFile());
        EXPECT_EQ(prompts->shown[0].text, c.line ? FormatText(SectionText(131, u"ERR_HOST", 80), {file, c.line})
                                                 : FormatText(SectionText(130, u"ERR_HOST", 80), {file}))
            << c.what;
    }
    // Setting a code over a file that cannot be read would lose the other code: refused.
    std::string error;
    EXPECT_FALSE(SetServiceCode(1, "first-code", &error, 10000));
    EXPECT_TRUE(fs::is_directory(ServiceCodeFile()));
    // No file at all is no problem: no code is set.
    fs::remove_all(ServiceCodeFile());
    ResetServiceCodeState();
    prompts->shown.clear();
    EXPECT_EQ(MatchServiceCode("first-code"), 0);
    EXPECT_TRUE(prompts->shown.empty());
    // Iteration counts outside the range are not stored either.
    EXPECT_FALSE(SetServiceCode(1, "first-code", &error, 9999));
    EXPECT_FALSE(SetServiceCode(1, "first-code", &error, 10000001));
    EXPECT_FALSE(fs::exists(ServiceCodeFile()));
}

TEST_F(ServiceCodes, EachWrongCodeDoublesTheWaitUpToThirtySeconds)
{
    SetCodes();
    for (uint32_t wait : {1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u}) {
        const ServiceCodeTry wrong = TryServiceCode("wrong");
        ASSERT_EQ(wrong.matched, 0);
        ASSERT_EQ(wrong.waitMs, 0u);
        // Until the wait is over even the right code is not checked.
        now += wait - 1;
        const ServiceCodeTry early = TryServiceCode("first-code");
        EXPECT_EQ(early.matched, 0) << wait;
        EXPECT_EQ(early.waitMs, 1u) << wait;
        now += 1;
    }
    EXPECT_EQ(TryServiceCode("second-code").matched, 2);
    // A right code starts the count again.
    EXPECT_EQ(TryServiceCode("wrong").matched, 0);
    now += 999;
    EXPECT_EQ(TryServiceCode("first-code").waitMs, 1u);
    now += 1;
    EXPECT_EQ(TryServiceCode("first-code").matched, 1);
}

TEST_F(ServiceCodes, PromptStaysOpenAndSaysHowLongToWait)
{
    SetCodes();
    QTimer::singleShot(0, [] {
        PasswordDlg->Password->setText("wrong");
        PasswordDlg->OKBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 0);
    now += 400;
    bool stayedOpen = false;
    QString label;
    QTimer::singleShot(0, [&] {
        PasswordDlg->Password->setText("first-code");
        PasswordDlg->OKBtn->click();
        stayedOpen = PasswordDlg->isVisible();
        label = PasswordDlg->L_PasswordDlg->text();
        EXPECT_TRUE(PasswordDlg->Password->text().isEmpty());
        now += 600;
        PasswordDlg->Password->setText("first-code");
        PasswordDlg->OKBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 2);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(label, ToQString(FormatText(DiskText(490, false), {1})));
    // The next showing asks as usual.
    QTimer::singleShot(0, [&] {
        label = PasswordDlg->L_PasswordDlg->text();
        PasswordDlg->CancelBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 1);
    EXPECT_EQ(label, ToQString(DiskText(183, false)));
}

// Reads what the program wrote to the terminal until `want` appeared (bounded).
bool ReadUntil(int master, const std::string& want)
{
    std::string seen;
    for (int i = 0; i < 200 && seen.find(want) == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
    return seen.find(want) != std::string::npos;
}

bool EchoOn(int master)
{
    termios t{};
    return ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO);
}

TEST(SetServiceCodeCommand, CtrlCBringsTheEchoBack)
{
    const std::string program = std::string(QZ_STAGED_APP_DIR) + "/qz_config";
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), program.c_str(), "--set-service-code", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(ReadUntil(master, "New access code: "));
    // The prompt is followed by the echo going off.
    bool off = false;
    for (int i = 0; i < 200 && !off; ++i) {
        off = !EchoOn(master);
        if (!off) ::usleep(10000);
    }
    EXPECT_TRUE(off);
    ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl+C on the terminal
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(EchoOn(master));
    ::close(master);
}

}  // namespace

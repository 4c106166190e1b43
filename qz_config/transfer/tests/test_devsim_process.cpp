// Download and upload through the qz_devsim program's socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "StagedTexts.h"
#include "link/C_thrrcv.h"
#include "link/HidTransport.h"
#include "testsupport/ScriptedPrompts.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

extern char** environ;

namespace {

// qz_devsim as a child process; its first line names the socket.
class DevsimProcess {
public:
    explicit DevsimProcess(std::vector<std::string> args)
    {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(QZ_STAGED_APP_DIR) + "/qz_devsim";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        EXPECT_EQ(rc, 0) << program;
        FILE* f = ::fdopen(out[0], "r");
        char line[512] = {};
        if (rc == 0 && f && std::fgets(line, sizeof line, f)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            if (s.rfind("QZ_DEVSIM=", 0) == 0) socket_ = s.substr(10);
        }
        if (f) std::fclose(f);
    }
    ~DevsimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& socket() const { return socket_; }

private:
    pid_t pid_ = -1;
    std::string socket_;
};

}  // namespace

TEST(TransferDevsimProcess, SmallModelDownloadThenUpload)
{
    UseStagedTexts();
    ScriptedPrompts prompts;
    DevsimProcess devsim({"--profile", "small"});
    ASSERT_FALSE(devsim.socket().empty());
    ::setenv("QZ_DEVSIM", devsim.socket().c_str(), 1);
    int error = 0;
    ASSERT_TRUE(UsbOpen(1, &error)) << error;
    C_ThrRcv receiver(true);
    ReceiveThread = &receiver;
    receiver.Resume();

    SetImageDefaults();
    CurrentImage.Header.Variant = 1;
    FamilyFlag10 = 1;
    for (int n = 0; n < 3; ++n) {
        FunctionRecord& f = CurrentImage.Functions[n];
        InitFunctionRecord(CurrentImage.Header, f);
        f.Used = 1;
        std::strcpy(f.ToolName, n == 0 ? "Basic" : n == 1 ? "Right" : "Left");
        // The small model's right and left functions follow the basic one.
        f.TeachAngle = n == 2 ? -4500 : 4500;
        f.Intensity = 3;
        f.ObjectAngle = 1000 * n;
        for (int32_t& l : f.Links) l = 0;
    }
    const ConfigImage sent = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts.LastText();

    CurrentImage = ConfigImage{};
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts.LastText();
    EXPECT_EQ(FunctionCount, 4);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(std::memcmp(&CurrentImage.Functions[n], &sent.Functions[n], sizeof(FunctionRecord)), 0) << n;
    EXPECT_EQ(CurrentImage.Functions[3].Used, 0);

    UsbClose(0, nullptr);
    ReceiveThread = nullptr;
    HidConnected = 0;
    ::unsetenv("QZ_DEVSIM");
    CurrentImage = SavedImage = ConfigImage{};
}

/*
 * Supplies the surroundings a test needs: a clock that steps when read, a scratch folder,
 * whole-file reading and writing, repeatable data and a way to run a program. The clock and the
 * folder are tied to object lifetime: the constructor installs or creates, the destructor takes
 * away again.
 */
#include "TestEnv.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

extern char** environ;

namespace fwltest {

AutoClock::AutoClock(uint64_t stepMs) : step_(stepMs)
{
    // Returns the value before the step, so the default readings run 1000000, 1000001 and so on.
    // The lambda holds this, so the object must stay where it is while installed.
    fwl::SetClock([this] { return now_.fetch_add(step_); });
}

AutoClock::~AutoClock() { fwl::SetClock(nullptr); }

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "fwldr-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restores the owner's rights first, because a test may have removed them and the deletion
    // would fail. The error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen() % 255);  // never 0xFF
    return out;
}

int RunProgram(const std::vector<std::string>& argv)
{
    // The pointers refer to the strings in argv, which must hold at least the program name.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A program ended by a signal gives -1, the same as a failed start or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace fwltest

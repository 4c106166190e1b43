// Test support: a clock that moves on by itself, a console that records and answers, and a
// temporary folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "FwlCore.h"

namespace fwltest {

// Every reading of the clock moves it on by stepMs, so time-outs pass without waiting.
class AutoClock {
public:
    explicit AutoClock(uint64_t stepMs = 1);
    ~AutoClock();
    uint64_t now() const { return now_.load(); }
    void Advance(uint64_t ms) { now_ += ms; }

private:
    std::atomic<uint64_t> now_{1000000};
    uint64_t step_;
};

class RecordingConsole : public fwl::Console {
public:
    RecordingConsole() { fwl::SetConsole(this); }
    ~RecordingConsole() override { fwl::SetConsole(nullptr); }
    void Print(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output += text;
    }
    bool KeyWaiting() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !keys.empty() && keysWaiting;
    }
    int ReadKey() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keys.empty()) return -1;
        int k = keys.front();
        keys.pop_front();
        return k;
    }
    std::string output;
    std::deque<int> keys;
    bool keysWaiting = true;

private:
    std::mutex mutex_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
// Bytes from a seeded generator; no 0xFF runs longer than a few bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
// Runs a program with an argument vector (no shell); returns its exit code.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace fwltest

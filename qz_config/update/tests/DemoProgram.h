#pragma once
// A program folder for tests that run the real loader against the simulated device: the staged
// loader and the demo folder's scripts, hooks and images copied into a temporary folder, and a
// launcher that starts the real loader and remembers each run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

// Starts the real loader and remembers each run's script and data file names ("dl_hex x.HEX").
class RecordingLauncher : public qzplatform::ProcessLauncher {
public:
    std::unique_ptr<qzplatform::ChildProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                                    int* error) override
    {
        std::string data;
        for (const auto& a : args)
            if (a.rfind("N:", 0) == 0) data = a.substr(a.rfind('/') + 1);
        runs.push_back(args.size() > 2 ? args[2].substr(args[2].rfind('/') + 1) + " " + data : "");
        if (starting) starting(runs.back(), args);
        return posix.Start(program, args, error);
    }
    std::vector<std::string> runs;
    // Called with each run's entry in `runs` and its arguments before the loader starts.
    std::function<void(const std::string& run, const std::vector<std::string>& args)> starting;
    qzplatform::PosixLauncher posix;
};

// Copies the staged loader with its library and the demo folder's `folders` into `target`
// (ending in "/"); returns the staged program folder ("" and a test failure when missing).
inline std::string CopyDemoProgram(const std::string& target, std::initializer_list<const char*> folders)
{
    namespace fs = std::filesystem;
    const char* app = std::getenv("QZ_APP_DIR");
    if (!app) {
        ADD_FAILURE() << "QZ_APP_DIR is not set";
        return {};
    }
    const fs::path staged(app), demo = staged.parent_path() / "demo";
    if (!fs::exists(demo / "QZ9_FSW/F619_118.HEX")) {
        ADD_FAILURE() << "the demo folder is made by the qz_demo target";
        return {};
    }
    for (const char* f : {"fwldr32", "libFwldrdll.so"}) fs::copy_file(staged / f, target + f);
    for (const char* d : folders) fs::copy(demo / d, target + d, fs::copy_options::recursive);
    return staged.string();
}

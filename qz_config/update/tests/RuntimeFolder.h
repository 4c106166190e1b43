#pragma once
// The runtime folder ($XDG_RUNTIME_DIR) pointed at a fresh folder of the test's own while the
// object lives, so that a test sees the private copies that an action makes there and that they
// are gone afterwards; and the data file of a loader run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class RuntimeFolder {
public:
    RuntimeFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qz_runtime_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty());
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_ = old;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (previous_) {
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        return names;
    }
    // True when `file` lies in a folder below this one.
    bool Below(const std::string& file) const
    {
        return std::filesystem::path(file).parent_path().parent_path() == std::filesystem::path(path_);
    }
    // True when `file` is there now, in a folder of its own below this one that only its owner
    // can enter.
    bool HoldsPrivately(const std::string& file) const
    {
        namespace fs = std::filesystem;
        return Below(file) && fs::is_regular_file(file) &&
               (fs::status(fs::path(file).parent_path()).permissions() & fs::perms::all) == fs::perms::owner_all;
    }

private:
    std::string path_;
    std::optional<std::string> previous_;
};

// The data file (the N: switch) of a loader run's arguments; "" when none.
inline std::string LoaderDataPath(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        if (a.rfind("N:", 0) == 0) return a.substr(2);
    return {};
}

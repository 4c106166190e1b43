// A temporary folder for the files of one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace fwldr::test {

class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the six X, so it needs a string it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "fwldr32-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        path_ += "/";
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing, as a
        // destructor must not let an exception out.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string full = path_ + name;
        // The unnamed stream is closed at the end of this statement, so its content is written out
        // before the path is returned.
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

}  // namespace fwldr::test

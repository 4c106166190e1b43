#pragma once
// Loading a shared library by its absolute path and looking up its exported symbols.

#include <string>

namespace qzplatform {

class DynLib {
public:
    DynLib() = default;
    ~DynLib();
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;

    // Loads the library at an absolute path (a bare or relative name is refused, so that no search
    // path decides which file is loaded). False with Error() set on failure.
    bool Load(const std::string& absolutePath);
    bool IsLoaded() const { return handle_ != nullptr; }
    // Address of an exported symbol, or null when the library does not export it.
    void* Symbol(const char* name) const;
    void Unload();
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Folder of the running executable, ending in "/".
std::string ExecutableFolder();

}  // namespace qzplatform

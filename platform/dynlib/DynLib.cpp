/*
 * Ties a dlopen handle to an object: Load replaces the library held before, Symbol searches the
 * current one, and Unload or the destructor closes it. An address got from Symbol must not be used
 * after that.
 */
#include "DynLib.h"

#include <climits>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzplatform {

DynLib::~DynLib() { Unload(); }

bool DynLib::Load(const std::string& absolutePath)
{
    Unload();
    error_.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error_ = "not an absolute path: " + absolutePath;
        return false;
    }
    // Only a regular file is a library: the loader's open of a FIFO without a writer would
    // wait for ever.
    struct stat st {};
    if (::stat(absolutePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "no library file: " + absolutePath;
        return false;
    }
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "cannot load " + absolutePath;
        return false;
    }
    return true;
}

void* DynLib::Symbol(const char* name) const
{
    // A null handle must not reach dlsym, where it can mean a search of the whole program.
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

void DynLib::Unload()
{
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace qzplatform

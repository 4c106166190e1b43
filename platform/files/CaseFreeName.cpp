/*
 * Tries the exact path first, then scans its folder for a name that differs only in the case of
 * its tail.
 */
#include "CaseFreeName.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace qzplatform {

namespace {

bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string FindCaseFree(const std::string& path, std::size_t caseFreeTail)
{
    if (IsFile(path)) return path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return {};
    // Index where case stops mattering: for "Data.BIN" with a tail of 3 it is 5, so "Data." must
    // match exactly and "BIN" may be "bin".
    const std::size_t caseFreeFrom = caseFreeTail >= name.size() ? 0 : name.size() - caseFreeTail;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (const dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() != name.size() || entry.compare(0, caseFreeFrom, name, 0, caseFreeFrom) != 0 ||
            strcasecmp(entry.c_str() + caseFreeFrom, name.c_str() + caseFreeFrom) != 0)
            continue;
        // Keeps the smallest name in byte order, so "A.bin" wins over "a.bin"; directories are
        // passed over.
        if ((best.empty() || entry < best) && IsFile(folder + entry)) best = entry;
    }
    closedir(dir);
    return best.empty() ? std::string() : folder + best;
}

}  // namespace qzplatform

/*
 * Reads files whole into memory, copies them by way of that buffer, and takes a chosen clone path
 * apart. Creating and programming a clone both test the split path with Valid before going on.
 * Failures come back as results, and no message is shown here.
 */
#include "clone/CloneFiles.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "AtomicFile.h"
#include "CaseFreeName.h"
#include "clone/CloneCommands.h"

bool ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes)
{
    bytes.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        size_t want = sizeof buffer;
        if (maxBytes != 0) {
            if (bytes.size() >= maxBytes) break;
            // The last chunk is cut to what is left: a limit of 256 reads 256 bytes once, then
            // stops.
            want = std::min(want, maxBytes - bytes.size());
        }
        const size_t n = std::fread(buffer, 1, want, f);
        bytes.append(buffer, n);
        // A short read means the end of the file or an error; ferror tells which. A file shorter
        // than maxBytes still succeeds, so callers check the size.
        if (n < want) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool CopyFileAtomically(const std::string& source, const std::string& target)
{
    std::string bytes;
    return ReadWholeFile(source, bytes) && qzplatform::WriteFileAtomically(target, bytes.data(), bytes.size());
}

std::string FindExisting(const std::string& path)
{
    const std::string found = qzplatform::FindCaseFree(path);
    return found.empty() ? path : found;
}

bool CloneFileName::Valid() const
{
    if (name.empty() || extension.size() != 5) return false;
    std::string lower;
    for (char c : extension) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".clns";
}

CloneFileName SplitCloneFileName(const std::string& path)
{
    CloneFileName n;
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    // "a.b.clns" gives "a.b" and ".clns"; ".clns" alone gives an empty name, which Valid refuses.
    n.name = dot == std::string::npos ? file : file.substr(0, dot);
    n.extension = dot == std::string::npos ? std::string() : file.substr(dot);
    return n;
}

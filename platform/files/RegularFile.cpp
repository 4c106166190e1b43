#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qzplatform {

FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content)
{
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    struct stat st {};
    // A regular file reads the same with or without waiting; the flag is dropped all the same, so
    // that no file system takes it as leave to return less than there is.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        return FileRead::Unreadable;
    }
    FileRead result = FileRead::Read;
    char buffer[65536];
    while (content.size() <= limit) {
        const std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = FileRead::Unreadable;
            break;
        }
        if (got == 0) break;
        content.append(buffer, std::size_t(got));
    }
    ::close(fd);
    if (result == FileRead::Unreadable) {
        content.clear();
    } else if (content.size() > limit) {
        content.resize(limit);
        result = FileRead::TooLong;
    }
    return result;
}

}  // namespace qzplatform

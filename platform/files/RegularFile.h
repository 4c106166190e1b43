#pragma once
// Reading a whole file that the program was told to find at a fixed place. Only a regular file
// is taken, and only up to a bound: a FIFO, a device node (a link to /dev/zero), a directory or
// a file far larger than its kind ever is must neither block the program nor keep it reading.

#include <cstddef>
#include <string>

namespace qzplatform {

enum class FileRead {
    Read,        // the whole file is in the content
    Missing,     // no such file (also a dangling link or a folder on the way that is none)
    Unreadable,  // it exists but cannot be read, or it is no regular file
    TooLong,     // a regular file of more than the bound: the content holds its first `limit` bytes
};

// Reads the file at `path` into `content` (emptied first). The file is opened without waiting
// (a FIFO with no writer would block the open), and only a regular file is read, never more than
// `limit` bytes of it plus one to tell that there is more.
FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content);

}  // namespace qzplatform

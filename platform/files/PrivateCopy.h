#pragma once
// A private copy of a file that the user chose, for an action that checks the file and then
// reads it again (and hands it to the loader) while it runs: the file is read once and written
// under its own name into a new folder made for this copy alone (mode 0700, below the first of
// $XDG_RUNTIME_DIR, $TMPDIR and /tmp that takes it). The action checks and sends the copy, so nothing
// done to the user's file afterwards (changed, cut, replaced) reaches the device. The copy and
// its folder are removed when the object goes, or earlier by Remove.

#include <cstddef>
#include <string>

#include "RegularFile.h"

namespace qzplatform {

class PrivateCopy {
public:
    PrivateCopy() = default;
    ~PrivateCopy();  // removes the copy
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    // Copies `source`, a regular file of at most `limit` bytes, replacing a copy taken before.
    // False when there is no copy; `why` then tells Missing, Unreadable or TooLong as
    // ReadRegularFile does, or Read when the file was read but the copy could not be written.
    bool Take(const std::string& source, std::size_t limit, FileRead* why = nullptr);

    // The copy's path (the folder's path, "/", the source's file name); empty without a copy.
    const std::string& Path() const { return path_; }

    // Removes the copy and its folder.
    void Remove();

private:
    std::string folder_;
    std::string path_;
};

}  // namespace qzplatform

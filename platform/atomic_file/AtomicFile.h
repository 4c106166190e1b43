#pragma once
// Saving a file so that it is either the old one or the whole new one, never a part: the new
// content goes into a temporary file beside the target, opened under a fresh unique name that
// is neither an existing file nor a link (O_EXCL | O_NOFOLLOW), and is renamed over the target
// only when all of it has been written and flushed. A save that fails or is abandoned removes
// its temporary file and leaves the target as it was.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qzplatform {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted file is discarded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // How the saved file's permissions are chosen.
    enum class Mode {
        KeepExisting,  // an existing target keeps its own; a new one gets the mode asked for
        Always,        // the file gets the mode asked for, whatever the target had
    };

    // Creates the temporary file beside `target`. The saved file gets `mode` (exactly,
    // regardless of the umask) as `policy` says, or without a mode the usual 0666 less the
    // umask when it is new. False with the reason in `error`.
    bool Open(const std::string& target, std::string* error = nullptr, std::optional<mode_t> mode = {},
              Mode policy = Mode::KeepExisting);
    bool IsOpen() const { return fd_ >= 0; }

    // Appends bytes. A failed write is remembered: Commit then fails.
    bool Write(const void* data, size_t size);

    // Flushes the file, renames it over the target and flushes the folder, so that the new
    // name survives a power cut. False with the reason when any step failed; the temporary
    // file is then gone and the target unchanged.
    bool Commit(std::string* error = nullptr);

    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

    const std::string& TempPath() const { return temp_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    int writeErrno_ = 0;
    std::string target_;
    std::string temp_;
};

// The whole save in one call: `size` bytes from `data` become the content of `target`.
bool WriteFileAtomically(const std::string& target, const void* data, size_t size, std::string* error = nullptr,
                         std::optional<mode_t> mode = {}, AtomicFile::Mode policy = AtomicFile::Mode::KeepExisting);

// The source of the random part of temporary names; nullptr restores the system's random
// numbers. Tests use it to know the names in advance.
void SetTempNameSource(unsigned long long (*source)());

}  // namespace qzplatform

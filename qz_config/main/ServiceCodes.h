#pragma once
// The two access codes of the support mode. They are settings of the installation, kept only
// as salted PBKDF2-SHA256 hashes in "ServiceCodes.cfg" in the program folder, one line each:
//     <slot 1|2>:pbkdf2-sha256:<iterations>:<salt, hex>:<hash, hex>
// and set with `qz_config --set-service-code 1` (or 2), which reads the code from the
// standard input without echo. A code is never shown, logged or stored in the clear. With no
// code set, every typed code is wrong. The file is readable by everybody (it holds hashes
// only) so that every user of the program can check a code an administrator has set.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kServiceCodeIterations = 120000;
// Entries outside this range are unusable: a huge count would freeze the program on a check.
constexpr long long kServiceCodeMinIterations = 10000;
constexpr long long kServiceCodeMaxIterations = 10000000;

// The most the file may hold: two entries and comments. A larger file, and anything but a
// regular file, is a file that cannot be read.
constexpr size_t kServiceCodeFileMaxBytes = size_t(1) << 20;

// The settings file in the program folder.
std::string ServiceCodeFile();

// Stores the hash of `code` as access code `slot` (1 or 2); an empty code removes it. The file
// is written to a temporary file and renamed, with mode 0644. False with a reason on failure
// (also when the existing file cannot be read: its other code would be lost).
bool SetServiceCode(int slot, const QString& code, std::string* error, int iterations = kServiceCodeIterations);

// 1 when `typed` is the first access code, 2 when it is the second, 0 otherwise (also when
// none is set). A file that exists but cannot be read, or an unusable entry in it, is reported
// to the user in a message box, once in the running program.
int MatchServiceCode(const QString& typed);

// A try at the password prompt. Each wrong code makes the next try wait longer (1 s after the
// first, doubling, at most 30 s), measured on the program's tick clock; a try made before the
// wait is over is not checked and gives the time still to wait.
struct ServiceCodeTry {
    int matched = 0;      // as MatchServiceCode
    uint32_t waitMs = 0;  // > 0: not checked, this much is left to wait
};
ServiceCodeTry TryServiceCode(const QString& typed);

// Forgets the wrong tries and the problem already reported (a fresh program start).
void ResetServiceCodeState();

// The command behind `qz_config --set-service-code N`: reads the code (twice when the input is
// a terminal, without echo) and stores it. Returns the process exit code. The terminal's echo
// comes back also when the command is interrupted (Ctrl+C).
int RunSetServiceCode(const std::string& slotArgument);

#pragma once
// The two access codes of the support mode. They are settings of the installation, kept only
// as salted PBKDF2-SHA256 hashes in "ServiceCodes.cfg" in the program folder, one line each:
//     <slot 1|2>:pbkdf2-sha256:<iterations>:<salt, hex>:<hash, hex>
// and set with `qz_config --set-service-code 1` (or 2), which reads the code from the
// standard input without echo. A code is never shown, logged or stored in the clear. With no
// code set, every typed code is wrong.
#include <QString>
#include <string>

constexpr int kServiceCodeIterations = 120000;

// The settings file in the program folder.
std::string ServiceCodeFile();

// Stores the hash of `code` as access code `slot` (1 or 2); an empty code removes it. The file
// is written to a temporary file and renamed. False with a reason on failure.
bool SetServiceCode(int slot, const QString& code, std::string* error, int iterations = kServiceCodeIterations);

// 1 when `typed` is the first access code, 2 when it is the second, 0 otherwise (also when
// none is set or the file cannot be read).
int MatchServiceCode(const QString& typed);

// The command behind `qz_config --set-service-code N`: reads the code (twice when the input is
// a terminal, without echo) and stores it. Returns the process exit code.
int RunSetServiceCode(const std::string& slotArgument);

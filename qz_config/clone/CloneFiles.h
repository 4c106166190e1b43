#pragma once
// File helpers of the clone functions: files that are only read are opened for reading only,
// files written go through a temporary file renamed over the target.
#include <cstddef>
#include <string>

// The content of a regular file (at most maxBytes when nonzero): false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes = 0);
// Copies a regular file whole; the target is replaced only by a complete copy.
bool CopyFileAtomically(const std::string& source, const std::string& target);
// The existing file for `path` whose name may differ in case; `path` itself when none exists.
std::string FindExisting(const std::string& path);

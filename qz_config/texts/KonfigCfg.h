#pragma once
// The program's own settings file "Konfig.Cfg" in the program folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern uint16_t KonfigA;       // key A, default 50, written back unchanged
extern uint16_t KonfigC;       // key C, default 1, written back unchanged
extern int32_t KonfigM;        // key M, 3 or 2
extern int32_t LanguageIndex;  // key L, 0..4

// Language folders below the program folder, by LanguageIndex.
extern const std::array<std::string_view, 5> LanguageFolders;

// Rebuilds TextFolder from AppFolder and LanguageIndex (0 when out of range); the language
// files kept in memory are dropped.
void BuildTextFolder();

// The most Konfig.Cfg may hold: a few short lines, with room for comments. A larger file, and
// anything but a regular file, is not read: the settings keep their defaults as without a file.
constexpr size_t kKonfigCfgMaxBytes = size_t(1) << 20;

int ReadKonfigCfg();   // 1 when the file was read, 0 when it is missing or cannot be read
int WriteKonfigCfg();  // 1 when the file was written, 0 on failure (written to a temporary file and renamed)

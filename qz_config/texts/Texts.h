#pragma once
// Language text files and their lookups.
//
// Every section is one UTF-16 file per language with fixed-width records; a text is
// found by its record's position. A file is read once and kept in memory, by its path, so a
// new language folder reads its own files. All lookups return a pointer into the one
// shared TextBuffer, which the next lookup overwrites: callers copy at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Section widths (text units per record's text field).
constexpr uint8_t DISK_TXT_WIDTH = 50;
constexpr uint8_t STAT_TXT_WIDTH = 120;
constexpr uint8_t ERR_TXT_WIDTH = 80;  // ERR_HOST, ERR_COMM, ERR_QZR
constexpr uint8_t STAT_QZR_WIDTH = 80;

// The longest language text file that is read: byte-order mark and records 0 to 32767 of the
// widest section a lookup can name (255 units), every record a number can reach. A longer file
// is far larger than any language file and is taken as one that cannot be read.
constexpr size_t kLanguageTextFileMaxBytes = 2 + 2 * (size_t(INT16_MAX) + 1) * (255 + 7);

// Folder of the current language's text files: AppFolder followed by the language
// folder, ending in "/". Built by ReadKonfigCfg and by the language dialog.
extern std::string TextFolder;

// Result of every lookup, zero-terminated.
extern char16_t TextBuffer[256];

// The text that a lookup returns when the record cannot be read.
inline constexpr std::u16string_view TEXT_NOT_FOUND = u"TXT$NOT$FOUND!";

// Drops the language files kept in memory: the next lookups read the files again.
// BuildTextFolder calls it; so does whoever replaces a text file while the program runs.
void ForgetTextFiles();

// Reads record `number` of `section` into `buffer` (at least width + 1 units);
// `failed` becomes 0 on success and 1 on any failure.
void ReadTextRecord(uint8_t width, std::u16string_view section, int16_t number, char16_t* buffer, uint8_t* failed);

const char16_t* LookupText(uint8_t width, std::u16string_view section, int16_t number, bool removeAmpersand);
const char16_t* GetDiskText(int16_t number, bool removeAmpersand);  // captions (DISK_TXT)
const char16_t* GetStatText(int16_t number);                        // messages (STAT_TXT), "~" -> LF, "\" -> tab
const char16_t* GetSectionText(int16_t number, std::u16string_view section, uint8_t width);

// Copies of a lookup, for callers that keep the text.
std::u16string DiskText(int16_t number, bool removeAmpersand);
std::u16string StatText(int16_t number);
std::u16string SectionText(int16_t number, std::u16string_view section, uint8_t width);

// Joins STAT_TXT texts number0 .. number(count-1) (at most four, "~" and "\" converted) into
// `destination`; count 0 leaves it as it was. Returns count.
uint16_t JoinStatTexts(std::u16string& destination, uint16_t count, int16_t number0, int16_t number1 = 0,
                       int16_t number2 = 0, int16_t number3 = 0);

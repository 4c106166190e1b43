// Language text files and their lookups.
#include "texts/Texts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "RegularFile.h"
#include "texts/Conversions.h"

std::string TextFolder;
// Widths are uint8_t, so the longest text is 255 units plus the terminating zero.
char16_t TextBuffer[256];

namespace {

// The language files looked for so far, by path; null for one that could not be read (the
// files belong to the installation: what is missing stays missing until the files are dropped).
struct TextFileCache {
    // Guards the map only; TextBuffer is shared without a lock.
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> files;
};

TextFileCache& Cache()
{
    static TextFileCache cache;
    return cache;
}

std::shared_ptr<const std::string> ReadWholeFile(const std::string& path)
{
    auto content = std::make_shared<std::string>();
    switch (qzplatform::ReadRegularFile(path, kLanguageTextFileMaxBytes, *content)) {
    case qzplatform::FileRead::Read: return content;
    case qzplatform::FileRead::TooLong:  // larger than any language file: none of it is taken
    case qzplatform::FileRead::Missing:
    case qzplatform::FileRead::Unreadable: break;
    }
    return nullptr;
}

// The lock is held while the file is read, so two threads cannot both load the same path. The
// returned shared_ptr keeps the content alive even if ForgetTextFiles clears the map meanwhile.
std::shared_ptr<const std::string> TextFile(const std::string& path)
{
    TextFileCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.files.find(path);
    if (found != cache.files.end()) return found->second;
    std::shared_ptr<const std::string> content = ReadWholeFile(path);
    cache.files.emplace(path, content);
    return content;
}

}  // namespace

void ForgetTextFiles()
{
    TextFileCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.files.clear();
}

// On failure `buffer` is left untouched, so callers must check `failed` before using it. `width`
// must be the one the file was written with, because it also sets the record length.
void ReadTextRecord(uint8_t width, std::u16string_view section, int16_t number, char16_t* buffer, uint8_t* failed)
{
    *failed = 0;
    const std::shared_ptr<const std::string> file = TextFile(TextFolder + Utf16ToUtf8(section) + ".TXT");
    // Offset of the text field: byte-order mark, whole records before it, the key field.
    const int32_t offset = 2 + 2 * (int32_t(number) * (int32_t(width) + 7) + 4);
    // Record 3 at width 50 starts at byte 2 + 2 * (3 * 57 + 4) = 352 and its text takes 100 bytes.
    const size_t want = 2u * width;
    // Any negative number gives a negative offset and fails here, before the cast to size_t. The
    // last record needs only its complete text field, not the three units behind it.
    if (!file || offset < 0 || size_t(offset) + want > file->size()) {
        *failed = 1;
        return;
    }
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(file->data()) + offset;
    bool ended = false;
    for (unsigned i = 0; i < width; ++i) {
        // Units are stored low byte first; joining them bytewise works for any host byte order and
        // alignment.
        char16_t u = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        // The first "|" ends the text, and the rest of the field is filled with zeros.
        if (u == u'|') ended = true;
        buffer[i] = ended ? u'\0' : u;
    }
    buffer[width] = u'\0';
}

const char16_t* LookupText(uint8_t width, std::u16string_view section, int16_t number, bool removeAmpersand)
{
    uint8_t failed = 0;
    ReadTextRecord(width, section, number, TextBuffer, &failed);
    if (failed) {
        // The replacement text overwrites whatever the previous lookup left in TextBuffer.
        std::copy(TEXT_NOT_FOUND.begin(), TEXT_NOT_FOUND.end(), TextBuffer);
        TextBuffer[TEXT_NOT_FOUND.size()] = u'\0';
    }
    if (removeAmpersand) {
        for (char16_t* p = TextBuffer; *p; ++p) {
            if (*p == u'&') {
                // Moves the tail one unit left, terminating zero included. Only the first "&"
                // goes, so "A&&B" becomes "A&B".
                for (char16_t* q = p; *q; ++q) q[0] = q[1];
                break;
            }
        }
    }
    return TextBuffer;
}

const char16_t* GetDiskText(int16_t number, bool removeAmpersand)
{
    return LookupText(DISK_TXT_WIDTH, u"DISK_TXT", number, removeAmpersand);
}

const char16_t* GetStatText(int16_t number)
{
    LookupText(STAT_TXT_WIDTH, u"STAT_TXT", number, false);
    // Each mark is replaced by one unit, so the length stays the same and the text can be changed
    // in place.
    for (char16_t* p = TextBuffer; *p; ++p) {
        if (*p == u'~')
            *p = u'\n';
        else if (*p == u'\\')
            *p = u'\t';
    }
    return TextBuffer;
}

const char16_t* GetSectionText(int16_t number, std::u16string_view section, uint8_t width)
{
    return LookupText(width, section, number, false);
}

// The return type makes the copy, so the result survives the next lookup.
std::u16string DiskText(int16_t number, bool removeAmpersand) { return GetDiskText(number, removeAmpersand); }
std::u16string StatText(int16_t number) { return GetStatText(number); }
std::u16string SectionText(int16_t number, std::u16string_view section, uint8_t width)
{
    return GetSectionText(number, section, width);
}

uint16_t JoinStatTexts(std::u16string& destination, uint16_t count, int16_t number0, int16_t number1, int16_t number2,
                       int16_t number3)
{
    const int16_t numbers[4] = {number0, number1, number2, number3};
    // Each text is copied into `destination` before the next lookup overwrites TextBuffer. The
    // first one replaces the old content, the others are appended.
    for (unsigned i = 0; i < count && i < 4; ++i) {
        if (i == 0)
            destination = GetStatText(numbers[0]);
        else
            destination += GetStatText(numbers[i]);
    }
    return count;
}

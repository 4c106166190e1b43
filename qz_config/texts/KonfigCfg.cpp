// The program's own settings file "Konfig.Cfg".
#include "texts/KonfigCfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "AtomicFile.h"
#include "RegularFile.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"

uint16_t KonfigA = 50;
uint16_t KonfigC = 1;
int32_t KonfigM = 3;
int32_t LanguageIndex = 0;

const std::array<std::string_view, 5> LanguageFolders = {
    "TEXTE_UNI/ENGLISH/", "TEXTE_UNI/DEUTSCH/", "TEXTE_UNI/JAPAN/", "TEXTE_UNI/ITALIEN/", "TEXTE_UNI/SPANISCH/",
};

namespace {

constexpr const char* kFileName = "Konfig.Cfg";

// A decimal integer as a formatted scan reads it; false when no digit follows.
// The value wraps in 32 bits, so its low 16 bits are those of the written number.
bool ScanInteger(const char* s, uint32_t& value)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + uint32_t(*s - '0');
    value = negative ? 0u - v : v;
    return true;
}

}  // namespace

void BuildTextFolder()
{
    int32_t index = LanguageIndex >= 0 && LanguageIndex < int32_t(LanguageFolders.size()) ? LanguageIndex : 0;
    TextFolder = AppFolder;
    TextFolder += LanguageFolders[size_t(index)];
    // Only the new language's files are kept from now on.
    ForgetTextFiles();
}

int ReadKonfigCfg()
{
    std::string content;
    const bool read =
        qzplatform::ReadRegularFile(AppFolder + kFileName, kKonfigCfgMaxBytes, content) == qzplatform::FileRead::Read;
    KonfigM = 3;
    LanguageIndex = 0;
    // Line by line into a buffer of 100 characters: a line longer than 99 characters arrives in
    // pieces; each piece counts as a line. A file over the bound is not taken in part.
    for (size_t pos = 0; read && pos < content.size();) {
        const char* start = content.data() + pos;
        size_t n = std::min<size_t>(99, content.size() - pos);
        if (const void* end = std::memchr(start, '\n', n)) n = size_t(static_cast<const char*>(end) - start) + 1;
        char line[100];
        std::memcpy(line, start, n);
        line[n] = '\0';
        pos += n;
        if (std::strlen(line) < 3) continue;
        if (line[0] == ';' || line[1] != ':') continue;
        uint32_t value = 0;
        switch (line[0]) {
        case 'A':
        case 'a':
            if (ScanInteger(line + 2, value)) KonfigA = static_cast<uint16_t>(value);
            break;
        case 'C':
        case 'c':
            if (ScanInteger(line + 2, value)) KonfigC = static_cast<uint16_t>(value);
            break;
        case 'L':
        case 'l': LanguageIndex = line[2] >= '0' && line[2] <= '4' ? line[2] - '0' : 0; break;
        case 'M':
        case 'm':
            if (line[2] == '2') KonfigM = 2;
            break;
        default: break;
        }
    }
    BuildTextFolder();
    return read ? 1 : 0;
}

int WriteKonfigCfg()
{
    std::string path = AppFolder + kFileName;
    char text[128];
    int length = std::snprintf(text, sizeof text, "A:%u\r\nC:%u\r\nM:%d\r\nL:%d\r\n", unsigned(KonfigA),
                               unsigned(KonfigC), int(KonfigM), int(LanguageIndex));
    return qzplatform::WriteFileAtomically(path, text, size_t(length)) ? 1 : 0;
}

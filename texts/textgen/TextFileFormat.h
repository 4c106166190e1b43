#pragma once
// Layout of the language text files, shared by the generator and its tests.
//
// A file is the UTF-16LE byte-order mark followed by one record per text number,
// numbers 0 .. highest without gaps. A record of a section of width w holds w + 7 units:
//   4 units  key field: the number as four hex digits (readers never look at it)
//   w units  text field: the text, followed by "|" and blanks when it is shorter than w
//   3 units  closing units: "|" CR LF (readers never look at them)
// Numbers without a text get a filler record whose text field starts with "|" (the empty
// text), so that no later record moves.
#include <cstdint>
#include <map>
#include <string>

namespace textfile {

inline void PutUnit(std::string& out, char16_t u)
{
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// One record of `width` text units for `number`; `text` must fit the field.
inline void AppendRecord(std::string& out, unsigned width, int number, const std::u16string& text)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) PutUnit(out, hex[(number >> shift) & 0xF]);
    for (char16_t u : text) PutUnit(out, u);
    if (text.size() < width) {
        PutUnit(out, u'|');
        for (size_t i = text.size() + 1; i < width; ++i) PutUnit(out, u' ');
    }
    PutUnit(out, u'|');
    PutUnit(out, u'\r');
    PutUnit(out, u'\n');
}

// The whole file: byte-order mark and records 0 .. highest number of `texts`.
inline std::string BuildFile(unsigned width, const std::map<int, std::u16string>& texts)
{
    std::string out("\xFF\xFE", 2);
    if (texts.empty()) return out;
    int last = texts.rbegin()->first;
    for (int n = 0; n <= last; ++n) {
        auto it = texts.find(n);
        AppendRecord(out, width, n, it == texts.end() ? std::u16string() : it->second);
    }
    return out;
}

}  // namespace textfile

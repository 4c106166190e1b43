// UTF-8 <-> UTF-16 for paths and program texts.
#include "texts/Conversions.h"
#include "texts/Utf8Decode.h"

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // Enough for any input, since no UTF-8 sequence gives more UTF-16 units than it has bytes.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = qzutf::DecodeUtf8At(s, i, cp);
        if (n == 0) {
            // A malformed byte becomes one replacement character; decoding goes on behind it.
            out.push_back(u'\uFFFD');
            // Advancing by one byte only lets a valid sequence right behind the bad byte still be
            // found. A cut-off E2 82 gives two replacement characters.
            ++i;
            continue;
        }
        qzutf::AppendUtf16(out, cp);
        i += n;
    }
    return out;
}

// Never fails: a surrogate without its partner is written as U+FFFD, which takes three bytes.
std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // The pair test must come before the lone-surrogate test, which would also match the first
        // half of a valid pair.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // D83D DD27 gives 0x10000 + 0xF400 + 0x127 = 0x1F527. The extra step of `i` skips the
            // second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00F6 becomes C3 B6: the upper bits go into the lead byte, six bits into each
            // continuation byte.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

/*
 * Copies the text unit by unit and, at each "%", parses ahead without consuming anything. Only a
 * placeholder whose kind fits the next argument is replaced and uses that argument up. Digits
 * supplies the bare magnitude, so FormatText places sign and padding itself.
 */
#include "texts/TextFormat.h"

#include <vector>

namespace {

std::u16string Digits(uint64_t v, unsigned base, bool upper)
{
    const char16_t* set = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    std::u16string out;
    // The loop body runs once even for 0, which therefore gives "0" and not an empty text.
    do {
        out.insert(out.begin(), set[v % base]);
        v /= base;
    } while (v);
    return out;
}

}  // namespace

std::u16string FormatText(std::u16string_view text, std::initializer_list<TextArg> args)
{
    std::vector<const TextArg*> list;
    for (const TextArg& a : args) list.push_back(&a);
    size_t next = 0;
    std::u16string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        if (text[i] != u'%') {
            out.push_back(text[i++]);
            continue;
        }
        // Parse %[-0][width][l]conv
        size_t j = i + 1;
        bool left = false, zero = false;
        while (j < text.size() && (text[j] == u'-' || text[j] == u'0')) {
            if (text[j] == u'-')
                left = true;
            else
                zero = true;
            ++j;
        }
        size_t width = 0;
        // Reading stops once the width reaches 1000, so a hostile width stays below 10000. In
        // "%12345d" the 5 is then taken as the conversion and the placeholder is copied.
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9' && width < 1000)
            width = width * 10 + (text[j++] - u'0');
        if (j < text.size() && text[j] == u'l') ++j;
        char16_t conv = j < text.size() ? text[j] : 0;
        bool isInt = conv == u'd' || conv == u'i' || conv == u'u' || conv == u'x' || conv == u'X';
        bool isText = conv == u's';
        // The argument is not used up here: "%s %d" with the single argument 7 gives "%s 7". Only
        // the "%" is copied, so "%%d" with 5 gives "%5".
        if ((!isInt && !isText) || next >= list.size() || (isInt != (list[next]->kind == TextArg::Int))) {
            out.push_back(text[i++]);  // not ours: copy the "%" and go on with what follows
            continue;
        }
        const TextArg& arg = *list[next++];
        std::u16string body;
        bool negative = false;
        if (isText) {
            body = arg.text;
        } else if (conv == u'd' || conv == u'i') {
            negative = arg.number < 0;
            // Negating after the conversion to unsigned keeps the smallest int64_t defined.
            body = Digits(negative ? uint64_t(0) - uint64_t(arg.number) : uint64_t(arg.number), 10, false);
        } else {
            // Unsigned conversions show the 32-bit pattern, as a C library does with an int.
            uint64_t v = uint32_t(arg.number);
            // For example, -1 gives FFFFFFFF with %X.
            body = Digits(v, conv == u'u' ? 10 : 16, conv == u'X');
        }
        size_t len = body.size() + (negative ? 1 : 0);
        size_t pad = width > len ? width - len : 0;
        if (left) {
            if (negative) out.push_back(u'-');
            out += body;
            out.append(pad, u' ');
        } else if (zero && isInt) {
            // The sign goes before the zeros and counts towards the width: "%05d" of -42 gives
            // "-0042".
            if (negative) out.push_back(u'-');
            out.append(pad, u'0');
            out += body;
        } else {
            out.append(pad, u' ');
            if (negative) out.push_back(u'-');
            out += body;
        }
        i = j + 1;
    }
    return out;
}

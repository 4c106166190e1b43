#pragma once
// Fills the placeholders of a language text. Language texts are never handed to printf:
// this formatter knows only %d, %i, %u, %x, %X (integers) and %s (texts), each with an
// optional "-" or "0" flag, a width and an "l" length letter (e.g. %03d, %08X, %5s).
// Placeholders take the arguments in order; a placeholder whose argument is missing or of
// the other kind, and every other "%" sequence, is copied as it stands.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct TextArg {
    enum Kind { Int, Text } kind;
    int64_t number = 0;
    std::u16string_view text;
    TextArg(int v) : kind(Int), number(v) {}
    TextArg(long v) : kind(Int), number(v) {}
    TextArg(long long v) : kind(Int), number(v) {}
    TextArg(unsigned v) : kind(Int), number(v) {}
    TextArg(std::u16string_view t) : kind(Text), text(t) {}
    TextArg(const char16_t* t) : kind(Text), text(t) {}
    TextArg(const std::u16string& t) : kind(Text), text(t) {}
};

std::u16string FormatText(std::u16string_view text, std::initializer_list<TextArg> args);

/*
 * Converts between TColor, which holds red in the low byte, then green and blue, and QColor.
 * Values marked as system colours are looked up in the palette's active group instead.
 */
#include "Colors.h"

QColor ColorToQColor(TColor color, const QPalette& palette)
{
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == static_cast<std::uint32_t>(clSystemColor)) {
        switch (value & 0xFFu) {
        case 5: return palette.color(QPalette::Active, QPalette::Base);
        case 8: return palette.color(QPalette::Active, QPalette::Text);
        case 13: return palette.color(QPalette::Active, QPalette::Highlight);
        case 14: return palette.color(QPalette::Active, QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Active, QPalette::Button);
        case 18: return palette.color(QPalette::Active, QPalette::ButtonText);
        default: return palette.color(QPalette::Active, QPalette::Window);
        }
    }
    // For example, 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

// Alpha is dropped and the top byte stays 0, so a converted system colour comes back as plain RGB.
TColor QColorToColor(const QColor& color)
{
    return static_cast<TColor>(static_cast<std::uint32_t>(color.red()) |
                               (static_cast<std::uint32_t>(color.green()) << 8) |
                               (static_cast<std::uint32_t>(color.blue()) << 16));
}

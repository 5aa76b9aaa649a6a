// Bitmap fonts of the menu and the overlays: two text fonts over one 54-character alphabet and
// a digits-only font for the tour strip.
#pragma once

#include <cstdint>

namespace vornak {

inline constexpr int FONT_GLYPH_COUNT = 54;

// The characters of FONT_SMALL and FONT_MEDIUM, in table order.
inline constexpr char FONT_ALPHABET[FONT_GLYPH_COUNT + 1] =
    " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-.:,'()+%?!><*=#";

// 4 x 5 cell, advance 5: row bit 3 is the leftmost column, bit 0 the rightmost.
inline constexpr int FONT_SMALL_COLUMNS = 4;
inline constexpr int FONT_SMALL_ROWS = 5;
inline constexpr int FONT_SMALL_ADVANCE = 5;
struct SmallGlyph {
    uint8_t code;
    uint8_t rows[FONT_SMALL_ROWS];  // top row first
};
extern const SmallGlyph FONT_SMALL[FONT_GLYPH_COUNT];

// 5 x 7 cell, advance 6: row bit 4 is the leftmost column, bit 0 the rightmost.
inline constexpr int FONT_MEDIUM_COLUMNS = 5;
inline constexpr int FONT_MEDIUM_ROWS = 7;
inline constexpr int FONT_MEDIUM_ADVANCE = 6;
struct MediumGlyph {
    uint8_t code;
    uint8_t rows[FONT_MEDIUM_ROWS];  // top row first
};
extern const MediumGlyph FONT_MEDIUM[FONT_GLYPH_COUNT];

// 3 x 5 cell, record n is the digit n: row bit 2 is the leftmost column, bit 0 the rightmost.
inline constexpr int FONT_DIGITS_COLUMNS = 3;
inline constexpr int FONT_DIGITS_ROWS = 5;
extern const uint8_t FONT_DIGITS[10][FONT_DIGITS_ROWS];

// Plain ASCII upper-casing: a-z become A-Z, every other byte (above 0x7F included) is unchanged.
constexpr uint8_t font_upper(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? uint8_t(ch - 'a' + 'A') : ch; }

// Index of a text byte's glyph in FONT_SMALL / FONT_MEDIUM after upper-casing; -1 when the
// alphabet lacks it.
int font_glyph_index(uint8_t ch);

}  // namespace vornak

#include "menu/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "menu/draw.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Ink of one glyph row by row, whatever the font: rows[r] bit (columns - 1 - k) is column k.
struct GlyphView {
    // Borrowed from the font table, not owned; the helpers below loop by reference so that this
    // points into the table and not into a loop copy.
    const uint8_t* rows;
    int row_count;
    int columns;
};

std::vector<GlyphView> small_glyphs() {
    std::vector<GlyphView> v;
    for (const SmallGlyph& g : FONT_SMALL) v.push_back({g.rows, FONT_SMALL_ROWS, FONT_SMALL_COLUMNS});
    return v;
}

std::vector<GlyphView> medium_glyphs() {
    std::vector<GlyphView> v;
    for (const MediumGlyph& g : FONT_MEDIUM) v.push_back({g.rows, FONT_MEDIUM_ROWS, FONT_MEDIUM_COLUMNS});
    return v;
}

bool ink(const GlyphView& g, int row, int column) { return (g.rows[row] >> (g.columns - 1 - column)) & 1; }

// Rows come out top to bottom, so front() is the highest inked row and back() the lowest. A blank
// glyph gives an empty list, on which neither may be called.
std::vector<int> inked_rows(const GlyphView& g) {
    std::vector<int> rows;
    for (int r = 0; r < g.row_count; ++r) {
        if (g.rows[r] != 0) rows.push_back(r);
    }
    return rows;
}

// The character must be in the alphabet: strchr returns null for others, and for '\0' it finds the
// terminator, one past the last glyph.
int glyph_index_of(char ch) { return static_cast<int>(std::strchr(FONT_ALPHABET, ch) - FONT_ALPHABET); }

TEST(Fonts, TablesFollowTheAlphabet) {
    // Fatal on purpose: the loop below indexes the alphabet up to FONT_GLYPH_COUNT, so a shorter
    // string must stop the test first.
    ASSERT_EQ(std::strlen(FONT_ALPHABET), static_cast<size_t>(FONT_GLYPH_COUNT));
    EXPECT_STREQ(FONT_ALPHABET, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-.:,'()+%?!><*=#");
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        SCOPED_TRACE(FONT_ALPHABET[i]);
        EXPECT_EQ(FONT_SMALL[i].code, static_cast<uint8_t>(FONT_ALPHABET[i]));
        EXPECT_EQ(FONT_MEDIUM[i].code, static_cast<uint8_t>(FONT_ALPHABET[i]));
    }
}

TEST(Fonts, GlyphsStayInTheirCellsAndDiffer) {
    struct Font {
        const char* name;
        std::vector<GlyphView> glyphs;
    };
    for (const Font& font : {Font{"small", small_glyphs()}, Font{"medium", medium_glyphs()}}) {
        SCOPED_TRACE(font.name);
        std::set<std::vector<uint8_t>> seen;
        int used_columns = 0, used_rows = 0;
        for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
            SCOPED_TRACE(FONT_ALPHABET[i]);
            const GlyphView& g = font.glyphs[i];
            std::vector<uint8_t> rows(g.rows, g.rows + g.row_count);
            for (uint8_t row : rows) {
                // A glyph row uses only its low bits. In a cell four columns wide, 0x10 >> 4 is 1
                // and fails.
                EXPECT_EQ(row >> g.columns, 0) << "ink outside the cell";
                used_columns |= row;
            }
            for (int r : inked_rows(g)) used_rows |= 1 << r;
            if (i == 0) {
                EXPECT_TRUE(inked_rows(g).empty()) << "the space has ink";
            } else {
                EXPECT_FALSE(inked_rows(g).empty()) << "blank glyph";
                // insert reports false in second when the same rows are already in the set. The
                // space is never inserted, as it is checked for being blank instead.
                EXPECT_TRUE(seen.insert(rows).second) << "same bitmap as an earlier glyph";
            }
        }
        // The OR over all glyphs must fill the cell: four columns need 0b1111. A font that left
        // one column or row empty throughout would fail here.
        EXPECT_EQ(used_columns, (1 << font.glyphs[0].columns) - 1) << "some column of the cell is never used";
        EXPECT_EQ(used_rows, (1 << font.glyphs[0].row_count) - 1) << "some row of the cell is never used";
    }
}

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::vector<uint8_t> rows_of(const GlyphView& g) { return std::vector<uint8_t>(g.rows, g.rows + g.row_count); }

std::vector<uint8_t> with_columns_swapped(std::vector<uint8_t> rows, int columns, int k) {
    const int left = columns - 1 - k, right = left - 1;  // bit positions of columns k and k + 1
    for (uint8_t& row : rows) {
        const int a = (row >> left) & 1, b = (row >> right) & 1;
        row = static_cast<uint8_t>((row & ~((1 << left) | (1 << right))) | (b << left) | (a << right));
    }
    return rows;
}

// At these sizes a glyph that is another with two neighbouring rows or columns swapped reads
// as that other one (an M whose bar slid down one row is an H), and a solid block inside the
// outline reads as a box.
TEST(Fonts, NoLetterOrDigitReadsAsAnother) {
    for (const auto& glyphs : {small_glyphs(), medium_glyphs()}) {
        SCOPED_TRACE(glyphs[0].row_count == FONT_SMALL_ROWS ? "small" : "medium");
        for (int a = 0; a < FONT_GLYPH_COUNT; ++a) {
            if (!is_letter_or_digit(FONT_ALPHABET[a])) continue;
            const GlyphView& g = glyphs[a];
            std::vector<std::vector<uint8_t>> near;
            for (int r = 0; r + 1 < g.row_count; ++r) {
                std::vector<uint8_t> rows = rows_of(g);
                std::swap(rows[r], rows[r + 1]);
                near.push_back(rows);
            }
            for (int k = 0; k + 1 < g.columns; ++k) near.push_back(with_columns_swapped(rows_of(g), g.columns, k));
            for (int b = 0; b < FONT_GLYPH_COUNT; ++b) {
                if (b == a || !is_letter_or_digit(FONT_ALPHABET[b])) continue;
                for (const std::vector<uint8_t>& rows : near) {
                    EXPECT_NE(rows, rows_of(glyphs[b]))
                        << FONT_ALPHABET[a] << " is " << FONT_ALPHABET[b] << " with two neighbouring rows or columns swapped";
                }
            }
            for (int r = 1; r + 2 < g.row_count; ++r) {
                for (int k = 1; k + 2 < g.columns; ++k) {
                    EXPECT_FALSE(ink(g, r, k) && ink(g, r, k + 1) && ink(g, r + 1, k) && ink(g, r + 1, k + 1))
                        << FONT_ALPHABET[a] << " has a solid block inside at row " << r << ", column " << k;
                }
            }
        }
    }
}

// Rows at the bottom whose ink keeps off both outer columns of the glyph.
int point_rows(const GlyphView& g) {
    int rightmost = 0;
    for (int r = 0; r < g.row_count; ++r) {
        for (int k = 0; k < g.columns; ++k) {
            if (ink(g, r, k)) rightmost = std::max(rightmost, k);
        }
    }
    int rows = 0;
    for (int r = g.row_count - 1; r >= 0 && g.rows[r] != 0 && !ink(g, r, 0) && !ink(g, r, rightmost); --r) ++rows;
    return rows;
}

TEST(Fonts, VClosesInAPointWhereUCurves) {
    for (const auto& glyphs : {small_glyphs(), medium_glyphs()}) {
        SCOPED_TRACE(glyphs[0].row_count);
        EXPECT_GE(point_rows(glyphs[glyph_index_of('V')]), 2);
        EXPECT_EQ(point_rows(glyphs[glyph_index_of('U')]), 1);
    }
}

TEST(Fonts, MarksSitWhereTheyBelong) {
    for (const auto& glyphs : {small_glyphs(), medium_glyphs()}) {
        const int bottom = glyphs[0].row_count - 1;
        SCOPED_TRACE(glyphs[0].row_count);
        const GlyphView& stop = glyphs[glyph_index_of('.')];
        EXPECT_EQ(inked_rows(stop), std::vector<int>{bottom});
        const GlyphView& comma = glyphs[glyph_index_of(',')];
        EXPECT_EQ(inked_rows(comma).back(), bottom);
        const GlyphView& apostrophe = glyphs[glyph_index_of('\'')];
        EXPECT_EQ(inked_rows(apostrophe).front(), 0);
        EXPECT_LE(inked_rows(apostrophe).back(), bottom / 2);

        // The zero carries a stroke from lower left to upper right inside its outline: some
        // inner pixel, and the letter O lacks it.
        const GlyphView& zero = glyphs[glyph_index_of('0')];
        const GlyphView& o = glyphs[glyph_index_of('O')];
        int slash_pixels = 0;
        // Skipping the first and last row and column leaves out the outline, so ink found here
        // belongs to the stroke. A four-column cell has only columns 1 and 2 inside.
        for (int r = 1; r < bottom; ++r) {
            for (int k = 1; k < zero.columns - 1; ++k) {
                slash_pixels += ink(zero, r, k);
                EXPECT_FALSE(ink(o, r, k));
            }
        }
        EXPECT_GE(slash_pixels, 2);
        // Lowest inner ink lies left of the highest.
        int low_col = -1, high_col = -1;
        // The scan runs downward, so high_col keeps the first ink met and low_col ends on the
        // last. Without inner ink both stay -1 and the comparison fails too.
        for (int r = 1; r < bottom; ++r) {
            for (int k = 1; k < zero.columns - 1; ++k) {
                if (ink(zero, r, k)) {
                    if (high_col < 0) high_col = k;
                    low_col = k;
                }
            }
        }
        EXPECT_LT(low_col, high_col);
    }
}

TEST(Fonts, DigitsFont) {
    std::set<std::vector<uint8_t>> seen;
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> rows(FONT_DIGITS[n], FONT_DIGITS[n] + FONT_DIGITS_ROWS);
        for (uint8_t row : rows) EXPECT_EQ(row >> FONT_DIGITS_COLUMNS, 0);
        EXPECT_TRUE(seen.insert(rows).second);
    }
    // Unlike in the other two fonts, zero is a plain outline here, with no stroke inside.
    const std::vector<uint8_t> rectangle = {0b111, 0b101, 0b101, 0b101, 0b111};
    EXPECT_EQ(std::vector<uint8_t>(FONT_DIGITS[0], FONT_DIGITS[0] + 5), rectangle);
}

TEST(Fonts, LookupUpperCasesPlainAsciiOnly) {
    struct Case {
        int ch;
        int index;
    };
    // Indexes follow the alphabet: space 0, A to Z 1 to 26, digits 27 to 36, '#' last at 53. '[',
    // '`' and '{' border the letter ranges and catch an off-by-one in the case folding. 0xC1 and
    // 0xE1 are 'A' and 'a' with the top bit set, so a lookup that masked that bit would wrongly
    // find A.
    const Case cases[] = {
        {' ', 0},   {'A', 1},    {'a', 1},    {'z', 26},   {'Z', 26},  {'0', 27},   {'9', 36},
        {'/', 37},  {'#', 53},   {'\t', -1},  {'\n', -1},  {'~', -1},  {'[', -1},   {'`', -1},
        {'{', -1},  {0x00, -1},  {0x7F, -1},  {0xC1, -1},  {0xE1, -1}, {0xFF, -1},  {0x80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(font_glyph_index(static_cast<uint8_t>(c.ch)), c.index);
    }
    for (int b = 0x80; b <= 0xFF; ++b) EXPECT_EQ(font_upper(static_cast<uint8_t>(b)), b);
}

// The sheet of every glyph: cells shaded so their bounds show, ink white, scaled 4x.
constexpr int SHEET_WIDTH = 112;
constexpr int SHEET_HEIGHT = 67;
constexpr int SHEET_SCALE = 4;
constexpr uint32_t SHEET_BACK = 0xFF101418;
constexpr uint32_t SHEET_CELL = 0xFF2A3444;
constexpr uint32_t SHEET_INK = 0xFFFFFFFF;
// The 54 glyphs make three full lines. Eighteen medium advances of 6 take 108 pixels, which with 2
// on either side gives the sheet width of 112.
constexpr int PER_LINE = 18;

std::vector<uint32_t> glyph_sheet() {
    std::vector<uint32_t> sheet(SHEET_WIDTH * SHEET_HEIGHT, SHEET_BACK);
    uint32_t* p = sheet.data();
    const std::string alphabet = FONT_ALPHABET;
    for (int line = 0; line * PER_LINE < FONT_GLYPH_COUNT; ++line) {
        const std::string text = alphabet.substr(line * PER_LINE, PER_LINE);
        // Small lines start at y = 2, 10 and 18, medium ones at 28, 38 and 48, and the digits
        // follow at 60.
        const int small_y = 2 + 8 * line, medium_y = 28 + 10 * line;
        for (size_t i = 0; i < text.size(); ++i) {
            const int at = static_cast<int>(i);
            // Cells go down before the text; in the other order they would wipe out the ink. They
            // are placed by the advance constants, so a drawer that advanced differently would
            // show as ink out of its cell.
            fill_rect(p, SHEET_WIDTH, SHEET_HEIGHT, 2 + FONT_SMALL_ADVANCE * at, small_y,
                      FONT_SMALL_COLUMNS, FONT_SMALL_ROWS, SHEET_CELL);
            fill_rect(p, SHEET_WIDTH, SHEET_HEIGHT, 2 + FONT_MEDIUM_ADVANCE * at, medium_y,
                      FONT_MEDIUM_COLUMNS, FONT_MEDIUM_ROWS, SHEET_CELL);
        }
        draw_text_small(p, SHEET_WIDTH, SHEET_HEIGHT, 2, small_y, text, SHEET_INK);
        draw_text_medium(p, SHEET_WIDTH, SHEET_HEIGHT, 2, medium_y, text, SHEET_INK);
    }
    for (int n = 0; n < 10; ++n) {
        const int x = 2 + 4 * n, y = 60;
        fill_rect(p, SHEET_WIDTH, SHEET_HEIGHT, x, y, FONT_DIGITS_COLUMNS, FONT_DIGITS_ROWS, SHEET_CELL);
        for (int r = 0; r < FONT_DIGITS_ROWS; ++r) {
            for (int k = 0; k < FONT_DIGITS_COLUMNS; ++k) {
                if ((FONT_DIGITS[n][r] >> (FONT_DIGITS_COLUMNS - 1 - k)) & 1) {
                    // The digits are plotted straight from their table, so this part of the sheet
                    // tests the bitmaps and no drawer.
                    sheet[(y + r) * SHEET_WIDTH + x + k] = SHEET_INK;
                }
            }
        }
    }
    return sheet;
}

std::string as_ppm(const std::vector<uint32_t>& picture, int width, int height, int scale) {
    std::string out = "P6\n" + std::to_string(width * scale) + " " + std::to_string(height * scale) + "\n255\n";
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            // Integer division repeats a source pixel scale times across and down: at 4x, output
            // columns 0 to 3 read column 0, and 112x67 becomes 448x268.
            const uint32_t c = picture[(y / scale) * width + x / scale];
            out += static_cast<char>((c >> 16) & 0xFF);
            out += static_cast<char>((c >> 8) & 0xFF);
            out += static_cast<char>(c & 0xFF);
        }
    }
    return out;
}

TEST(Fonts, GlyphSheetMatchesCommittedPicture) {
    const std::string actual = as_ppm(glyph_sheet(), SHEET_WIDTH, SHEET_HEIGHT, SHEET_SCALE);
    const fs::path expected_path = fs::path(VORNAK_SOURCE_DIR) / "tests" / "fixtures" / "fonts" / "glyphs_4x.ppm";
    std::ifstream in(expected_path, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() != actual) {
        const fs::path written = test::process_folder() / "glyphs_4x.actual.ppm";
        std::ofstream(written, std::ios::binary) << actual;
        ADD_FAILURE() << "glyph sheet differs from " << expected_path << "; this build's sheet is in " << written;
    }
}

}  // namespace
}  // namespace vornak

// Software drawing into an ARGB picture (colour words 0xAARRGGBB, pitch = width).
// Every primitive clips each pixel to the picture and never wraps into a neighbouring row;
// a null picture draws nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace vornak {

// Solid rectangle, top-left (x, y), w columns by h rows.
void fill_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
               int32_t h, uint32_t colour);

// Scales red, green and blue by keep / 256 (keep is held to 0..256); alpha becomes 0xFF.
void darken_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                 int32_t h, int32_t keep);

// Mixes each pixel with the colour, keeping keep / 256 of the pixel (keep is held to 0..256);
// alpha becomes 0xFF.
void tint_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
               int32_t h, uint32_t colour, int32_t keep);

// Border of the rectangle, thickness pixels wide on all four sides; the inside is kept.
void draw_outline(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                  int32_t h, int32_t thickness, uint32_t colour);

// Text with FONT_SMALL (advance 5) / FONT_MEDIUM (advance 6), top-left of the first cell at
// (x, y). Letters are upper-cased; bytes outside the alphabet leave a blank cell.
void draw_text_small(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                     std::string_view text, uint32_t colour);
void draw_text_medium(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                      std::string_view text, uint32_t colour);

// A mixer-page button, 15 rows high and w wide; selected adds a two-pixel ring in the accent.
void draw_button(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                 std::string_view label, bool selected, uint32_t accent);

}  // namespace vornak

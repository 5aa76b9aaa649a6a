// Drawing the open menu into the ARGB frame: panel, tabs, rows and the page bodies.
#pragma once

#include <cstdint>

#include "menu/menu.h"

namespace vornak {

// Colour words of the menu panel.
inline constexpr uint32_t MENU_TITLE = 0xFFFFE070;
inline constexpr uint32_t MENU_HIGHLIGHT = 0xFFFFD040;
inline constexpr uint32_t MENU_TEXT = 0xFFDCE4EE;
inline constexpr uint32_t MENU_QUIET = 0xFF8896AA;
inline constexpr uint32_t MENU_CURRENT_TAB = 0xFFFF5A5A;
inline constexpr uint32_t MENU_OTHER_TAB = 0xFF6FD3FF;
inline constexpr uint32_t MENU_BAR_EMPTY = 0xFF2A3448;
inline constexpr uint32_t MENU_BORDER = 0xFF4A6A9A;
inline constexpr uint32_t MENU_PANEL_TINT = 0xFF0E1626;
inline constexpr uint32_t MENU_TEST_BOX = 0xFF0A0F16;
inline constexpr uint32_t MENU_CROSSHAIR = 0xFF33465E;
inline constexpr uint32_t MENU_DEADZONE_TINT = 0xFF1A2436;

// The panel rectangle for a frame of width x height; right and bottom are the first column
// and row past it.
struct MenuPanel {
    int32_t left, top, right, bottom, width, height;
};
MenuPanel menu_panel(int32_t width, int32_t height);

// Index of the first row drawn when a page has more rows than fit: the selected row stays in
// view, and the last selectable row brings the info rows after it into view as well.
int32_t menu_first_visible_row(const std::vector<MenuItem>& rows, int32_t selected, int32_t capacity);

void draw_menu(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height);
void draw_controls_legend(uint32_t* pixels, int32_t width, int32_t height, int32_t left, int32_t top);
void draw_steering_setup(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, int32_t left,
                         int32_t top);

// The MIXER tab's four page bodies (mixer_pages.cpp).
void draw_mixer_page(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, int32_t left,
                     int32_t top);
void draw_chorus_page(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, int32_t left,
                      int32_t top);
void draw_reverb_page(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, int32_t left,
                      int32_t top);
void draw_sfx_lanes_page(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, int32_t left,
                         int32_t top);

}  // namespace vornak

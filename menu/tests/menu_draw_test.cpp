/*
 * Draws the menu into in-memory frames and compares pixels, text and whole frames with expected
 * values. Apart from FirstVisibleRow, the tests start from a Settings that fresh_menu() ties to a
 * MenuState, set the tab, page, row or capture fields they need by hand and call draw(), which
 * returns a new Frame. Drawing takes the state as const, so one state can be drawn, altered and
 * drawn again, and the two frames compared. Fixed coordinates belong to the 320 x 224 frame, where
 * the panel covers x 8 to 311 and y 8 to 215.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame_check.h"
#include "menu/menu_draw.h"
#include "menu_script.h"

namespace vornak {
namespace {

using test::darken;
using test::Frame;
using test::fresh_menu;
using test::panel_tint;
using test::text_at;

constexpr uint32_t BLACK = 0xFF000000u;
// What the panel tint makes of a black pixel. Tests on a black frame use it to mean "panel
// background, nothing drawn here".
constexpr uint32_t PANEL_ON_BLACK = 0xFF0C1321u;

// Height is fixed at 224 because the expected y values rely on it. The frame starts as one flat
// colour, so a pixel the menu did not touch still equals fill.
Frame draw(const MenuState& m, int32_t w = 320, uint32_t fill = BLACK) {
    Frame f(w, 224, fill);
    draw_menu(m, f.data(), f.width, f.height);
    return f;
}

TEST(MenuDraw, ClosedMenuOrNullFrameDrawsNothing) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.open = 0;
    // An uneven fill value, so that a write of black, white or a menu colour would show up in the
    // whole-frame comparison.
    const Frame untouched(320, 224, 0x12345678u);
    EXPECT_EQ(draw(m, 320, 0x12345678u), untouched);
    m.open = 1;
    draw_menu(m, nullptr, 320, 224);  // must not crash
    // Open, but with no Settings attached: the drawing code has to check for that as well as for
    // the open flag.
    MenuState no_settings;
    no_settings.open = 1;
    EXPECT_EQ(draw(no_settings, 320, 0x12345678u), untouched);
}

TEST(MenuDraw, PanelGeometryAndTint) {
    struct Case {
        int32_t width, left, right;
    };
    // The panel keeps its 304 pixels and is centred: (320 - 304) / 2 = 8, (426 - 304) / 2 = 61,
    // (512 - 304) / 2 = 104. The right edge is exclusive, so it is left + 304.
    for (const Case c : {Case{320, 8, 312}, Case{426, 61, 365}, Case{512, 104, 408}}) {
        SCOPED_TRACE(c.width);
        const MenuPanel p = menu_panel(c.width, 224);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.right, c.right);
        EXPECT_EQ(p.top, 8);
        EXPECT_EQ(p.bottom, 216);
        EXPECT_EQ(p.width, 304);
        EXPECT_EQ(p.height, 208);

        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = TAB_DIP_SW;
        // The last fill has a zero alpha byte, which must also survive unchanged outside the
        // panel.
        for (uint32_t fill : {0xFFFFFFFFu, BLACK, 0x00406080u}) {
            const Frame f = draw(m, c.width, fill);
            // Outside the panel the picture keeps its pixels exactly.
            for (int32_t y = 0; y < 224; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const bool inside = x >= c.left && x < c.right && y >= 8 && y < 216;
                    if (!inside) {
                        ASSERT_EQ(f.at(x, y), fill) << x << "," << y;
                    }
                }
            // Border two pixels thick on every side, then the tint inside.
            for (int32_t d : {0, 1}) {
                EXPECT_EQ(f.at(c.left + d, 100), MENU_BORDER);
                EXPECT_EQ(f.at(c.right - 1 - d, 100), MENU_BORDER);
                // Column left + 150 lies well away from the corners, so only the top and bottom
                // borders can colour it: rows 8 and 9, then 215 and 214.
                EXPECT_EQ(f.at(c.left + 150, 8 + d), MENU_BORDER);
                EXPECT_EQ(f.at(c.left + 150, 215 - d), MENU_BORDER);
            }
            // First column inside the border, left of both the row marker and the labels, so no
            // text can cover the tint.
            EXPECT_EQ(f.at(c.left + 2, 100), panel_tint(fill));
            // Row 195 falls in the gap between the end of the row list and the help line at 204.
            EXPECT_EQ(f.at(c.left + 150, 205 - 10), panel_tint(fill));
        }
        // White comes out exactly 32 higher than black in each channel (44 against 12, 51 against
        // 19, 65 against 33), so the picture behind the panel stays faintly visible.
        EXPECT_EQ(panel_tint(0xFFFFFFFFu), 0xFF2C3341u);  // 44, 51, 65
        EXPECT_EQ(panel_tint(BLACK), PANEL_ON_BLACK);      // 12, 19, 33
    }
}

TEST(MenuDraw, TitleMakerTabsAndHelp) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    const Frame f = draw(m);
    EXPECT_TRUE(text_at(f, 16, 16, "Vornak", MENU_TITLE, true));
    // The title underline is 78 pixels long, x 16 to 93; the next check makes sure it stops there.
    for (int32_t x = 16; x <= 93; ++x) EXPECT_EQ(f.at(x, 25), MENU_TITLE) << x;
    EXPECT_EQ(f.at(94, 25), PANEL_ON_BLACK);
    EXPECT_TRUE(text_at(f, 312 - 78, 17, "QUASTEL 2026", MENU_QUIET));
    // Offsets from the panel's left edge. A small letter takes 5 pixels and tabs are 12 apart, so
    // CONTROLS at 29 ends at 69 and DIP SW starts at 81. All six take 185 + 60 = 245 pixels, and
    // (304 - 245) / 2 rounds down to 29. Renaming a tab shifts the others.
    const int32_t tab_x[6] = {29, 81, 123, 170, 207, 244};
    const char* titles[6] = {"CONTROLS", "DIP SW", "DISPLAY", "SOUND", "MIXER", "SYSTEM"};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(text_at(f, 8 + tab_x[i], 35, titles[i], i == TAB_SOUND ? MENU_CURRENT_TAB : MENU_OTHER_TAB));
    // Only the current tab is underlined, over its own width.
    EXPECT_EQ(f.at(8 + 170, 41), MENU_CURRENT_TAB);
    // SOUND is five letters, 25 pixels, so its underline ends at offset 24 and offset 25 is panel
    // again.
    EXPECT_EQ(f.at(8 + 170 + 24, 41), MENU_CURRENT_TAB);
    EXPECT_EQ(f.at(8 + 170 + 25, 41), PANEL_ON_BLACK);
    EXPECT_EQ(f.at(8 + 29, 41), PANEL_ON_BLACK);
    EXPECT_TRUE(text_at(f, 16, 204, "UP/DN SEL  L/R CHG  Q/E TAB  ENTER OK  TAB EXIT", MENU_QUIET));
}

TEST(MenuDraw, RowsValuesAndMarker) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_DIP_SW;
    // Rows are 10 pixels apart from y 56, which puts row 2 at 76 and the info row with index 8 at
    // 136.
    m.row = 2;
    const Frame f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 56, "COIN A", MENU_TEXT));
    // Values are right-aligned 10 pixels inside the panel edge: five letters of 5 pixels start at
    // 312 - 10 - 25 = 277, and the seven of UPRIGHT at 267.
    EXPECT_TRUE(text_at(f, 312 - 10 - 25, 56, "1C/1C", MENU_TEXT));
    EXPECT_TRUE(text_at(f, 11, 76, ">", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 18, 76, "CABINET", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 312 - 10 - 35, 76, "UPRIGHT", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 18, 136, "COIN A/B = RATES  CREDITS = START", MENU_QUIET));
    // Looking for the marker in the background colour demands that its pixels are all plain panel.
    // A negated search in the highlight colour would pass with just one pixel missing.
    EXPECT_TRUE(text_at(f, 11, 56, ">", PANEL_ON_BLACK));  // no marker on unselected rows
}

TEST(MenuDraw, SelectionPastTheEndDrawsTheLastRow) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    m.row = 8;
    const Frame last = draw(m);
    // Drawing limits the row for its own use: 50 gives the picture of row 8, and a negative row
    // that of row 0. The stored row is left for the input handler to correct.
    m.row = 50;
    EXPECT_EQ(draw(m), last);
    EXPECT_EQ(m.row, 50);
    m.row = -3;
    m.tab = TAB_SOUND;
    const Frame neg = draw(m);
    m.row = 0;
    EXPECT_EQ(draw(m), neg);
}

TEST(MenuDraw, InfoRowSelectedKeepsItsColourAndNoMarker) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_DIP_SW;
    // Row 10 is an info row, drawn at 56 + 10 x 10 = 156. Drawing does not move the selection to a
    // neighbour; it just leaves out highlight and marker.
    m.row = 10;
    const Frame f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 156, "DIPS APPLY ON GAME RESET", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 11, 156, ">", PANEL_ON_BLACK));
}

TEST(MenuDraw, LevelBars) {
    struct Case {
        int32_t volume, filled;
    };
    // The bar is 44 pixels for a volume of 200, rounded down: 4 x 44 / 200 = 0.88 gives no pixel,
    // 5 gives 1.1 and so one. 250 is over the range and fills the bar without running past it.
    for (const Case c : {Case{4, 0}, Case{5, 1}, Case{100, 22}, Case{200, 44}, Case{250, 44}, Case{0, 0}}) {
        SCOPED_TRACE(c.volume);
        Settings s;
        s.sfx_volume = c.volume;
        MenuState m = fresh_menu(s);
        m.tab = TAB_SOUND;
        // The bar under test belongs to row 1. Selecting row 0 shows it in its unselected colour,
        // selecting row 1 in the highlight, with the same filled length.
        for (int32_t selected : {0, 1}) {
            m.row = selected;
            const Frame f = draw(m);
            const uint32_t fill = selected == 1 ? MENU_HIGHLIGHT : MENU_OTHER_TAB;
            const int32_t y = 8 + 58;  // row 1
            for (int32_t x = 0; x < 44; ++x)
                for (int32_t dy = 0; dy < 5; ++dy)
                    ASSERT_EQ(f.at(312 - 84 + x, y + dy), x < c.filled ? fill : MENU_BAR_EMPTY) << x;
            // One pixel to the left of the bar and one to its right (x 227 and 272) must be
            // untouched panel.
            EXPECT_EQ(f.at(312 - 85, y), PANEL_ON_BLACK);
            EXPECT_EQ(f.at(312 - 40, y), PANEL_ON_BLACK);
        }
    }
}

TEST(MenuDraw, HeadsAndHelpOfSubPages) {
    struct Case {
        const char* name;
        int32_t tab, controls_page, sound_page, mixer_page, capture, inputs_held, send_target;
        uint8_t locked;
        const char* head;
        uint32_t head_colour;
        const char* help;
    };
    // For a capture, the name in the head comes from the selected row and the prompt from the
    // capture number. Capture 104 therefore still says GAS AXIS, because row 4 is selected, but
    // asks for a button, while 121 asks for an axis. With inputs held the head changes and the
    // help line does not.
    const Case cases[] = {
        {"sound test", TAB_SOUND, 0, 1, 0, -1, 0, 0, 1, "SOUND TEST", MENU_HIGHLIGHT,
         "UP/DN SEL  ENTER PLAY  BACK STOP"},
        {"bindings", TAB_CONTROLS, 1, 0, 0, -1, 0, 0, 1, "CONTROLLER BINDINGS", MENU_HIGHLIGHT,
         "UP/DN SEL  ENTER BIND  BACKSPACE BACK"},
        {"axis capture", TAB_CONTROLS, 1, 0, 0, 121, 0, 0, 1, "BIND GAS AXIS  MOVE STICK/TRIGGER", MENU_CURRENT_TAB,
         "MOVE STICK OR TRIGGER  BACKSPACE CANCEL"},
        {"button capture", TAB_CONTROLS, 1, 0, 0, 104, 0, 0, 1, "BIND GAS AXIS  PRESS BUTTON", MENU_CURRENT_TAB,
         "PRESS A CONTROLLER BUTTON  BACKSPACE CANCEL"},
        {"inputs held", TAB_CONTROLS, 1, 0, 0, 120, 1, 0, 1, "RELEASE INPUTS", MENU_CURRENT_TAB,
         "MOVE STICK OR TRIGGER  BACKSPACE CANCEL"},
        {"steering", TAB_CONTROLS, 2, 0, 0, -1, 0, 0, 1, "STEERING SETUP", MENU_HIGHLIGHT,
         "UP/DN SEL  L/R CHG  BACKSPACE BACK"},
        {"mixer locked", TAB_MIXER, 0, 0, 3, -1, 0, 0, 1, "MIXER LOCKED - PRESS ENTER TO ENABLE", MENU_HIGHLIGHT,
         "ENTER ENABLE MIXER  BACKSPACE BACK"},
        {"chorus", TAB_MIXER, 0, 0, 1, -1, 0, 0, 0, "CHORUS EFFECTS", MENU_HIGHLIGHT,
         "UP/DN SEL L/R CHG ENTER TGL BACKSPACE BACK"},
        {"reverb", TAB_MIXER, 0, 0, 2, -1, 0, 0, 0, "PLATE REVERB", MENU_HIGHLIGHT,
         "UP/DN SEL L/R CHG ENTER TGL BACKSPACE BACK"},
        {"unknown mixer page is reverb", TAB_MIXER, 0, 0, 6, -1, 0, 0, 0, "PLATE REVERB", MENU_HIGHLIGHT,
         "UP/DN SEL L/R CHG ENTER TGL BACKSPACE BACK"},
        {"lanes", TAB_MIXER, 0, 0, 3, -1, 0, 0, 0, "SFX1  VOL 130", MENU_HIGHLIGHT,
         "L/R SEL UP/DN VOL S SOLO BACKSPACE BACK"},
        {"strips chorus send", TAB_MIXER, 0, 0, 0, -1, 0, 0, 0, "B  YM1 VOL 100 C0 R0", MENU_HIGHLIGHT,
         "L/R SEL UP/DN VOL +/- CHORUS S SOLO R REVERB"},
        {"strips reverb send", TAB_MIXER, 0, 0, 0, -1, 0, 1, 0, "B  YM1 VOL 100 C0 R0", MENU_HIGHLIGHT,
         "L/R SEL UP/DN VOL +/- REVERB S SOLO R CHORUS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = c.tab;
        m.controls_page = c.controls_page;
        m.sound_page = c.sound_page;
        m.mixer_page = c.mixer_page;
        m.capture = c.capture;
        m.inputs_held = static_cast<uint8_t>(c.inputs_held);
        m.send_target = c.send_target;
        m.mixer_locked = c.locked;
        // Row 4 of the bindings page is GAS AXIS, the name the capture heads expect.
        m.row = c.tab == TAB_CONTROLS && c.controls_page == 1 ? 4 : 0;
        const Frame f = draw(m);
        const bool steering = c.controls_page == 2;
        // The lock counts on the MIXER tab alone. Several cases on other tabs keep locked at 1 and
        // must still show their normal head.
        const bool lock_text = c.tab == TAB_MIXER && c.locked;
        // The steering head stands right of the test box at 112, mixer heads at 20 and the rest at
        // 18. The lock text sits one pixel higher than an ordinary head.
        const int32_t x = steering ? 112 : c.tab == TAB_MIXER ? 20 : 18;
        EXPECT_TRUE(text_at(f, x, lock_text ? 51 : 52, c.head, c.head_colour));
        EXPECT_TRUE(text_at(f, 16, 204, c.help, MENU_QUIET));
    }
}

TEST(MenuDraw, ControlsLegendUnderTheMainRows) {
    Settings s;
    MenuState m = fresh_menu(s);
    const Frame f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 56, "PUSH START", MENU_HIGHLIGHT));
    // The legend is a three-column table at x 18, 80 and 182. Its heading is at y 116 and entries
    // follow every 10 pixels from 126, so COIN, the sixth, is at 176.
    EXPECT_TRUE(text_at(f, 18, 116, "CONTROL", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 80, 116, "KEYBOARD", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 182, 116, "PAD", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 18, 126, "STEER", MENU_TEXT));
    EXPECT_TRUE(text_at(f, 80, 126, "ARROWS / A D", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 18, 176, "COIN", MENU_TEXT));
    EXPECT_TRUE(text_at(f, 80, 176, "5 / C", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 182, 176, "PAD BACK", MENU_QUIET));
    // Not on the sub-pages.
    m.controls_page = 1;
    EXPECT_FALSE(text_at(draw(m), 18, 116, "CONTROL", MENU_QUIET));
}

TEST(MenuDraw, MixerLockBandDarkensThePage) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    // The chorus page has a heading inside the band. It must come out darkened, not erased, which
    // means the lock is painted over the finished page; the other order would leave that heading
    // bright.
    m.mixer_page = 1;
    m.mixer_locked = 0;
    const Frame open = draw(m);
    m.mixer_locked = 1;
    const Frame locked = draw(m);
    // Rows top + 40 .. top + 50 from left + 8 for panel width - 16, except the lock text.
    Frame text(320, 224, 0u);
    // Draws the lock text alone with colour 1 on a zero frame. Nonzero pixels then mark the
    // letters, which the darkening check has to skip.
    draw_text_small(text.data(), 320, 224, 20, 51, "MIXER LOCKED - PRESS ENTER TO ENABLE", 1u);
    for (int32_t y = 48; y <= 58; ++y)
        for (int32_t x = 16; x < 304; ++x)
            if (text.at(x, y) == 0) {
                ASSERT_EQ(locked.at(x, y), darken(open.at(x, y), 36)) << x << "," << y;
            }
    // The pixels just outside the four sides of the band must be the same in both frames.
    EXPECT_EQ(locked.at(15, 50), open.at(15, 50));
    EXPECT_EQ(locked.at(304, 50), open.at(304, 50));
    EXPECT_EQ(locked.at(100, 47), open.at(100, 47));
    EXPECT_EQ(locked.at(100, 59), open.at(100, 59));
}

TEST(MenuDraw, RowLimitsAndScrolling) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SYSTEM;
    // Fourteen rows fit from top + 48; the fifteenth (the dip-switch bytes) waits for scrolling.
    Frame f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 56, "RESET GAME", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 18, 186, "F9/F10", MENU_QUIET));
    EXPECT_FALSE(text_at(f, 18, 196, "SWA FF SWB EA", MENU_QUIET));
    // On the last selectable row the trailing info rows come into view: one row up.
    m.row = 5;
    f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 56, "CLOSE MENU", MENU_TEXT));
    EXPECT_TRUE(text_at(f, 18, 96, "SPECIAL TOUR MODE", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 18, 186, "SWA FF SWB EA", MENU_QUIET));
    EXPECT_FALSE(text_at(f, 18, 56, "RESET GAME", MENU_TEXT));
    // Nothing is drawn below bottom - 22 in any case.
    for (int32_t y = 195; y < 204; ++y)
        for (int32_t x = 10; x < 310; ++x) ASSERT_EQ(f.at(x, y), PANEL_ON_BLACK) << x << "," << y;

    // The bindings page has exactly its thirteen rows from top + 58.
    m.tab = TAB_CONTROLS;
    m.controls_page = 1;
    // This list starts 10 pixels lower to leave room for the page head. Row 12, BACK, lands on 66
    // + 120 = 186, the last place available, so a further row would have to scroll.
    m.row = 12;
    f = draw(m);
    EXPECT_TRUE(text_at(f, 18, 66, "STEER LEFT", MENU_TEXT));
    EXPECT_TRUE(text_at(f, 18, 186, "BACK", MENU_HIGHLIGHT));
}

TEST(MenuDraw, FirstVisibleRow) {
    // Builds a list from a string, "i" for an info row and any other letter for a selectable one.
    // Labels stay empty because the cases differ in kind and position alone.
    auto rows_of = [](const char* kinds) {
        std::vector<MenuItem> rows;
        for (const char* k = kinds; *k; ++k) rows.push_back(MenuItem{"", "", *k == 'i' ? ITEM_INFO : ITEM_VALUE, 0, -1});
        return rows;
    };
    struct Case {
        const char* kinds;
        int32_t selected, capacity, first;
    };
    // In "vvviiii" with four places, showing the whole tail would start at 7 - 4 = 3 and hide
    // selected row 2, so the start is held at 2. In "vvvivv" row 2 is not the last selectable row,
    // so the info row after it does not move the view. No capacity gives 0.
    const Case cases[] = {
        {"vvvv", 3, 4, 0},        // everything fits
        {"vvvvvv", 0, 4, 0},
        {"vvvvvv", 3, 4, 0},
        {"vvvvvv", 4, 4, 1},      // the selection pulls the view down
        {"vvvvvv", 5, 4, 2},
        {"vvviiii", 2, 4, 2},     // last selectable row: the info rows after it show, it stays in view
        {"vviiiiiii", 1, 4, 1},   // more trailing info than fits: the selection stays visible
        {"vvvivv", 2, 4, 0},
        {"vv", 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_first_visible_row(rows_of(c.kinds), c.selected, c.capacity), c.first) << c.kinds << c.selected;
}

TEST(MenuDraw, SteeringSetupBoxAndDeadZone) {
    struct Case {
        int32_t deadzone, half;
    };
    // Half the side of the square is 0.4 of the dead zone, rounded down: 18 gives 7.2, so 7, and 2
    // gives nothing. Values above 40 are drawn as 40, hence 16 for 100.
    for (const Case c : {Case{2, 0}, Case{3, 1}, Case{18, 7}, Case{40, 16}, Case{100, 16}}) {
        SCOPED_TRACE(c.deadzone);
        Settings s;
        s.steer_deadzone = c.deadzone;
        MenuState m = fresh_menu(s);
        m.controls_page = 2;
        m.test_axis = 32767;  // marker at the right end, clear of the square
        m.test_wheel = 128;
        const Frame f = draw(m);
        // Box border and body.
        EXPECT_EQ(f.at(18, 52), MENU_BORDER);
        EXPECT_EQ(f.at(101, 107), MENU_BORDER);
        EXPECT_EQ(f.at(102, 80), PANEL_ON_BLACK);
        EXPECT_EQ(f.at(19, 53), MENU_TEST_BOX);
        // Dead-zone square around the centre (60, 80), off the crosshair.
        const uint32_t tinted = 0xFF151D2Cu;  // (c x 76 + C x 180) >> 8 over the box body
        // Walking the diagonal keeps clear of the crosshair on column 60 and row 80, and going to
        // 20 passes the largest square, 16.
        for (int32_t d = 1; d <= 20; ++d) {
            const bool in = d <= c.half;
            EXPECT_EQ(f.at(60 - d, 80 - d), in ? tinted : MENU_TEST_BOX) << d;
            if (d < c.half) {
                EXPECT_EQ(f.at(60 + d, 80 + d), tinted) << d;
            }
        }
        // The square includes its left and top edge but not its right and bottom one: with half 7
        // it covers x 53 to 66, and 67 is box again.
        if (c.half > 0) {
            EXPECT_EQ(f.at(60 + c.half, 80 + c.half), MENU_TEST_BOX);
        }
        // Crosshair.
        EXPECT_EQ(f.at(60, 56), MENU_CROSSHAIR);
        EXPECT_EQ(f.at(60, 103), MENU_CROSSHAIR);
        EXPECT_EQ(f.at(60, 104), MENU_TEST_BOX);
        EXPECT_EQ(f.at(22, 80), MENU_CROSSHAIR);
        EXPECT_EQ(f.at(90, 80), MENU_CROSSHAIR);
        EXPECT_EQ(f.at(21, 80), MENU_TEST_BOX);
        EXPECT_TRUE(text_at(f, 18, 112, "MOVE SELECTED AXIS TO TEST", MENU_QUIET));
        EXPECT_TRUE(text_at(f, 18, 124, "STEER DEADZONE", MENU_HIGHLIGHT));
    }
}

TEST(MenuDraw, SteeringMarkerAndReadouts) {
    struct Case {
        int32_t axis_binding, test_axis, dx, dy;
        const char* axis_text;
        const char* value_text;
    };
    // Full deflection is 37 pixels sideways or 23 up and down, cut towards zero: 16384 x 37 /
    // 32767 = 18.5 gives 18. Axes 1 and 3 move the marker vertically, the other cases
    // horizontally. 100000 is limited to full deflection, and -32768 still reads -100%.
    const Case cases[] = {
        {0, 0, 0, 0, "AXIS LEFT X", "VALUE +0%"},
        {0, 16384, 18, 0, "AXIS LEFT X", "VALUE +50%"},
        {0, -32768, -37, 0, "AXIS LEFT X", "VALUE -100%"},
        {0, 32767, 37, 0, "AXIS LEFT X", "VALUE +100%"},
        {1, -32768, 0, -23, "AXIS LEFT Y", "VALUE -100%"},
        {3, 16384, 0, 11, "AXIS RIGHT Y", "VALUE +50%"},
        {5, 100000, 37, 0, "AXIS RIGHT TRIGGER", "VALUE +100%"},
        {-1, 0, 0, 0, "AXIS UNBOUND", "VALUE +0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test_axis);
        Settings s;
        s.pad_steer_axis = c.axis_binding;
        MenuState m = fresh_menu(s);
        m.controls_page = 2;
        m.test_axis = c.test_axis;
        const Frame f = draw(m);
        const int32_t mx = 60 + c.dx, my = 80 + c.dy;
        // The marker is a plus with arms of two pixels. The third pixel out may be box or
        // crosshair, so it is just checked not to be the highlight.
        for (int32_t d = -2; d <= 2; ++d) {
            EXPECT_EQ(f.at(mx + d, my), MENU_HIGHLIGHT);
            EXPECT_EQ(f.at(mx, my + d), MENU_HIGHLIGHT);
        }
        EXPECT_NE(f.at(mx + 3, my), MENU_HIGHLIGHT);
        EXPECT_NE(f.at(mx, my - 3), MENU_HIGHLIGHT);
        EXPECT_TRUE(text_at(f, 112, 52, "STEERING SETUP", MENU_HIGHLIGHT));
        EXPECT_TRUE(text_at(f, 112, 64, c.axis_text, MENU_QUIET));
        EXPECT_TRUE(text_at(f, 112, 76, c.value_text, MENU_QUIET));
        EXPECT_TRUE(text_at(f, 112, 88, "WHEEL 128", MENU_QUIET));
    }
}

TEST(MenuDraw, SteeringWheelBar) {
    // x0 = left + 104 = 112, span 174, centre x0 + 87 = 199; rows top + 92 .. top + 98.
    struct Case {
        int32_t wheel, pos;
        uint32_t fill;
    };
    // Wheel values are held to 32..224 and spread over 173 steps: 160 gives 128 x 173 / 192 = 115,
    // so 112 + 115 = 227. At 128 the result is 86, one short of the centre, and the marker hides
    // the whole fill.
    const Case cases[] = {{32, 112, MENU_OTHER_TAB}, {10, 112, MENU_OTHER_TAB}, {224, 285, MENU_HIGHLIGHT},
                          {250, 285, MENU_HIGHLIGHT}, {128, 198, MENU_HIGHLIGHT}, {160, 227, MENU_HIGHLIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wheel);
        // The wider frame moves the panel from 8 to 104, so every expected x shifts by 96.
        for (int32_t width : {320, 512}) {
            Settings s;
            MenuState m = fresh_menu(s);
            m.controls_page = 2;
            m.test_wheel = c.wheel;
            const Frame f = draw(m, width);
            const int32_t shift = menu_panel(width, 224).left - 8;
            const int32_t centre = 199 + shift, pos = c.pos + shift;
            for (int32_t x = 112 + shift; x < 286 + shift; ++x) {
                // The marker is two pixels wide and covers both fill and centre line, so its
                // columns are checked separately below.
                if (x == pos || x == pos + 1) continue;
                const bool filled = x >= std::min(pos, centre) && x < std::max(pos, centre);
                const uint32_t expect = x == centre ? MENU_TEXT : filled ? c.fill : MENU_BAR_EMPTY;
                ASSERT_EQ(f.at(x, 103), expect) << x;
            }
            EXPECT_EQ(f.at(pos, 98), MENU_HIGHLIGHT);
            EXPECT_EQ(f.at(pos + 1, 108), MENU_HIGHLIGHT);
            EXPECT_EQ(f.at(pos, 109), PANEL_ON_BLACK);
            // With the wheel at 128 the marker's second column lies on the centre line, which then
            // cannot be seen.
            if (centre != pos && centre != pos + 1) {
                EXPECT_EQ(f.at(centre, 98), MENU_TEXT);
            }
            // At the right end the marker starts on the bar's last pixel, 285, so its second
            // column sticks out by one.
            EXPECT_EQ(f.at(286 + shift, 103), pos + 1 == 286 + shift ? MENU_HIGHLIGHT : PANEL_ON_BLACK);
        }
    }
}

}  // namespace
}  // namespace vornak

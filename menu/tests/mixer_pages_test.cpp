// Geometry of the MIXER page bodies, drawn straight onto black at left 8, top 8.
#include <gtest/gtest.h>

#include <limits>

#include "frame_check.h"
#include "menu/menu_draw.h"
#include "menu_script.h"

namespace vornak {
namespace {

using test::Frame;
using test::fresh_menu;
using test::text_at;

// Colours are 0xAARRGGBB and are compared whole, so a pixel with the right RGB but another alpha
// fails too. TRACK and BUTTON_BODY hold the same value; they are kept apart so that a check says
// which part of the page it looks at.
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t TRACK = 0xFF1A2436u;
constexpr uint32_t METER_BACK = 0xFF101418u;
constexpr uint32_t GREEN = 0xFF5BE33Au;
constexpr uint32_t RED = 0xFFFF5A4Au;
constexpr uint32_t SOLO = 0xFFFF5A9Au;
constexpr uint32_t CAP = 0xFFB8C4D4u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t REVERB_SEND = 0xFFB85A2Au;
constexpr uint32_t REVERB_SEND_SELECTED = 0xFFFFB070u;
constexpr uint32_t LANE_FILL = 0xFFFF9A55u;
constexpr uint32_t ORANGE = 0xFFFF9A50u;
constexpr uint32_t BUTTON_BODY = 0xFF1A2436u;

using Drawer = void (*)(const MenuState&, uint32_t*, int32_t, int32_t, int32_t, int32_t);

// Draws at the left and top that menu_panel gives for this width, so a test that changes the width
// must shift its expected x as well: left is 8 at width 320 but 4 at width 300.
Frame page(const MenuState& m, Drawer drawer, int32_t width = 320) {
    Frame f(width, 224, BLACK);
    const MenuPanel p = menu_panel(width, 224);
    drawer(m, f.data(), f.width, f.height, p.left, p.top);
    return f;
}

struct Strip {
    int32_t x, y;
};
// Strips 0 to 7 are YM1 to YM8 and 8 to 23 are PCM1 to PCM16, eight to a row. Strip 10 is
// therefore PCM3, at x = 20 + 34 * 2 = 88 and y = 64 + 35 = 99.
Strip strip_cell(int32_t i) { return {20 + 34 * (i % 8), 64 + 35 * (i / 8)}; }

// The default row 28 is the SFX button, so no strip is selected and the faders show their plain
// colours. Rows 0 to 23 select strips, 24 to 28 the buttons. The returned state points at s, which
// must outlive it; changes made to s later show up in the next drawing.
MenuState mixer(Settings& s, int32_t row = 28) {
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    m.mixer_locked = 0;
    m.row = row;
    return m;
}

// The colour of the fader column x + 10 in rows y + 6 .. y + 24 as a string, one letter a row.
std::string fader_column(const Frame& f, Strip c, uint32_t fill) {
    // The result has 19 letters. The fill colour is tested first, and the normal and the selected
    // (white) cap both become C, so a test that cares about the cap's colour has to read that
    // pixel itself.
    std::string out;
    for (int32_t y = c.y + 6; y <= c.y + 24; ++y) {
        const uint32_t v = f.at(c.x + 10, y);
        out += v == fill ? 'F' : v == TRACK ? 't' : (v == CAP || v == WHITE) ? 'C' : '.';
    }
    return out;
}

// The groove is 16 rows, y + 8 to y + 23, and level 400 fills it: level 100 gives 100 * 16 / 400 =
// 4 rows from y + 20 down. The 4-row cap starts two rows above the top of the fill and hides part
// of it, which leaves two F. Level 24 gives 0.96, cut to 0 rows, and there the cap stops at y + 21
// instead of going on to y + 22.
TEST(MixerPage, FaderFillAndCap) {
    struct Case {
        int32_t level;
        std::string column;  // rows y + 6 .. y + 24
    };
    const Case cases[] = {
        {24, ".." + std::string(13, 't') + "CCCC"},  // no fill, cap at its lowest: y + 21 .. y + 24
        {100, ".." + std::string(10, 't') + "CCCCFF."},  // 4 rows filled, cap at y + 18 .. y + 21
        {400, "CCCC" + std::string(14, 'F') + "."},  // full, cap at its highest
        {200, ".." + std::string(6, 't') + "CCCC" + std::string(6, 'F') + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Settings s;
        // pcm[2] is strip 8 + 2 = 10, the cell read below.
        s.pcm[2] = c.level;
        const Frame f = page(mixer(s), draw_mixer_page);
        EXPECT_EQ(fader_column(f, strip_cell(10), MENU_OTHER_TAB), c.column);
    }
}

// With audio_preset 0 the page ignores the stored volumes and sends: YM1 is stored at 400 with
// both sends at 100, yet its strip must look like level 100 with empty send bars.
TEST(MixerPage, StockModeShowsFlatStripsAndPrefix) {
    Settings s;
    s.audio_preset = 0;
    s.ym[0] = 400;
    s.ym_send[0] = 100;
    s.ym_rev_send[0] = 100;
    MenuState m = mixer(s, 0);
    Frame f = page(m, draw_mixer_page);
    // The first and last strip of each chip, so that an index slip at the border between YM and
    // PCM shows.
    for (int32_t i : {0, 7, 8, 23}) {
        const Strip c = strip_cell(i);
        const uint32_t fill = i == 0 ? MENU_HIGHLIGHT : MENU_OTHER_TAB;
        EXPECT_EQ(fader_column(f, c, fill), "..ttttttttttCCCCFF.") << i;
        EXPECT_EQ(f.at(c.x + 8, c.y + 26), TRACK);
        EXPECT_EQ(f.at(c.x + 8, c.y + 30), TRACK);
    }
    EXPECT_TRUE(text_at(f, 20, 52, "STOCK  YM1 VOL 100 C0 R0", MENU_HIGHLIGHT));
    // Row 26 is the A/B button, whose header names the stock mix in this mode instead of one of
    // the two A/B sides.
    m.row = 26;
    f = page(m, draw_mixer_page);
    EXPECT_TRUE(text_at(f, 20, 52, "AUDIO MIX  STOCK", MENU_HIGHLIGHT));
}

// The prefix follows ab_original, A for 1 and B for 0, except on row 26, where the header names
// the chosen side itself. Row 23 is the last strip, and its volume of 100 is the default setting.
TEST(MixerPage, Headers) {
    struct Case {
        int32_t row;
        uint8_t ab;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "B  YM1 VOL 250 C40 R5"},  {0, 1, "A  YM1 VOL 250 C40 R5"},
        {23, 0, "B  PCM16 VOL 100 C0 R0"}, {24, 0, "B  CHORUS EFFECTS"},
        {25, 1, "A  PLATE REVERB"},        {26, 0, "A/B  MIXED"},
        {26, 1, "A/B  ORIGINAL"},          {27, 0, "B  RESET ALL CHANNELS AND FX"},
        {28, 0, "B  SFX CHANNELS"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.ym[0] = 250;
        s.ym_send[0] = 40;
        s.ym_rev_send[0] = 5;
        s.ab_original = c.ab;
        const Frame f = page(mixer(s, c.row), draw_mixer_page);
        EXPECT_TRUE(text_at(f, 20, 52, c.text, MENU_HIGHLIGHT)) << c.row;
    }
    // A row outside the page draws no header at all.
    Settings s;
    // Both neighbours of the valid range 0 to 28 and the largest integer, which must not be used
    // as an index. The header text covers rows 52 to 56, and these must stay black.
    for (int32_t row : {-1, 29, std::numeric_limits<int32_t>::max()}) {
        const Frame f = page(mixer(s, row), draw_mixer_page);
        for (int32_t y = 52; y < 57; ++y)
            for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(f.at(x, y), BLACK) << row;
    }
}

TEST(MixerPage, Meters) {
    struct Case {
        float level;
        const char* column;  // rows y + 8 .. y + 23, top to bottom
    };
    const Case cases[] = {
        {0.0f, "bbbbbbbbbbbbbbbb"},
        {0.05f, "bbbbbbbbbbbbbbbb"},
        {0.0625f, "bbbbbbbbbbbbbbbg"},
        {0.70f, "bbbbbggggggggggg"},
        {0.75f, "bbbbyggggggggggg"},
        {0.90f, "bbyyyggggggggggg"},
        {0.95f, "bryyyggggggggggg"},
        {1.0f, "rryyyggggggggggg"},
        {std::numeric_limits<float>::quiet_NaN(), "bbbbbbbbbbbbbbbb"},
        {7.0f, "rryyyggggggggggg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Settings s;
        MenuState m = mixer(s);
        m.channel_levels[12] = c.level;  // written straight, as a frontend might
        const Frame f = page(m, draw_mixer_page);
        const Strip cell = strip_cell(12);
        // The meter is six columns wide and each column must read the same; the column just after
        // it stays background.
        for (int32_t x = cell.x + 16; x < cell.x + 22; ++x) {
            std::string column;
            for (int32_t y = cell.y + 8; y < cell.y + 24; ++y) {
                const uint32_t v = f.at(x, y);
                column += v == METER_BACK ? 'b' : v == GREEN ? 'g' : v == MENU_HIGHLIGHT ? 'y' : v == RED ? 'r' : '?';
            }
            EXPECT_EQ(column, c.column) << x;
        }
        EXPECT_EQ(f.at(cell.x + 22, cell.y + 20), BLACK);
    }
}

TEST(MixerPage, SendBars) {
    struct Case {
        int32_t send, columns;
    };
    for (const Case c : {Case{5, 0}, Case{6, 1}, Case{50, 9}, Case{100, 18}}) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(c.send * 10 + selected);
            Settings s;
            s.pcm_send[0] = c.send;
            s.pcm_rev_send[0] = c.send;
            // pcm_send[0] belongs to strip 8, so row 8 selects the strip under test and row 0
            // selects another one.
            const Frame f = page(mixer(s, selected ? 8 : 0), draw_mixer_page);
            const Strip cell = strip_cell(8);
            for (int32_t dx = 0; dx < 18; ++dx) {
                const bool on = dx < c.columns;
                EXPECT_EQ(f.at(cell.x + 8 + dx, cell.y + 27), on ? (selected ? MENU_HIGHLIGHT : MENU_OTHER_TAB) : TRACK);
                EXPECT_EQ(f.at(cell.x + 8 + dx, cell.y + 31),
                          on ? (selected ? REVERB_SEND_SELECTED : REVERB_SEND) : TRACK);
            }
            // One pixel past the right end and one in the gap between the two bars, to catch a bar
            // that is too wide or too tall.
            EXPECT_EQ(f.at(cell.x + 26, cell.y + 27), BLACK);
            EXPECT_EQ(f.at(cell.x + 8, cell.y + 29), BLACK);
        }
    }
}

// Strip 3 is soloed and selected at once, which settles the priority: name, fill, chorus bar and
// header take the solo colour, while the cap stays white and the reverb bar keeps its selected
// colour.
TEST(MixerPage, SoloedStrip) {
    Settings s;
    s.solo_mask = 1u << 3;
    s.ym_send[3] = 100;
    s.ym_rev_send[3] = 100;
    const Frame f = page(mixer(s, 3), draw_mixer_page);
    const Strip c = strip_cell(3);
    // Glyphs advance 5 pixels, so YM4 is 15 wide and starts (34 - 15) / 2 = 9 pixels into its
    // 34-pixel cell.
    EXPECT_TRUE(text_at(f, c.x + (34 - 15) / 2, c.y, "YM4", SOLO));
    EXPECT_EQ(fader_column(f, c, SOLO), "..ttttttttttCCCCFF.");
    EXPECT_EQ(f.at(c.x + 10, c.y + 19), WHITE);  // selected cap
    EXPECT_EQ(f.at(c.x + 20, c.y + 27), SOLO);
    EXPECT_EQ(f.at(c.x + 20, c.y + 31), REVERB_SEND_SELECTED);
    EXPECT_TRUE(text_at(f, 20, 52, "B  YM4 VOL 100 C100 R100 SOLO", SOLO));
    // Other strips keep their colours; the top solo bit belongs to SFX lane 8, not to a strip.
    EXPECT_TRUE(text_at(f, strip_cell(2).x + 9, strip_cell(2).y, "YM3", MENU_QUIET));
    // Strip 23 is selected because it is the last strip; bit 31 must add neither SOLO nor the solo
    // colour to its header.
    s.solo_mask = 1u << 31;
    const Frame g = page(mixer(s, 23), draw_mixer_page);
    EXPECT_TRUE(text_at(g, 20, 52, "B  PCM16 VOL 100 C0 R0", MENU_HIGHLIGHT));
}

// Names are centred in the cell with the half pixel cut off: PCM1 is 20 wide and starts at 7,
// PCM16 is 25 wide and starts at 4.
TEST(MixerPage, StripNamesAndCells) {
    Settings s;
    const Frame f = page(mixer(s, 8), draw_mixer_page);
    EXPECT_TRUE(text_at(f, 20 + (34 - 15) / 2, 64, "YM1", MENU_QUIET));
    EXPECT_TRUE(text_at(f, strip_cell(7).x + 9, 64, "YM8", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 20 + 7, 99, "PCM1", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, strip_cell(23).x + 4, 134, "PCM16", MENU_QUIET));
    // At the default level 100 the cap covers y + 18 to y + 21, so row y + 19 shows its colour:
    // white on the selected strip, CAP on its neighbour.
    EXPECT_EQ(f.at(strip_cell(8).x + 10, strip_cell(8).y + 19), WHITE);
    EXPECT_EQ(f.at(strip_cell(9).x + 10, strip_cell(9).y + 19), CAP);
}

// Five buttons of 52 pixels at a pitch of 57 span 280, and the row is centred in the frame: (320 -
// 280) / 2 = 20, (512 - 280) / 2 = 116, (300 - 280) / 2 = 10.
TEST(MixerPage, ButtonsAtEveryWidth) {
    struct Case {
        int32_t width, x0;
    };
    for (const Case c : {Case{320, 20}, Case{512, 116}, Case{300, 4 + 6}}) {
        SCOPED_TRACE(c.width);
        Settings s;
        s.ab_original = 1;
        const Frame f = page(mixer(s, 26), draw_mixer_page, c.width);
        const char* labels[5] = {"CHORUS", "REVERB", "A/B", "RESET", "SFX"};
        for (int i = 0; i < 5; ++i) {
            const int32_t x = c.x0 + 57 * i;
            const int32_t len = static_cast<int32_t>(std::string(labels[i]).size());
            // Row 26 selects the third button. Its ring lies two pixels outside the body and the
            // gap between buttons is five, so the black pixels checked beside the neighbours stay
            // clear of it.
            if (i == 2) {
                EXPECT_EQ(f.at(x - 2, 176), ORANGE);  // ring in the A/B accent
                EXPECT_TRUE(text_at(f, x + (52 - 5 * len) / 2, 183, labels[i], ORANGE));
            } else {
                EXPECT_EQ(f.at(x, 178), BUTTON_BODY);
                EXPECT_EQ(f.at(x + 51, 192), BUTTON_BODY);
                EXPECT_EQ(f.at(x - 1, 178), BLACK);
                EXPECT_EQ(f.at(x + 52, 178), BLACK);
                EXPECT_TRUE(text_at(f, x + (52 - 5 * len) / 2, 183, labels[i], MENU_QUIET));
            }
        }
    }
}

// Effect pages: the bar of row e is at (left + 112, top + 61 + 16e), 108 x 5.
int32_t bar_columns(const Frame& f, int32_t e, uint32_t fill) {
    // Counts filled columns along the bar's first row. Any pixel that is neither fill nor track
    // gives -1, which no expected count matches, so a wrong colour cannot pass for a short bar.
    int32_t n = 0;
    for (int32_t x = 120; x < 228; ++x) {
        const uint32_t v = f.at(x, 69 + 16 * e);
        if (v == fill) ++n;
        else if (v != TRACK) return -1;
    }
    return n;
}

// A setting is first scaled to 0 to 100 over its own range and then to 108 columns, cut to a whole
// number at both steps. Rate 15 in 1 to 50 gives 14 * 100 / 49 = 28, then 28 * 108 / 100 = 30.
// Scaling in one step would give 30.86, which also cuts to 30.
TEST(EffectPages, ChorusBars) {
    struct Case {
        // The setters are lambdas without captures, so they convert to plain function pointers.
        void (*set)(Settings&);
        int32_t row, columns;
    };
    const Case cases[] = {
        {[](Settings& s) { s.chorus = 1; }, 0, 108},
        {[](Settings& s) { s.chorus = 0; }, 0, 0},
        {[](Settings& s) { s.chorus_rate = 50; }, 1, 108},
        {[](Settings& s) { s.chorus_rate = 1; }, 1, 0},
        {[](Settings& s) { s.chorus_rate = 15; }, 1, 30},  // bar value 28
        {[](Settings& s) { s.chorus_depth = 1; }, 2, 1},
        {[](Settings& s) { s.chorus_depth = 100; }, 2, 108},
        {[](Settings& s) { s.chorus_delay = 30; }, 3, 108},
        {[](Settings& s) { s.chorus_delay = 5; }, 3, 0},
        {[](Settings& s) { s.chorus_feedback = 45; }, 4, 54},
        {[](Settings& s) { s.chorus_mix = 30; }, 5, 32},
        {[](Settings& s) { s.chorus_depth = 300; }, 2, 108},  // out of range stays inside the bar
        {[](Settings& s) { s.chorus_delay = 0; }, 3, 0},
    };
    for (const Case& c : cases) {
        for (int32_t selected : {0, 1}) {
            SCOPED_TRACE(c.row * 1000 + c.columns * 2 + selected);
            Settings s;
            c.set(s);
            // Row 6 is BACK on the chorus page, so in the unselected pass none of the bars is
            // highlighted.
            MenuState m = mixer(s, selected ? c.row : 6);
            m.mixer_page = 1;
            const Frame f = page(m, draw_chorus_page);
            EXPECT_EQ(bar_columns(f, c.row, selected ? MENU_HIGHLIGHT : MENU_OTHER_TAB), c.columns);
        }
    }
}

// Decay 60 gives 60 * 108 / 100 = 64 columns, and predelay 50 is the top of its range. Unselected
// bars are orange here, unlike on the chorus page.
TEST(EffectPages, ReverbBarsTextsAndBack) {
    Settings s;
    s.reverb = 1;
    s.reverb_predelay = 50;
    s.reverb_decay = 60;
    MenuState m = mixer(s, 3);
    m.mixer_page = 2;
    Frame f = page(m, draw_reverb_page);
    EXPECT_TRUE(text_at(f, 20, 52, "PLATE REVERB", MENU_HIGHLIGHT));
    EXPECT_EQ(bar_columns(f, 0, ORANGE), 108);
    EXPECT_EQ(bar_columns(f, 1, ORANGE), 64);
    EXPECT_EQ(bar_columns(f, 3, MENU_HIGHLIGHT), 108);
    EXPECT_TRUE(text_at(f, 24, 68, "REVERB", MENU_QUIET));
    // Values are right-aligned to x = 296, so the start moves left by 5 pixels a letter: 10 for
    // ON, 25 for 50 MS.
    EXPECT_TRUE(text_at(f, 312 - 16 - 10, 68, "ON", MENU_QUIET));
    EXPECT_TRUE(text_at(f, 24, 116, "PREDELAY", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 312 - 16 - 25, 116, "50 MS", MENU_HIGHLIGHT));
    // BACK is centred in the panel: its body starts 92 pixels from the left edge and the label 50
    // pixels further in. At width 300 the panel is 12 pixels narrower, so 92 becomes 86.
    EXPECT_TRUE(text_at(f, 8 + 92 + 50, 183, "BACK", MENU_QUIET));
    // BACK selected, and the narrower frame moves it left.
    m.row = 5;
    f = page(m, draw_reverb_page, 300);
    EXPECT_EQ(f.at(4 + 86 - 2, 176), MENU_HIGHLIGHT);
    EXPECT_TRUE(text_at(f, 4 + 86 + 50, 183, "BACK", MENU_HIGHLIGHT));

    // Row 6 and not 5, because the chorus page has one more setting above its BACK button than the
    // reverb page.
    m.mixer_page = 1;
    m.row = 6;
    f = page(m, draw_chorus_page);
    EXPECT_TRUE(text_at(f, 20, 52, "CHORUS EFFECTS", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 312 - 16 - 30, 84, "1.5 HZ", MENU_QUIET));
    EXPECT_EQ(f.at(8 + 92 - 2, 176), MENU_HIGHLIGHT);
}

// SFX lanes: lane i's cell at (20 + 48 (i mod 6), 66 + 30 (i div 6)).
Strip lane_cell(int32_t i) { return {20 + 48 * (i % 6), 66 + 30 * (i / 6)}; }

// Lane faders work like the strips' but with a 12-row groove, y + 8 to y + 19: 400 fills all 12,
// 100 fills 3, and 33 gives 0.99 and so none, with the cap at its lowest.
TEST(LanesPage, FadersMetersAndNames) {
    Settings s;
    s.sfxlane[0] = 400;
    s.sfxlane[1] = 100;
    s.sfxlane[2] = 33;
    MenuState m = mixer(s, 1);
    m.mixer_page = 3;
    m.lane_levels[5] = 0.8f;
    m.lane_levels[6] = std::numeric_limits<float>::quiet_NaN();
    const Frame f = page(m, draw_sfx_lanes_page);
    // Same letters as fader_column, but read at x + 14 over 15 rows, to fit the shorter lane cell.
    auto column = [&](Strip c, uint32_t fill) {
        std::string out;
        for (int32_t y = c.y + 6; y <= c.y + 20; ++y) {
            const uint32_t v = f.at(c.x + 14, y);
            out += v == fill ? 'F' : v == TRACK ? 't' : (v == CAP || v == WHITE) ? 'C' : '.';
        }
        return out;
    };
    EXPECT_EQ(column(lane_cell(0), LANE_FILL), "CCCCFFFFFFFFFF.");
    EXPECT_EQ(column(lane_cell(1), MENU_HIGHLIGHT), "..tttttttCCCCF.");
    EXPECT_EQ(column(lane_cell(2), LANE_FILL), "..tttttttttCCCC");
    // Lane 1's cap covers y + 15 to y + 18 and is white because the lane is selected.
    EXPECT_EQ(f.at(lane_cell(1).x + 14, lane_cell(1).y + 16), WHITE);
    // Meter: 0.8 of 12 rows is 9, green only.
    for (int32_t y = 0; y < 12; ++y) {
        EXPECT_EQ(f.at(lane_cell(5).x + 24, lane_cell(5).y + 8 + y), y >= 3 ? GREEN : METER_BACK) << y;
        EXPECT_EQ(f.at(lane_cell(6).x + 24, lane_cell(6).y + 8 + y), METER_BACK) << y;
    }
    EXPECT_TRUE(text_at(f, 20, 52, "SFX2  VOL 100", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, lane_cell(16).x + (48 - 45) / 2, lane_cell(16).y, "ANNOUNCER", MENU_QUIET));
    EXPECT_TRUE(text_at(f, lane_cell(1).x + 14, lane_cell(1).y, "SFX2", MENU_HIGHLIGHT));
    EXPECT_TRUE(text_at(f, 8 + 123 + 19, 183, "BACK", MENU_QUIET));
}

// With all mask bits set only lanes 0 to 7 may show as soloed; the other ten have no bit. Preset 0
// must ignore both the mask and the stored volume, so the header reads 100 instead of the default
// 110.
TEST(LanesPage, SoloBitsOnlyForTheFirstEightLanes) {
    for (int32_t preset : {1, 0}) {
        Settings s;
        s.audio_preset = preset;
        s.solo_mask = 0xFFFFFFFFu;
        MenuState m = mixer(s, 7);
        m.mixer_page = 3;
        const Frame f = page(m, draw_sfx_lanes_page);
        for (int32_t lane = 0; lane < 18; ++lane) {
            const std::string name = sfx_lane_name(lane);
            const Strip c = lane_cell(lane);
            const bool soloed = preset != 0 && lane < 8;
            // Solo wins over selection: lane 7 is selected in both passes but is highlighted only
            // in the stock one.
            const uint32_t colour = soloed ? SOLO : lane == 7 ? MENU_HIGHLIGHT : MENU_QUIET;
            EXPECT_TRUE(text_at(f, c.x + (48 - 5 * static_cast<int32_t>(name.size())) / 2, c.y, name, colour))
                << lane << " preset " << preset;
        }
        EXPECT_TRUE(text_at(f, 20, 52, preset ? "SFX8  VOL 110  SOLO" : "SFX8  VOL 100", preset ? SOLO : MENU_HIGHLIGHT));
        // Row 18, one past the last lane, is BACK, and the header falls back to the page title.
        m.row = 18;
        EXPECT_TRUE(text_at(page(m, draw_sfx_lanes_page), 20, 52, "SFX CHANNELS", MENU_HIGHLIGHT));
    }
}

}  // namespace
}  // namespace vornak

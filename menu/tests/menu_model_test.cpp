#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "menu_script.h"

namespace vornak {
namespace {

using test::fresh_menu;

// One expected row. An id has meaning only together with its tab and kind: 5 is PUSH START on the
// controls tab and GEAR CORNER on the display tab, and on the display tab id 0 belongs to ASPECT
// RATIO as well as to the info rows.
struct RowSpec {
    const char* label;
    int32_t kind;
    int32_t id;
};

// The tables below fill this by position, so the four page numbers must keep this order: tab,
// controls, sound, mixer. Swapping two of them would still compile, since they share a type.
struct PageCase {
    const char* name;
    int32_t tab, controls_page, sound_page, mixer_page;
    std::vector<RowSpec> rows;
};

// Short names keep each expected row compact in the tables below.
constexpr int32_t V = ITEM_VALUE, A = ITEM_ACTION, I = ITEM_INFO;

// The plain mixer page, the sound-effect lane page and the sound test page are absent here because
// each has its own test further down. The display entry has 11 rows because default settings raise
// no warnings; DisplayReadoutsAndWarnings covers the extra ones.
std::vector<PageCase> page_cases() {
    return {
        {"controls main", TAB_CONTROLS, 0, 0, 0,
         {{"PUSH START", V, 5}, {"RACING WHEEL", V, 12}, {"AUTOMATIC GEARBOX", V, 13},
          {"CONTROLLER BINDINGS", A, 10}, {"STEERING SETUP", A, 11}}},
        {"controls bindings", TAB_CONTROLS, 1, 0, 0,
         {{"STEER LEFT", A, 100}, {"STEER RIGHT", A, 101}, {"STEER AXIS", A, 120}, {"ACCELERATE", A, 102},
          {"GAS AXIS", A, 121}, {"BRAKE", A, 103}, {"BRAKE AXIS", A, 122}, {"PEDAL DEADZONE", V, 1},
          {"GEAR", A, 104}, {"START", A, 105}, {"COIN", A, 106}, {"RESET DEFAULTS", A, 110}, {"BACK", A, 111}}},
        {"controls steering", TAB_CONTROLS, 2, 0, 0,
         {{"STEER DEADZONE", V, 0}, {"DIGITAL STEER RATE", V, 2}, {"ANALOG STEER RATE", V, 7},
          {"CENTRE RATE", V, 3}, {"STEER REBOUND", V, 4}, {"REBOUND SPEED", V, 8}}},
        {"controls unknown sub-page shows main", TAB_CONTROLS, 7, 0, 0,
         {{"PUSH START", V, 5}, {"RACING WHEEL", V, 12}, {"AUTOMATIC GEARBOX", V, 13},
          {"CONTROLLER BINDINGS", A, 10}, {"STEERING SETUP", A, 11}}},
        {"dip switches", TAB_DIP_SW, 0, 0, 0,
         {{"COIN A", V, 0}, {"COIN B", V, 1}, {"CABINET", V, 2}, {"DEMO SOUNDS", V, 3},
          {"CREDITS START/CONT", V, 4}, {"ALLOW CONTINUE", V, 5}, {"DIFFICULTY", V, 6}, {"", I, 0},
          {"COIN A/B = RATES  CREDITS = START", I, 0}, {"FREE PLAY IS NOT USED BY THIS REV", I, 0},
          {"DIPS APPLY ON GAME RESET", I, 0}}},
        {"display", TAB_DISPLAY, 0, 0, 0,
         {{"ASPECT RATIO", V, 0}, {"SCALE", V, 1}, {"FRAME RATE", V, 2}, {"SHOW FPS", V, 3},
          {"GEAR INDICATOR", V, 4}, {"GEAR CORNER", V, 5}, {"FULLSCREEN", V, 6}, {"", I, 0},
          {"DISPLAY", I, 0}, {"PRESENT", I, 0}, {"BLEND", I, 0}}},
        {"sound main", TAB_SOUND, 0, 0, 0,
         {{"MUSIC VOLUME", V, 0}, {"SFX VOLUME", V, 1}, {"ENGINE VOLUME", V, 2}, {"MASTER VOLUME", V, 3},
          {"MUTE", V, 4}, {"AUDIO MIX", V, 5}, {"RESTORE VENNA / MIRET VOICES", V, 7},
          {"ADDITIONAL RESTORED VOICES", V, 8}, {"SOUND TEST", A, 6}}},
        {"mixer chorus", TAB_MIXER, 0, 0, 1,
         {{"CHORUS", V, 24}, {"RATE", V, 25}, {"DEPTH", V, 26}, {"DELAY", V, 27}, {"FEEDBACK", V, 28},
          {"RETURN", V, 29}, {"BACK", A, 32}}},
        {"mixer reverb", TAB_MIXER, 0, 0, 2,
         {{"REVERB", V, 40}, {"DECAY", V, 41}, {"DAMPING", V, 42}, {"PREDELAY", V, 43}, {"RETURN", V, 44},
          {"BACK", A, 32}}},
        {"mixer unknown sub-page shows reverb", TAB_MIXER, 0, 0, 9,
         {{"REVERB", V, 40}, {"DECAY", V, 41}, {"DAMPING", V, 42}, {"PREDELAY", V, 43}, {"RETURN", V, 44},
          {"BACK", A, 32}}},
        {"system", TAB_SYSTEM, 0, 0, 0,
         {{"RESET GAME", A, 0}, {"CLOSE MENU", A, 1}, {"QUIT", A, 2}, {"RUN IN BACKGROUND", V, 3},
          {"AUTOPLAY DEMO", V, 4}, {"SPECIAL TOUR MODE", V, 5}, {"", I, 0}, {"FRAME", I, 0}, {"FPS", I, 0},
          {"FALLBACK", I, 0}, {"FALLBACK PCS", I, 0}, {"NATIVE DISPATCH", I, 0}, {"NATIVE RTNS", I, 0},
          {"F9/F10", I, 0}, {"SWA FF SWB EA", I, 0}}},
    };
}

// Position matters as much as content, since other tests pick rows by index. The two "unknown
// sub-page" entries pin the fallbacks: controls page 7 gives the main page, while mixer page 9
// gives the reverb page and not the strips.
TEST(MenuModel, PagesListTheirRowsInOrder) {
    for (const PageCase& c : page_cases()) {
        SCOPED_TRACE(c.name);
        // Must be declared before the state and outlive it, because the state keeps reading these
        // settings on each build.
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = c.tab;
        m.controls_page = c.controls_page;
        m.sound_page = c.sound_page;
        m.mixer_page = c.mixer_page;
        const std::vector<MenuItem> rows = build_menu_items(m);
        // An ASSERT leaves the whole test, so a wrong row count stops before the loop can index
        // past the shorter list; the remaining pages are then not checked in that run.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, c.rows[i].label) << "row " << i;
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << "row " << i;
            EXPECT_EQ(rows[i].id, c.rows[i].id) << "row " << i;
        }
    }
}

TEST(MenuModel, TabsOutsideTheSixShowSystem) {
    // Negative numbers are included because a check against the upper bound alone would let -1 and
    // the smallest int32_t through. They must end on the same 15-row page as 5, 6 and 100.
    for (int32_t tab : {5, 6, 100, -1, std::numeric_limits<int32_t>::min()}) {
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = tab;
        const std::vector<MenuItem> rows = build_menu_items(m);
        ASSERT_EQ(rows.size(), 15u) << tab;
        EXPECT_EQ(rows[0].label, "RESET GAME");
    }
}

// The page is 24 strips followed by 5 buttons, 29 rows in all. Rows 0 to 7 are the YM strips and
// rows 8 to 23 the PCM strips, so pcm[15] lands on row 8 + 15 = 23.
TEST(MenuModel, MixerStripsAndButtons) {
    Settings s;
    s.ym[0] = 250;
    s.ym_send[0] = 40;
    // Differs from the 40 above so that showing the wrong send would give "250/70" and fail.
    s.ym_rev_send[0] = 70;
    s.pcm[15] = 12;
    s.pcm_send[15] = 5;
    s.ab_original = 1;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    std::vector<MenuItem> rows = build_menu_items(m);
    ASSERT_EQ(rows.size(), 29u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(rows[i].kind, ITEM_VALUE);
        EXPECT_EQ(rows[i].id, i);
        // PCM numbering restarts at 1: row 8 gives 8 - 7 = "PCM1" and row 23 gives "PCM16".
        EXPECT_EQ(rows[i].label, i < 8 ? "YM" + std::to_string(i + 1) : "PCM" + std::to_string(i - 7));
    }
    // The value always shows the chorus send, whatever the send target.
    EXPECT_EQ(rows[0].value, "250/40");
    EXPECT_EQ(rows[0].bar, 250);
    EXPECT_EQ(rows[23].value, "12/5");
    EXPECT_EQ(rows[23].bar, 12);
    // Button ids do not follow their order on the page, so a button must be recognised by id and
    // not by its offset from row 24.
    const RowSpec buttons[5] = {{"CHORUS", A, 31}, {"REVERB", A, 34}, {"A/B", A, 33}, {"RESET", A, 30}, {"SFX", A, 35}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[24 + i].label, buttons[i].label);
        EXPECT_EQ(rows[24 + i].id, buttons[i].id);
        // A bar of -1 marks a row without a bar; 0 is a real level and cannot serve for that.
        EXPECT_EQ(rows[24 + i].bar, -1);
    }
    EXPECT_EQ(rows[26].value, "ORIG");
    // Changes the settings behind the existing state. The next build must show it without a new
    // fresh_menu call, so the builder may not work from an old copy.
    s.ab_original = 0;
    EXPECT_EQ(build_menu_items(m)[26].value, "MIX");

    // The stock mix shows every strip flat, whatever is stored.
    s.audio_preset = 0;
    rows = build_menu_items(m);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(rows[i].value, "100/0") << i;
        EXPECT_EQ(rows[i].bar, 100) << i;
    }
}

// Eighteen lanes plus BACK make 19 rows. Lanes 0 to 15 are numbered from 1, while 16 and 17 carry
// names. Ids start at 300, which keeps them apart from the strip ids 0 to 23 and the button ids in
// the thirties used on the same tab.
TEST(MenuModel, SfxLanePage) {
    Settings s;
    s.sfxlane[17] = 0;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    m.mixer_page = 3;
    std::vector<MenuItem> rows = build_menu_items(m);
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[0].label, "SFX1");
    EXPECT_EQ(rows[15].label, "SFX16");
    EXPECT_EQ(rows[16].label, "ANNOUNCER");
    EXPECT_EQ(rows[17].label, "PASSING");
    for (int lane = 0; lane < 18; ++lane) {
        EXPECT_EQ(rows[lane].id, 300 + lane);
        EXPECT_EQ(rows[lane].kind, ITEM_VALUE);
    }
    // Nothing above sets lane 3, so 250 is the default level and this line fails if that default
    // changes.
    EXPECT_EQ(rows[3].value, "250");
    EXPECT_EQ(rows[3].bar, 250);
    EXPECT_EQ(rows[17].value, "0");
    EXPECT_EQ(rows[18].label, "BACK");
    EXPECT_EQ(rows[18].id, 36);

    // The stock mix hides stored lane levels too: lane 17 holds 0 and still has to read "100".
    s.audio_preset = 0;
    rows = build_menu_items(m);
    for (int lane = 0; lane < 18; ++lane) {
        EXPECT_EQ(rows[lane].value, "100");
        EXPECT_EQ(rows[lane].bar, 100);
    }
}

// The id of a sound row is the code it shows, so row 4 has id 0x90 + 4 = 0x94 and the text "94H".
// The STOP MUSIC and BACK ids, 256 and 257, lie above the last sound id, 0x97, and cannot collide
// with it.
TEST(MenuModel, SoundTestRows) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    m.sound_page = 1;
    std::vector<MenuItem> rows = build_menu_items(m);
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rows[i].kind, ITEM_ACTION);
        EXPECT_EQ(rows[i].id, 0x90 + i);
        EXPECT_FALSE(rows[i].label.empty());
    }
    EXPECT_EQ(rows[4].value, "94H");
    EXPECT_EQ(rows[8].label, "STOP MUSIC");
    EXPECT_EQ(rows[8].id, 256);
    EXPECT_EQ(rows[8].value, "");
    EXPECT_EQ(rows[9].label, "BACK");
    EXPECT_EQ(rows[9].id, 257);

    // With this flag set the page loses its BACK row, leaving the 8 sounds and STOP MUSIC as the
    // last of 9 rows.
    m.mixer_build = 1;
    rows = build_menu_items(m);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.back().label, "STOP MUSIC");
}

// One settings change, the page it shows on, the row and the text expected there.
struct ValueCase {
    const char* name;
    // There is no sound page here, so the sound cases rely on fresh_menu starting on the main
    // sound page.
    int32_t tab, controls_page, mixer_page;
    // A plain function pointer accepts only lambdas without captures, so each case must write its
    // values out as literals.
    void (*set)(Settings&);
    // Zero-based position on the page, to be read against the tables in page_cases: row 10 of the
    // bindings page is COIN. Inserting a row on a page shifts the numbers here.
    size_t row;
    const char* value;
};

// Several cases pin rules that are easy to reverse. Demo sounds are stored inverted, so 0 reads
// "ON". Frame rates without a text of their own, such as 100, read as 120. Buttons -1 and 21 are
// unbound while 20 is still the touchpad. Chorus values stay visible in the stock mix, unlike the
// strip levels. Cases with an empty setter check defaults.
TEST(MenuModel, ValueTexts) {
    const ValueCase cases[] = {
        {"unbound button", TAB_CONTROLS, 1, 0, [](Settings& s) { s.pad_steer_left = -1; }, 0, "UNBOUND"},
        {"button above 20", TAB_CONTROLS, 1, 0, [](Settings& s) { s.pad_coin = 21; }, 10, "UNBOUND"},
        {"default buttons", TAB_CONTROLS, 1, 0, [](Settings&) {}, 1, "D-PAD RIGHT"},
        {"touchpad", TAB_CONTROLS, 1, 0, [](Settings& s) { s.pad_start = 20; }, 9, "TOUCHPAD"},
        {"unbound axis", TAB_CONTROLS, 1, 0, [](Settings& s) { s.pad_steer_axis = -1; }, 2, "UNBOUND"},
        {"inverted gas axis", TAB_CONTROLS, 1, 0, [](Settings& s) { s.pad_gas_axis_invert = 1; }, 4,
         "RIGHT TRIGGER-"},
        {"brake axis", TAB_CONTROLS, 1, 0, [](Settings&) {}, 6, "LEFT TRIGGER"},
        {"pedal deadzone", TAB_CONTROLS, 1, 0, [](Settings&) {}, 7, "4%"},
        {"direct analog steering", TAB_CONTROLS, 2, 0, [](Settings& s) { s.pad_steer_rate = 0; }, 2, "DIRECT"},
        {"analog steering rate", TAB_CONTROLS, 2, 0, [](Settings&) {}, 2, "8"},
        {"steer deadzone", TAB_CONTROLS, 2, 0, [](Settings&) {}, 0, "18%"},
        {"switch on", TAB_CONTROLS, 0, 0, [](Settings& s) { s.racing_wheel = 1; }, 1, "ON"},
        {"switch off", TAB_CONTROLS, 0, 0, [](Settings&) {}, 0, "OFF"},
        {"coin 0", TAB_DIP_SW, 0, 0, [](Settings& s) { s.coin_a = 0; }, 0, "FREE PLAY N/A"},
        {"coin 15", TAB_DIP_SW, 0, 0, [](Settings&) {}, 1, "1C/1C"},
        {"cabinet", TAB_DIP_SW, 0, 0, [](Settings&) {}, 2, "UPRIGHT"},
        {"demo sounds 0 is on", TAB_DIP_SW, 0, 0, [](Settings&) {}, 3, "ON"},
        {"demo sounds 1 is off", TAB_DIP_SW, 0, 0, [](Settings& s) { s.demo_sounds = 1; }, 3, "OFF"},
        {"credits", TAB_DIP_SW, 0, 0, [](Settings&) {}, 4, "1/1"},
        {"no continue", TAB_DIP_SW, 0, 0, [](Settings& s) { s.allow_continue = 0; }, 5, "NO"},
        {"difficulty", TAB_DIP_SW, 0, 0, [](Settings&) {}, 6, "NORMAL"},
        {"aspect 21:9", TAB_DISPLAY, 0, 0, [](Settings& s) { s.aspect = 2; }, 0, "21:9"},
        {"scale", TAB_DISPLAY, 0, 0, [](Settings&) {}, 1, "3x"},
        {"60 fps", TAB_DISPLAY, 0, 0, [](Settings&) {}, 2, "60 FPS"},
        {"144 fps", TAB_DISPLAY, 0, 0, [](Settings& s) { s.frame_rate = 144; }, 2, "144 FPS INTERP"},
        {"other rate", TAB_DISPLAY, 0, 0, [](Settings& s) { s.frame_rate = 100; }, 2, "120 FPS INTERP"},
        {"gear corner", TAB_DISPLAY, 0, 0, [](Settings& s) { s.gear_corner = 3; }, 5, "BOTTOM RIGHT"},
        {"volume", TAB_SOUND, 0, 0, [](Settings& s) { s.volume = 35; }, 3, "35%"},
        {"stock mix", TAB_SOUND, 0, 0, [](Settings& s) { s.audio_preset = 0; }, 5, "STOCK"},
        {"tuned mix", TAB_SOUND, 0, 0, [](Settings&) {}, 5, "TALLEN'S MIX"},
        {"chorus rate 1", TAB_MIXER, 0, 1, [](Settings& s) { s.chorus_rate = 1; }, 1, "0.1 HZ"},
        {"chorus rate 50", TAB_MIXER, 0, 1, [](Settings& s) { s.chorus_rate = 50; }, 1, "5.0 HZ"},
        {"chorus delay", TAB_MIXER, 0, 1, [](Settings&) {}, 3, "12 MS"},
        {"chorus in stock mode keeps its values", TAB_MIXER, 0, 1,
         [](Settings& s) { s.audio_preset = 0; s.chorus_depth = 80; }, 2, "80%"},
        {"reverb predelay", TAB_MIXER, 0, 2, [](Settings& s) { s.reverb_predelay = 40; }, 3, "40 MS"},
        {"run in background", TAB_SYSTEM, 0, 0, [](Settings&) {}, 3, "ON"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.set(s);
        MenuState m = fresh_menu(s);
        m.tab = c.tab;
        m.controls_page = c.controls_page;
        m.mixer_page = c.mixer_page;
        const std::vector<MenuItem> rows = build_menu_items(m);
        // Guards the index below, since a page that came out too short would otherwise be read
        // past its end.
        ASSERT_LT(c.row, rows.size());
        EXPECT_EQ(rows[c.row].value, c.value);
    }
}

// Only the four volume rows have bars. Engine volume 0 must give a bar of 0 and not -1, so that a
// silent channel still shows an empty bar. The two values of 100 are the defaults for effects and
// master.
TEST(MenuModel, SoundVolumesCarryBars) {
    Settings s;
    s.music_volume = 200;
    s.engine_volume = 0;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const int32_t bars[9] = {200, 100, 0, 100, -1, -1, -1, -1, -1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rows[i].bar, bars[i]) << i;
}

// The limit warning appears when the chosen rate exceeds the display rate; the interpolation
// warning needs a rate over 60 on a display of 60 Hz or less. So 144 on 120 Hz gives the first
// alone, 144 on 50 Hz gives both in that order, and 60 on 50 Hz gives only the first.
TEST(MenuModel, DisplayReadoutsAndWarnings) {
    struct Case {
        int32_t frame_rate, display_hz;
        // Shown rounded to a whole number: 59.5 becomes "60 FPS" and 119.4 becomes "119 FPS". Zero
        // and NaN count as no measurement, and infinity is capped at 999999.
        double present_fps;
        const char* present;
        const char* blend;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {60, 60, 0.0, "--", "--", {}},
        {120, 60, 59.5, "60 FPS", "25%", {"MODE LIMITED BY DISPLAY", "INTERP NEEDS OVER 60 HZ"}},
        {144, 120, 119.4, "119 FPS", "25%", {"MODE LIMITED BY DISPLAY"}},
        {120, 144, 120.0, "120 FPS", "25%", {}},
        {144, 50, 50.0, "50 FPS", "25%", {"MODE LIMITED BY DISPLAY", "INTERP NEEDS OVER 60 HZ"}},
        {60, 50, 50.0, "50 FPS", "25%", {"MODE LIMITED BY DISPLAY"}},
        // A broken measurement never overflows the conversion.
        {60, 60, std::numeric_limits<double>::infinity(), "999999 FPS", "25%", {}},
        {60, 60, std::numeric_limits<double>::quiet_NaN(), "--", "--", {}},
    };
    for (const Case& c : cases) {
        // Packs both rates into one number, so 120 on 60 Hz is traced as 120060. The three 60 on
        // 60 Hz cases share 60060 and are told apart by their values.
        SCOPED_TRACE(c.frame_rate * 1000 + c.display_hz);
        Settings s;
        s.frame_rate = c.frame_rate;
        MenuState m = fresh_menu(s);
        m.tab = TAB_DISPLAY;
        m.display_hz = c.display_hz;
        m.present_fps = c.present_fps;
        // Set in each case, yet the row must read "--" when there is no present rate, so the blend
        // text depends on present_fps as well.
        m.blend_percent = 25;
        const std::vector<MenuItem> rows = build_menu_items(m);
        // Warnings are appended after the 11 fixed rows, which keeps the readouts at rows 8 to 10
        // whether or not there are any.
        ASSERT_EQ(rows.size(), 11 + c.warnings.size());
        EXPECT_EQ(rows[8].value, std::to_string(c.display_hz) + " HZ");
        EXPECT_EQ(rows[9].value, c.present);
        EXPECT_EQ(rows[10].value, c.blend);
        for (size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(rows[11 + i].label, c.warnings[i]);
            EXPECT_EQ(rows[11 + i].kind, ITEM_INFO);
        }
    }
}

// The values are chosen to break narrow or wrongly signed formatting. The frame number is signed,
// while the counters need the full unsigned 64 bits.
TEST(MenuModel, SystemStatisticsPrintFullRange) {
    Settings s;
    s.coin_a = 3;
    s.coin_b = 12;
    s.cabinet = 1;
    s.demo_sounds = 1;
    s.credits = 2;
    s.allow_continue = 0;
    s.difficulty = 1;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SYSTEM;
    m.frame = -5;
    // Printed with one decimal, so 59.94 becomes "59.9", whereas the display page rounds its rate
    // to a whole number.
    m.game_fps = 59.94;
    m.fallback_instructions = std::numeric_limits<uint64_t>::max();
    // Only the top bit is set, so a signed 64-bit conversion would print a negative number.
    m.fallback_pcs = 1ull << 63;
    m.native_percent = 97;
    // Both routine counts exceed 32 bits; a cut to 32 bits would change the printed text.
    m.routines_used = 5000000000ull;
    m.routines_total = 0xFFFFFFFFFFull;
    const std::vector<MenuItem> rows = build_menu_items(m);
    EXPECT_EQ(rows[7].value, "-5");
    EXPECT_EQ(rows[8].value, "59.9");
    EXPECT_EQ(rows[9].value, "18446744073709551615");
    EXPECT_EQ(rows[10].value, "9223372036854775808");
    EXPECT_EQ(rows[11].value, "97%");
    EXPECT_EQ(rows[12].value, "5000000000/1099511627775");
    EXPECT_EQ(rows[13].value, "RESET/COPY FALLBACK");
    // SWA: coin B in the high nibble; SWB: cabinet 1, demo 4, credits 16, continue 0, difficulty 64.
    EXPECT_EQ(rows[14].label, "SWA C3 SWB 55");
    EXPECT_EQ(rows[14].value, "");
}

// Every entry of the fixed text tables, in order: a swapped or mistyped entry shows here.
TEST(MenuModel, TextTablesEntryByEntry) {
    const std::vector<std::string> buttons = {
        "A", "B", "X", "Y", "BACK", "GUIDE", "START", "L3", "R3", "LB", "RB",
        "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT", "MISC1",
        "PADDLE 1", "PADDLE 2", "PADDLE 3", "PADDLE 4", "TOUCHPAD"};
    for (int32_t b = 0; b < static_cast<int32_t>(buttons.size()); ++b) {
        EXPECT_EQ(button_binding_name(b), buttons[b]) << b;
        Settings s;
        s.pad_gear = b;  // shown on the bindings page's GEAR row
        MenuState m = fresh_menu(s);
        m.tab = TAB_CONTROLS;
        m.controls_page = 1;
        EXPECT_EQ(build_menu_items(m)[8].value, buttons[b]) << b;
    }

    struct DipTable {
        size_t row;
        void (*set)(Settings&, int32_t);
        std::vector<std::string> texts;
    };
    const DipTable tables[] = {
        {0, [](Settings& s, int32_t v) { s.coin_a = static_cast<uint8_t>(v); },
         {"FREE PLAY N/A", "1C/1C 2/3", "1C/1C 4/5", "1C/1C 5/6", "2C/1C 4/3", "2C/1C 3/2", "2C/3C", "4C/1C",
          "3C/1C", "2C/1C", "7C/1C", "6C/1C", "5C/1C", "1C/3C", "1C/2C", "1C/1C"}},
        {1, [](Settings& s, int32_t v) { s.coin_b = static_cast<uint8_t>(v); },
         {"FREE PLAY N/A", "1C/1C 2/3", "1C/1C 4/5", "1C/1C 5/6", "2C/1C 4/3", "2C/1C 3/2", "2C/3C", "4C/1C",
          "3C/1C", "2C/1C", "7C/1C", "6C/1C", "5C/1C", "1C/3C", "1C/2C", "1C/1C"}},
        {2, [](Settings& s, int32_t v) { s.cabinet = static_cast<uint8_t>(v); },
         {"UNUSED", "MINI UPRIGHT", "UPRIGHT", "MOVING"}},
        {4, [](Settings& s, int32_t v) { s.credits = static_cast<uint8_t>(v); }, {"2/2", "1/1", "3/2", "2/1"}},
        {6, [](Settings& s, int32_t v) { s.difficulty = static_cast<uint8_t>(v); },
         {"HARDEST", "HARD", "EASY", "NORMAL"}},
    };
    for (const DipTable& t : tables) {
        for (int32_t v = 0; v < static_cast<int32_t>(t.texts.size()); ++v) {
            Settings s;
            t.set(s, v);
            MenuState m = fresh_menu(s);
            m.tab = TAB_DIP_SW;
            EXPECT_EQ(build_menu_items(m)[t.row].value, t.texts[v]) << "row " << t.row << ", value " << v;
        }
    }
}

// The second argument of axis_binding_name adds a minus for an inverted axis, but an axis out of
// range reads "UNBOUND" with no minus.
TEST(MenuModel, NamesAndFormatters) {
    EXPECT_EQ(axis_binding_name(0, 0), "LEFT X");
    EXPECT_EQ(axis_binding_name(3, 1), "RIGHT Y-");
    EXPECT_EQ(axis_binding_name(6, 0), "UNBOUND");
    EXPECT_EQ(axis_binding_name(-1, 1), "UNBOUND");
    EXPECT_EQ(button_binding_name(0), "A");
    EXPECT_EQ(button_binding_name(15), "MISC1");
    EXPECT_EQ(sfx_lane_name(0), "SFX1");
    EXPECT_EQ(sfx_lane_name(15), "SFX16");
    EXPECT_EQ(sfx_lane_name(16), "ANNOUNCER");
    EXPECT_EQ(sfx_lane_name(17), "PASSING");
    EXPECT_EQ(pcm_channel_name(0), "PCM1");
    EXPECT_EQ(pcm_channel_name(15), "PCM16");
    EXPECT_EQ(format_tenths_hz(15), "1.5 HZ");
    EXPECT_EQ(format_tenths_hz(0), "0.0 HZ");
    // The value is above the signed 32-bit maximum, so passing it on as a signed int would print
    // -294967296.
    EXPECT_EQ(format_int("%u MS", 4000000000u), "4000000000 MS");
    EXPECT_EQ(format_int("%d%%", 55), "55%");
}

// Building must have no side effects on the rows, because the same state is built from repeatedly.
// The loop visits tabs 0 to 5 on the sub-pages fresh_menu selects and compares labels and values.
TEST(MenuModel, RebuildingChangesNothing) {
    Settings s;
    MenuState m = fresh_menu(s);
    for (int tab = 0; tab < 6; ++tab) {
        m.tab = tab;
        const std::vector<MenuItem> a = build_menu_items(m);
        const std::vector<MenuItem> b = build_menu_items(m);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].label, b[i].label);
            EXPECT_EQ(a[i].value, b[i].value);
        }
    }
}

// A default MenuState has no settings attached. Building must then return an empty list and an OK
// press must do nothing, so neither call may assume that settings or a selected row exist.
TEST(MenuModel, NoSettingsGivesNoRows) {
    MenuState m;
    EXPECT_TRUE(build_menu_items(m).empty());
    EXPECT_EQ(menu_handle_action(m, ACTION_OK), COMMAND_NONE);
}

}  // namespace
}  // namespace vornak

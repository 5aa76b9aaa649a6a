#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <limits>

#include "menu/menu_draw.h"
#include "menu/menu_test_mode_checks.h"
#include "menu_script.h"

namespace vornak {
namespace {

using test::fresh_menu;
using test::run_script;

// --- The self-test scripts: each drives one record from a fresh menu. ---

TEST(MenuScripts, ControlsTabBindingsAndSteering) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_script(m, "DOWN; RIGHT; DOWN; RIGHT");
    // Copied now because the binding reset later in this test clears the field, and the check
    // comes after that. steer_left is kept for the same reason.
    const uint8_t racing_wheel = s.racing_wheel;
    EXPECT_EQ(s.auto_gear, 1);
    run_script(m, "LEFT; DOWN; OK");
    EXPECT_EQ(m.controls_page, 1);
    EXPECT_EQ(m.row, 0);
    run_script(m, "OK");
    EXPECT_EQ(m.capture, 100);
    // Capture 100 belongs to the steer-left row, so button 2 lands in pad_steer_left and the
    // capture ends.
    menu_bind_button(m, 2);
    EXPECT_EQ(m.capture, -1);
    const int32_t steer_left = s.pad_steer_left;
    // Row 11 of the thirteen binding rows resets the bindings, which brings pad_steer_left back
    // from 2 to 13.
    run_script(m, "DOWN 11; OK");
    EXPECT_EQ(racing_wheel, 1);
    EXPECT_EQ(s.auto_gear, 0);
    EXPECT_EQ(steer_left, 2);
    EXPECT_EQ(s.pad_steer_left, 13);
    EXPECT_EQ(s.racing_wheel, 0);  // reset_bindings clears it too

    run_script(m, "BACK");
    EXPECT_EQ(m.controls_page, 0);
    EXPECT_EQ(m.row, 0);
    // BACK left the selection on row 0, so four steps reach the row that opens the steering page.
    run_script(m, "DOWN 4; OK");
    EXPECT_EQ(m.controls_page, 2);
    run_script(m, "DOWN; RIGHT");
    EXPECT_EQ(s.steer_rate, 9);
    run_script(m, "DOWN; RIGHT");
    EXPECT_EQ(s.pad_steer_rate, 9);
    // From row 2 to row 5, passing the centre rate and rebound rows without changing them.
    run_script(m, "DOWN 3; RIGHT");
    EXPECT_EQ(s.steer_rebound_speed, 6);
    // BACK on a sub-page goes up one level. It closes the menu only from a main page.
    EXPECT_EQ(run_script(m, "BACK"), COMMAND_NONE);
    EXPECT_EQ(m.controls_page, 0);
    EXPECT_EQ(m.open, 1);
}

TEST(MenuScripts, TabPagesOfTheSelfTest) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_script(m, "NEXT");
    EXPECT_EQ(m.tab, TAB_DIP_SW);
    run_script(m, "DOWN 2; RIGHT");
    EXPECT_EQ(s.cabinet, 3);

    // A tab change puts the selection back on row 0, so the counts in each script start from the
    // top of the new tab.
    run_script(m, "NEXT; DOWN 2; RIGHT");
    EXPECT_EQ(s.frame_rate, 120);
    run_script(m, "RIGHT");
    EXPECT_EQ(s.frame_rate, 144);
    // The third step wraps the frame rate from 144 to 60 before the selection moves on to the gear
    // corner.
    run_script(m, "RIGHT; DOWN 3; RIGHT");
    EXPECT_EQ(s.frame_rate, 60);
    EXPECT_EQ(s.gear_corner, 2);

    // One step of 5 down from 100 on each of the first three rows; the fourth, volume, must keep
    // its 100.
    run_script(m, "NEXT; LEFT; DOWN; LEFT; DOWN; LEFT");
    EXPECT_EQ(s.music_volume, 95);
    EXPECT_EQ(s.sfx_volume, 95);
    EXPECT_EQ(s.engine_volume, 95);
    EXPECT_EQ(s.volume, 100);

    run_script(m, "NEXT");
    EXPECT_EQ(m.tab, TAB_MIXER);
    EXPECT_EQ(m.mixer_locked, 1);
    // The first OK is used up by the lock. On the strips LEFT and RIGHT select while UP and DOWN
    // change the level, so DOWN lowers strip 0 from 100 to 95.
    run_script(m, "OK; DOWN");
    EXPECT_EQ(s.ym[0], 95);
    run_script(m, "UP 3");
    EXPECT_EQ(s.ym[0], 110);
    // Strips 0 to 7 are the ym levels and 8 to 23 the pcm ones, so row 8 is pcm[0] and its solo
    // bit is 1 << 8.
    run_script(m, "RIGHT 8; DOWN");
    EXPECT_EQ(m.row, 8);
    EXPECT_EQ(s.pcm[0], 95);
    run_script(m, "MINUS");
    EXPECT_EQ(s.pcm_send[0], 0);
    run_script(m, "SOLO");
    EXPECT_EQ(s.solo_mask, 1u << 8);
    // The second SOLO takes the bit away again. Sixteen steps from row 8 reach row 24, the button
    // that opens the chorus page.
    run_script(m, "SOLO; RIGHT 16; OK");
    EXPECT_EQ(s.solo_mask, 0u);
    EXPECT_EQ(m.mixer_page, 1);
    // The first RIGHT turns the effect on, the following five move one value each by one step:
    // rate 15 to 16, depth 50 to 55, delay 12 to 13, feedback 0 to 5, mix 30 to 35.
    run_script(m, "RIGHT; DOWN; RIGHT; DOWN; RIGHT; DOWN; RIGHT; DOWN; RIGHT; DOWN; RIGHT");
    EXPECT_EQ(s.chorus, 1);
    EXPECT_EQ(s.chorus_rate, 16);
    EXPECT_EQ(s.chorus_depth, 55);
    EXPECT_EQ(s.chorus_delay, 13);
    EXPECT_EQ(s.chorus_feedback, 5);
    EXPECT_EQ(s.chorus_mix, 35);
    run_script(m, "BACK");
    EXPECT_EQ(m.mixer_page, 0);

    run_script(m, "NEXT; DOWN 3; OK");
    EXPECT_EQ(m.tab, TAB_SYSTEM);
    EXPECT_EQ(s.run_in_menu, 0);
    EXPECT_EQ(settings_swa(s), 0xFF);
    // A fresh menu shows EA for this byte. The cabinet step above, the one DIP switch this script
    // changes, sets the lowest bit and makes it EB.
    EXPECT_EQ(settings_swb(s), 0xEB);
}

TEST(MenuScripts, AxisBinding) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_script(m, "DOWN 3; OK; DOWN 4; OK");
    EXPECT_EQ(m.capture, 121);
    // The sign of the movement decides the direction: a negative value binds the axis and marks it
    // as inverted.
    menu_bind_axis(m, 1, -20000);
    EXPECT_EQ(s.pad_gas_axis, 1);
    EXPECT_EQ(s.pad_gas_axis_invert, 1);
    EXPECT_EQ(m.capture, -1);
}

TEST(MenuScripts, MixerReset) {
    Settings s = self_test::mixer_reset_settings();
    MenuState m = fresh_menu(s);
    // PREV twice wraps from CONTROLS over SYSTEM to MIXER, OK unlocks it, and LEFT twice wraps
    // from strip 0 over 28 to 27, the reset button.
    run_script(m, "PREV 2; OK; LEFT 2");
    EXPECT_EQ(m.row, 27);
    run_script(m, "OK");
    // Default settings to compare whole arrays with, so a new default does not need a change here.
    // The single numbers above the arrays do.
    const Settings d;
    EXPECT_EQ(s.solo_mask, 0u);
    EXPECT_EQ(s.chorus, 0);
    EXPECT_EQ(s.chorus_rate, 15);
    EXPECT_EQ(s.chorus_depth, 50);
    EXPECT_EQ(s.chorus_delay, 12);
    EXPECT_EQ(s.chorus_feedback, 0);
    EXPECT_EQ(s.chorus_mix, 30);
    EXPECT_EQ(s.reverb, 0);
    EXPECT_EQ(s.reverb_decay, 60);
    EXPECT_EQ(s.reverb_damping, 40);
    EXPECT_EQ(s.reverb_predelay, 0);
    EXPECT_EQ(s.reverb_mix, 25);
    EXPECT_EQ(s.sfxlane[0], 130);
    EXPECT_EQ(s.sfxlane_send[0], 0);
    EXPECT_EQ(s.sfxlane_rev_send[0], 0);
    EXPECT_EQ(s.ym, d.ym);
    EXPECT_EQ(s.pcm, d.pcm);
    EXPECT_EQ(s.ym_send, d.ym_send);
    EXPECT_EQ(s.pcm_send, d.pcm_send);
    EXPECT_EQ(s.ym_rev_send, d.ym_rev_send);
    EXPECT_EQ(s.pcm_rev_send, d.pcm_rev_send);
}

TEST(MenuScripts, MixerResetInStockModeIsFlat) {
    Settings s;
    s.audio_preset = 0;
    MenuState m = fresh_menu(s);
    run_script(m, "PREV 2; OK; LEFT 2; OK");
    // With audio preset 0 the reset puts all 18 lanes at 100, whereas the default preset gives
    // lane 0 its 130.
    for (int lane = 0; lane < 18; ++lane) EXPECT_EQ(s.sfxlane[lane], 100) << lane;
}

TEST(MenuScripts, MixerSafetyLock) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_script(m, "NEXT 4");
    EXPECT_EQ(m.tab, TAB_MIXER);
    const int32_t ym1 = s.ym[0];
    // While locked these keys are swallowed: they change no level, send or solo bit and do not
    // lift the lock either.
    for (const char* step : {"DOWN", "UP", "PLUS", "SOLO"}) {
        EXPECT_EQ(run_script(m, step), COMMAND_NONE) << step;
        EXPECT_EQ(s.ym[0], ym1) << step;
        EXPECT_EQ(s.ym_send[0], 0) << step;
        EXPECT_EQ(s.solo_mask, 0u) << step;
        EXPECT_EQ(m.mixer_locked, 1) << step;
    }
    // The OK that unlocks has no second effect. The next UP is the first key that reaches the
    // strip.
    run_script(m, "OK");
    EXPECT_EQ(m.mixer_locked, 0);
    EXPECT_EQ(s.ym[0], ym1);
    run_script(m, "UP");
    EXPECT_EQ(s.ym[0], ym1 + 5);
    // Leaving the tab locks the mixer again, so coming straight back needs another OK.
    run_script(m, "NEXT; PREV");
    EXPECT_EQ(m.tab, TAB_MIXER);
    EXPECT_EQ(m.mixer_locked, 1);
    run_script(m, "UP");
    EXPECT_EQ(s.ym[0], ym1 + 5);
}

// OK on the switch row of the chorus and reverb pages flips the switch, whichever way it stands.
TEST(MenuScripts, OkFlipsTheEffectSwitches) {
    struct Case {
        const char* name;
        const char* to_page;
        int32_t mixer_page;
        uint8_t Settings::*field;
    };
    const Case cases[] = {
        {"chorus", "PREV 2; OK; LEFT 5; OK", 1, &Settings::chorus},
        {"reverb", "PREV 2; OK; LEFT 4; OK", 2, &Settings::reverb},
    };
    for (const Case& c : cases) {
        for (uint8_t start : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + (start ? " on" : " off"));
            Settings s;
            s.*c.field = start;
            MenuState m = fresh_menu(s);
            run_script(m, c.to_page);
            ASSERT_EQ(m.mixer_page, c.mixer_page);
            ASSERT_EQ(m.row, 0);
            run_script(m, "OK");
            EXPECT_EQ(s.*c.field, start ? 0 : 1);
            run_script(m, "OK");
            EXPECT_EQ(s.*c.field, start);
        }
    }
}

TEST(MenuScripts, MultiSolo) {
    Settings s;
    MenuState m = fresh_menu(s);
    // Each strip has its own bit and SOLO flips just that one: rows 0 and 1 give 1 | 2 = 3, and a
    // second SOLO on row 1 leaves 1.
    run_script(m, "PREV 2; OK; SOLO; RIGHT; SOLO");
    EXPECT_EQ(s.solo_mask, 3u);
    run_script(m, "SOLO");
    EXPECT_EQ(s.solo_mask, 1u);
}

TEST(MenuScripts, MixerAbAndReverb) {
    Settings s;
    MenuState m = fresh_menu(s);
    // Three steps left from row 0 wrap to 28, 27 and then 26, the A/B button. One more reaches 25,
    // which opens the reverb page.
    run_script(m, "PREV 2; OK; LEFT 3");
    EXPECT_EQ(m.row, 26);
    run_script(m, "OK");
    EXPECT_EQ(s.ab_original, 1);
    run_script(m, "OK");
    EXPECT_EQ(s.ab_original, 0);
    run_script(m, "LEFT; OK");
    EXPECT_EQ(m.mixer_page, 2);
    EXPECT_EQ(m.row, 0);
    run_script(m, "RIGHT; DOWN; RIGHT");
    EXPECT_EQ(s.reverb, 1);
    EXPECT_EQ(s.reverb_decay, 65);
    // BACK returns to the first strip, not to the button that opened the page; the SWAP and PLUS
    // below rely on that.
    run_script(m, "BACK");
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(m.row, 0);
    // SWAP makes PLUS and MINUS act on the reverb send, so the chorus send has to stay at 0.
    run_script(m, "SWAP; PLUS");
    EXPECT_EQ(m.send_target, 1);
    EXPECT_EQ(s.ym_rev_send[0], 5);
    EXPECT_EQ(s.ym_send[0], 0);
}

TEST(MenuScripts, SoundTest) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_script(m, "NEXT 3; DOWN 8; OK");
    EXPECT_EQ(m.open, 1);
    EXPECT_EQ(m.tab, TAB_SOUND);
    EXPECT_EQ(m.sound_page, 1);
    // A sound travels in the upper 32 bits of the command, with the lower half zero: 0x94 becomes
    // 0x0000009400000000. Playing leaves page and row as they are, so the next DOWN 4 counts on
    // from row 4 to row 8.
    const MenuCommand play = run_script(m, "DOWN 4; OK");
    EXPECT_EQ(play, 0x0000009400000000ull);
    EXPECT_EQ(menu_command_sound_code(play), 0x94);
    EXPECT_EQ(m.sound_page, 1);
    EXPECT_EQ(m.row, 4);
    EXPECT_EQ(run_script(m, "DOWN 4; OK"), 0x000000FF00000000ull);  // STOP MUSIC
    EXPECT_EQ(run_script(m, "DOWN; OK"), COMMAND_NONE);           // BACK row
    EXPECT_EQ(m.sound_page, 0);
    EXPECT_EQ(m.row, 0);
    run_script(m, "DOWN 8; OK; BACK");
    EXPECT_EQ(m.sound_page, 0);
    EXPECT_EQ(m.open, 1);
}

TEST(MenuScripts, AudioMixPreset) {
    Settings s;
    MenuState m = fresh_menu(s);
    // RIGHT sets a switch on and LEFT sets it off, while OK flips it. RIGHT here therefore leaves
    // the default preset at 1.
    run_script(m, "NEXT 3; DOWN 5; RIGHT");
    EXPECT_EQ(s.audio_preset, 1);
    run_script(m, "LEFT");
    EXPECT_EQ(s.audio_preset, 0);
    // Set by hand before each flip to show that a change of preset in either direction drops the
    // A/B comparison.
    s.ab_original = 1;
    run_script(m, "OK");
    EXPECT_EQ(s.audio_preset, 1);
    EXPECT_EQ(s.ab_original, 0);
    s.ab_original = 1;
    run_script(m, "OK");
    EXPECT_EQ(s.audio_preset, 0);
    EXPECT_EQ(s.ab_original, 0);
}

TEST(MenuScripts, MixerBuild) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    m.sound_page = 1;
    // In this build the SOUND tab is the sound test itself: leaving the tab clears sound_page, and
    // returning sets it again without a key to open it.
    m.mixer_build = 1;
    EXPECT_EQ(menu_command_sound_code(run_script(m, "DOWN 4; OK")), 0x94);
    run_script(m, "NEXT");
    EXPECT_EQ(m.tab, TAB_MIXER);
    EXPECT_EQ(m.sound_page, 0);
    run_script(m, "PREV");
    EXPECT_EQ(m.tab, TAB_SOUND);
    EXPECT_EQ(m.sound_page, 1);
    // BACK on the sound test of the mixer build goes to the strips, never closes.
    EXPECT_EQ(run_script(m, "BACK"), COMMAND_NONE);
    EXPECT_EQ(m.tab, TAB_MIXER);
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(m.open, 1);
    // A/B works in the mixer build even on the stock mix.
    s.audio_preset = 0;
    // BACK has just entered the MIXER tab, which is locked, so the first OK only unlocks. LEFT 3
    // then selects the A/B button for the second OK.
    run_script(m, "OK; LEFT 3; OK");
    EXPECT_EQ(s.ab_original, 1);
}

TEST(MenuScripts, SfxLanesPageFromTheStrips) {
    Settings s;
    MenuState m = fresh_menu(s);
    // Row 28 is the last of the strip page's 29 places and opens the lanes; a single LEFT from row
    // 0 would wrap there too.
    run_script(m, "PREV 2; OK; RIGHT 28");
    EXPECT_EQ(m.row, 28);
    run_script(m, "OK");
    EXPECT_EQ(m.mixer_page, 3);
    EXPECT_EQ(m.row, 0);
    // OK on a lane steps its level like any value row.
    run_script(m, "OK");
    EXPECT_EQ(s.sfxlane[0], 135);
    run_script(m, "BACK");
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(m.open, 1);
}

TEST(MenuScripts, KeyFuzzLeavesAConsistentState) {
    Settings s;
    MenuState m = fresh_menu(s);
    for (int i = 0; i < 1000; ++i) {
        // Cycles through actions 0 to 11 in a fixed order, not at random, so a failure repeats
        // exactly. 1000 steps make 83 full rounds and four more actions.
        const MenuCommand c = menu_handle_action(m, i % 12);
        const int32_t code = menu_command_sound_code(c);
        const MenuCommand flags = c & 0xFFFFFFFFull;
        // A sound code never comes with a flag, and only the three flags exist.
        if (code >= 0) {
            EXPECT_EQ(flags, 0u);
        }
        EXPECT_EQ(flags & ~(COMMAND_CLOSE_MENU | COMMAND_QUIT | COMMAND_RESET_GAME), 0u);
        // Rebuilt after each action, since that action may have changed the page and with it the
        // length of the list the row must fit.
        const size_t rows = build_menu_items(m).size();
        if (m.capture < 0 && rows > 0) {
            EXPECT_GE(m.row, 0);
            EXPECT_LT(m.row, static_cast<int32_t>(rows));
        }
    }
    std::vector<uint32_t> frame(320 * 224, 0xFF000000u);
    // The sequence may have ended with a closed menu, which would draw nothing. Opening it sends
    // the drawing code through whatever state is left.
    m.open = 1;
    draw_menu(m, frame.data(), 320, 224);
}

// --- Single rules of the input handler. ---

TEST(MenuInput, CaptureSwallowsEveryActionButBack) {
    Settings s;
    MenuState m = fresh_menu(s);
    // Row 3 opens the bindings page with row 0 selected, and the second OK starts the capture for
    // that row.
    run_script(m, "DOWN 3; OK; OK");
    ASSERT_EQ(m.capture, 100);
    for (int action = 0; action < MENU_ACTION_COUNT; ++action) {
        if (action == ACTION_BACK) continue;
        EXPECT_EQ(menu_handle_action(m, action), COMMAND_NONE);
        EXPECT_EQ(m.capture, 100);
        EXPECT_EQ(m.row, 0);
        EXPECT_EQ(m.tab, TAB_CONTROLS);
        EXPECT_EQ(m.controls_page, 1);
    }
    // BACK cancels the capture alone. The page stays open, so leaving it takes a second BACK.
    EXPECT_EQ(menu_handle_action(m, ACTION_BACK), COMMAND_NONE);
    EXPECT_EQ(m.capture, -1);
    EXPECT_EQ(m.controls_page, 1);
}

TEST(MenuInput, BindingCaptureEnds) {
    struct Case {
        int32_t capture;
        bool button;
        int32_t input, value;
        int32_t expect_capture;
    };
    // Capture numbers from 120 up wait for an axis, lower ones for a button, and -1 means none.
    // Input of the wrong kind leaves the capture waiting; input of the right kind ends it even
    // when its number is refused.
    const Case cases[] = {
        {104, true, 7, 0, -1},      // binds the gear button
        {104, true, 21, 0, -1},     // a button above 20 ends without a change
        {104, true, -1, 0, -1},
        {104, false, 2, 30000, 104},  // an axis during a button capture does nothing
        {120, true, 3, 0, 120},     // a button during an axis capture does nothing
        {120, false, 3, -30000, -1},
        {122, false, 6, -30000, -1},  // an axis above 5 ends without a change
        {-1, true, 3, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture * 100 + c.input);
        Settings s;
        MenuState m = fresh_menu(s);
        m.capture = c.capture;
        if (c.button) menu_bind_button(m, c.input);
        else menu_bind_axis(m, c.input, c.value);
        EXPECT_EQ(m.capture, c.expect_capture);
        const Settings d;
        // Of all the cases, 104 with button 7 alone changes the gear button, and 120 with axis 3
        // alone the steering axis. The rest must keep the defaults.
        EXPECT_EQ(s.pad_gear, c.capture == 104 && c.button && c.input == 7 ? 7 : d.pad_gear);
        EXPECT_EQ(s.pad_steer_axis, c.capture == 120 && !c.button ? 3 : d.pad_steer_axis);
        EXPECT_EQ(s.pad_brake_axis, d.pad_brake_axis);
        // Axis 6 arrives with a negative value, so this also shows that a refused axis does not
        // leave its direction behind.
        EXPECT_EQ(s.pad_brake_axis_invert, 0);
    }
}

TEST(MenuInput, EveryBindingRowCapturesIntoItsField) {
    // Capture numbers in the same order as the rows and the field pointers below; the three arrays
    // must be changed together. Row 7 starts no binding here and is left out.
    const int32_t ids[10] = {100, 101, 120, 102, 121, 103, 122, 104, 105, 106};
    const int32_t rows[10] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 10; ++i) {
        Settings s;
        MenuState m = fresh_menu(s);
        m.controls_page = 1;
        m.row = rows[i];
        run_script(m, "OK");
        // Stops at once on a wrong capture number, because the bind call that follows depends on
        // it.
        ASSERT_EQ(m.capture, ids[i]);
        if (ids[i] >= 120) menu_bind_axis(m, 2, 100);
        else menu_bind_button(m, 18);
        const int32_t* fields[] = {&s.pad_steer_left, &s.pad_steer_right, &s.pad_steer_axis, &s.pad_gas,
                                   &s.pad_gas_axis, &s.pad_brake, &s.pad_brake_axis, &s.pad_gear,
                                   &s.pad_start, &s.pad_coin};
        EXPECT_EQ(*fields[i], ids[i] >= 120 ? 2 : 18) << ids[i];
    }
}

TEST(MenuInput, StripPageKeys) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    // Unlocked directly, so the script does not need a first OK.
    m.mixer_locked = 0;
    run_script(m, "LEFT");
    EXPECT_EQ(m.row, 28);
    run_script(m, "RIGHT");
    EXPECT_EQ(m.row, 0);
    // Sends stop at 0 and 100; plus and minus on a button step nothing.
    run_script(m, "MINUS; PLUS 25");
    EXPECT_EQ(s.ym_send[0], 100);
    // Strip 23 is pcm[15], and three steps of 5 give 15. The RIGHT after it moves on to row 24, a
    // button, where the value keys must neither step anything nor open the page.
    run_script(m, "RIGHT 23; SWAP; PLUS 3");
    EXPECT_EQ(s.pcm_rev_send[15], 15);
    run_script(m, "RIGHT; PLUS; MINUS; UP; DOWN");
    EXPECT_EQ(m.row, 24);
    EXPECT_EQ(m.mixer_page, 0);
    // Levels stop at 400.
    m.row = 3;
    // 100 + 70 x 5 = 450 is held at 400, and the 90 steps down then stop at 0 instead of going
    // negative.
    run_script(m, "UP 70");
    EXPECT_EQ(s.ym[3], 400);
    run_script(m, "DOWN 90");
    EXPECT_EQ(s.ym[3], 0);
    // OK on a strip does nothing.
    run_script(m, "OK");
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(s.ym[3], 0);
}

TEST(MenuInput, StockMixIgnoresLevelsSoloAndSwapButNotSends) {
    Settings s;
    s.audio_preset = 0;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    m.mixer_locked = 0;
    // PLUS comes after SWAP on purpose: since SWAP is ignored with preset 0, the step goes to the
    // chorus send.
    run_script(m, "UP; SOLO; SWAP; PLUS");
    EXPECT_EQ(s.ym[0], 100);
    EXPECT_EQ(s.solo_mask, 0u);
    EXPECT_EQ(m.send_target, 0);
    EXPECT_EQ(s.ym_send[0], 5);
    // The chorus page: value steps wait for the mix, the switch flips anyway.
    m.mixer_page = 1;
    m.row = 1;
    run_script(m, "RIGHT");
    EXPECT_EQ(s.chorus_rate, 15);
    m.row = 0;
    run_script(m, "OK");
    EXPECT_EQ(s.chorus, 1);
    // LEFT would normally switch the effect off. With preset 0 it is ignored like the other value
    // steps, and only OK can flip the switch.
    run_script(m, "LEFT");
    EXPECT_EQ(s.chorus, 1);
}

TEST(MenuInput, LaneSoloBits) {
    struct Case {
        int32_t row;
        uint32_t mask;
    };
    // Lanes use the solo bits above the 24 strips, so lane 0 is bit 24 and lane 7 bit 31. That
    // fills the 32-bit mask: lanes 8 to 17 have no bit, and row 18 is the way back, not a lane.
    const Case cases[] = {{0, 1u << 24}, {7, 1u << 31}, {8, 0}, {17, 0}, {18, 0}};
    for (const Case& c : cases) {
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = TAB_MIXER;
        m.mixer_page = 3;
        m.mixer_locked = 0;
        m.row = c.row;
        run_script(m, "SOLO");
        EXPECT_EQ(s.solo_mask, c.mask) << c.row;
    }
}

TEST(MenuInput, NegativeRowNeverShifts) {
    for (int32_t page : {0, 3}) {
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = TAB_MIXER;
        m.mixer_page = page;
        m.mixer_locked = 0;
        // Shifting by a negative count is undefined in C++. On the lane page 24 - 5 = 19 would
        // even be a valid bit, but one belonging to a strip, so the row has to be checked before
        // the 24 is added.
        m.row = -5;
        run_script(m, "SOLO");
        EXPECT_EQ(s.solo_mask, 0u);
        EXPECT_EQ(m.row, 0);  // the tail brings it back into the list
        // The lowest int32_t value is the extreme case: PLUS must not use it as an index, and the
        // row still comes back to 0.
        m.row = std::numeric_limits<int32_t>::min();
        run_script(m, "PLUS");
        EXPECT_EQ(m.row, 0);
    }
}

TEST(MenuInput, LanePage) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_MIXER;
    m.mixer_page = 3;
    m.mixer_locked = 0;
    run_script(m, "UP");
    EXPECT_EQ(s.sfxlane[0], 135);
    run_script(m, "LEFT");
    EXPECT_EQ(m.row, 18);
    // On this page PLUS and MINUS step the level like UP and DOWN. Two up and one down is a net 5,
    // so lane 17 starts from 150, not the 130 of lane 0.
    run_script(m, "LEFT; PLUS 2; MINUS");
    EXPECT_EQ(s.sfxlane[17], 155);
    run_script(m, "SWAP");
    EXPECT_EQ(m.send_target, 0);  // the lanes have no sends
    // From lane 17 to row 18, the button that leads back to the first strip.
    run_script(m, "RIGHT; OK");
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(m.row, 0);
}

TEST(MenuInput, Rings) {
    struct Case {
        const char* name;
        int32_t tab, row;
        // Plain function pointers are enough, because the lambdas in the table capture nothing.
        void (*set)(Settings&);
        const char* script;
        int32_t (*get)(const Settings&);
        int32_t expect;
    };
    // The aspect ring runs 0, 1, 3, 2 and back to 0, so it is not in numeric order. Rings wrap at
    // both ends while levels stop: volume 198 + 5 is held at 200 and 3 - 5 at 0. An unknown value
    // first counts as a ring member, aspect 9 as 0 and frame rate 77 as 120, and then steps from
    // there.
    const Case cases[] = {
        {"aspect forward from 21:9", TAB_DISPLAY, 0, [](Settings& s) { s.aspect = 2; }, "RIGHT",
         [](const Settings& s) { return s.aspect; }, 0},
        {"aspect back from 4:3", TAB_DISPLAY, 0, [](Settings& s) { s.aspect = 0; }, "LEFT",
         [](const Settings& s) { return s.aspect; }, 2},
        {"aspect ring forward", TAB_DISPLAY, 0, [](Settings& s) { s.aspect = 1; }, "RIGHT",
         [](const Settings& s) { return s.aspect; }, 3},
        {"aspect out of range counts as 4:3", TAB_DISPLAY, 0, [](Settings& s) { s.aspect = 9; }, "RIGHT",
         [](const Settings& s) { return s.aspect; }, 1},
        {"frame rate back from 60", TAB_DISPLAY, 2, [](Settings&) {}, "LEFT",
         [](const Settings& s) { return s.frame_rate; }, 144},
        {"odd frame rate counts as 120", TAB_DISPLAY, 2, [](Settings& s) { s.frame_rate = 77; }, "RIGHT",
         [](const Settings& s) { return s.frame_rate; }, 144},
        {"scale back from 1", TAB_DISPLAY, 1, [](Settings& s) { s.scale = 1; }, "LEFT",
         [](const Settings& s) { return s.scale; }, 5},
        {"scale forward from 5", TAB_DISPLAY, 1, [](Settings& s) { s.scale = 5; }, "RIGHT",
         [](const Settings& s) { return s.scale; }, 1},
        {"gear corner wraps", TAB_DISPLAY, 5, [](Settings& s) { s.gear_corner = 3; }, "RIGHT",
         [](const Settings& s) { return s.gear_corner; }, 0},
        {"coin A back from 0", TAB_DIP_SW, 0, [](Settings& s) { s.coin_a = 0; }, "LEFT",
         [](const Settings& s) { return int32_t(s.coin_a); }, 15},
        {"OK advances a dip switch", TAB_DIP_SW, 6, [](Settings&) {}, "OK",
         [](const Settings& s) { return int32_t(s.difficulty); }, 0},
        {"demo sounds wrap", TAB_DIP_SW, 3, [](Settings&) {}, "LEFT",
         [](const Settings& s) { return int32_t(s.demo_sounds); }, 1},
        {"volume stops at 200", TAB_SOUND, 3, [](Settings& s) { s.volume = 198; }, "RIGHT",
         [](const Settings& s) { return s.volume; }, 200},
        {"volume stops at 0", TAB_SOUND, 0, [](Settings& s) { s.music_volume = 3; }, "LEFT",
         [](const Settings& s) { return s.music_volume; }, 0},
        {"switch set by right", TAB_SOUND, 4, [](Settings&) {}, "RIGHT 2",
         [](const Settings& s) { return int32_t(s.muted); }, 1},
        {"deadzone stops at 40", TAB_CONTROLS, 0, [](Settings& s) { s.steer_deadzone = 40; }, "RIGHT",
         [](const Settings& s) { return s.steer_deadzone; }, 40},
        {"rebound speed stops at 1", TAB_CONTROLS, 5, [](Settings& s) { s.steer_rebound_speed = 1; }, "LEFT",
         [](const Settings& s) { return s.steer_rebound_speed; }, 1},
        {"OK steps a number", TAB_CONTROLS, 3, [](Settings&) {}, "OK",
         [](const Settings& s) { return s.centre_rate; }, 6},
        {"minus steps down", TAB_CONTROLS, 4, [](Settings&) {}, "MINUS",
         [](const Settings& s) { return s.steer_rebound; }, 9},
        {"autoplay", TAB_SYSTEM, 4, [](Settings&) {}, "OK",
         [](const Settings& s) { return int32_t(s.autoplay); }, 1},
        {"special tour", TAB_SYSTEM, 5, [](Settings&) {}, "RIGHT",
         [](const Settings& s) { return int32_t(s.special_tour); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.set(s);
        MenuState m = fresh_menu(s);
        m.tab = c.tab;
        // The CONTROLS cases are about number rows, which sit on the steering page.
        m.controls_page = c.tab == TAB_CONTROLS ? 2 : 0;
        m.row = c.row;
        run_script(m, c.script);
        EXPECT_EQ(c.get(s), c.expect);
    }
}

TEST(MenuInput, ValueStepsEndWithTheClamp) {
    // A stored value out of its range comes back into it on the next step of any row.
    Settings s;
    s.cabinet = 9;
    s.volume = 900;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    // The step itself takes the music volume from 100 to 105. The clamp then covers all the
    // settings, so a cabinet value from another tab is corrected as well.
    run_script(m, "RIGHT");
    EXPECT_EQ(s.music_volume, 105);
    EXPECT_EQ(s.volume, 200);
    EXPECT_EQ(s.cabinet, 3);
}

TEST(MenuInput, SelectionSkipsInfoRowsAndWraps) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_DIP_SW;
    // Rows 0 to 6 can be selected and 7 to 10 are info. DOWN therefore wraps over four rows, and
    // UP from 0 skips them to land on 6 again.
    m.row = 6;
    run_script(m, "DOWN");
    EXPECT_EQ(m.row, 0);
    run_script(m, "UP");
    EXPECT_EQ(m.row, 6);
    m.tab = TAB_SYSTEM;
    m.row = 5;
    run_script(m, "DOWN");
    EXPECT_EQ(m.row, 0);
    // A row left on an info row moves on to the next selectable one.
    m.row = 9;
    // SWAP has no use outside the mixer, which makes it a neutral key: whatever moves the row here
    // is the correction at the end of the handler.
    run_script(m, "SWAP");
    EXPECT_EQ(m.row, 0);
    m.tab = TAB_DIP_SW;
    m.row = 40;
    run_script(m, "SWAP");
    EXPECT_EQ(m.row, 0);  // clamped to the last (info) row, then on to COIN A
}

TEST(MenuInput, MoveSelectionKeepsRowWhenNothingIsSelectable) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SYSTEM;
    m.row = 3;
    // Called directly, without the handler's own correction. A row of -7 first counts as 0, so one
    // step down gives 1 and not -6.
    menu_move_selection(m, -1);
    EXPECT_EQ(m.row, 2);
    m.row = -7;
    menu_move_selection(m, +1);
    EXPECT_EQ(m.row, 1);
}

TEST(MenuInput, TabChanges) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.row = 3;
    m.controls_page = 2;
    run_script(m, "PREV");
    EXPECT_EQ(m.tab, TAB_SYSTEM);
    EXPECT_EQ(m.row, 0);
    EXPECT_EQ(m.controls_page, 0);
    run_script(m, "NEXT");
    EXPECT_EQ(m.tab, TAB_CONTROLS);
    m.tab = 9;  // shown as SYSTEM, so it steps from there
    run_script(m, "NEXT");
    EXPECT_EQ(m.tab, TAB_CONTROLS);
    // A negative tab also counts as SYSTEM, not as the first tab, so PREV leads to MIXER. Entering
    // it this way locks it too.
    m.tab = -3;
    run_script(m, "PREV");
    EXPECT_EQ(m.tab, TAB_MIXER);
    EXPECT_EQ(m.mixer_locked, 1);
}

TEST(MenuInput, CommandsAndClosing) {
    struct Case {
        int32_t tab, row;
        const char* script;
        MenuCommand expect;
        uint8_t open_after;
    };
    // The upper half FFFFFFFF means no sound, the lower half holds the flag. Reset (0x10000) and
    // the third SYSTEM row (0x100) leave the menu open; bit 0 goes with closing it, whether by its
    // row or by BACK from a main page.
    const Case cases[] = {
        {TAB_SYSTEM, 0, "OK", 0xFFFFFFFF00010000ull, 1},
        {TAB_SYSTEM, 1, "OK", 0xFFFFFFFF00000001ull, 0},
        {TAB_SYSTEM, 2, "OK", 0xFFFFFFFF00000100ull, 1},
        {TAB_SYSTEM, 3, "BACK", 0xFFFFFFFF00000001ull, 0},
        {TAB_DISPLAY, 0, "BACK", 0xFFFFFFFF00000001ull, 0},
        {TAB_MIXER, 0, "BACK", 0xFFFFFFFF00000001ull, 0},  // BACK passes the lock
        {TAB_DISPLAY, 0, "OK", COMMAND_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = c.tab;
        m.row = c.row;
        EXPECT_EQ(run_script(m, c.script), c.expect);
        EXPECT_EQ(m.open, c.open_after);
    }
}

TEST(MenuInput, ClosingResetsSubPagesButKeepsTabAndRow) {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SYSTEM;
    m.row = 1;
    // Sub-pages of three different tabs are set at once, because closing resets them all and not
    // just the page in view.
    m.mixer_page = 2;
    m.sound_page = 1;
    m.controls_page = 2;
    m.mixer_locked = 0;
    EXPECT_EQ(run_script(m, "OK"), menu_command_flag(COMMAND_CLOSE_MENU));
    EXPECT_EQ(m.open, 0);
    EXPECT_EQ(m.tab, TAB_SYSTEM);
    EXPECT_EQ(m.row, 1);
    EXPECT_EQ(m.mixer_page, 0);
    EXPECT_EQ(m.sound_page, 0);
    EXPECT_EQ(m.controls_page, 0);
    EXPECT_EQ(m.mixer_locked, 1);
}

TEST(MenuInput, UnknownActionsChangeNothing) {
    // Valid actions are 0 to 11, so 12 is the first number past the end.
    for (int32_t action : {-1, 12, 1000}) {
        Settings s;
        MenuState m = fresh_menu(s);
        m.tab = TAB_SOUND;
        m.row = 2;
        EXPECT_EQ(menu_handle_action(m, action), COMMAND_NONE);
        EXPECT_EQ(m.row, 2);
        EXPECT_EQ(s.engine_volume, 100);
    }
}

TEST(MenuInput, MeterCopiesAreClamped) {
    Settings s;
    MenuState m = fresh_menu(s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Covers both limits, values outside them and the special floats: NaN must become 0 and
    // infinity 1, since meter heights are worked out from these copies.
    float opm[8] = {0.5f, -1.0f, 2.0f, nan, inf, -inf, 0.0f, 1.0f};
    float pcm[16] = {};
    pcm[15] = 0.25f;
    menu_set_channel_levels(m, opm, pcm);
    const float expect[8] = {0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.channel_levels[i], expect[i]) << i;
    // The first array fills entries 0 to 7 and the second 8 to 23, so pcm[15] ends up in the last
    // one.
    EXPECT_EQ(m.channel_levels[23], 0.25f);

    // A missing array keeps its part.
    float opm2[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    menu_set_channel_levels(m, opm2, nullptr);
    EXPECT_EQ(m.channel_levels[0], 0.1f);
    EXPECT_EQ(m.channel_levels[23], 0.25f);
    menu_set_channel_levels(m, nullptr, nullptr);
    EXPECT_EQ(m.channel_levels[0], 0.1f);

    float lanes[18] = {};
    lanes[0] = nan;
    lanes[17] = 0.75f;
    // Starts above zero so that the 0 expected for NaN proves the entry was written, not skipped.
    m.lane_levels[0] = 0.5f;
    menu_set_lane_levels(m, lanes);
    EXPECT_EQ(m.lane_levels[0], 0.0f);
    EXPECT_EQ(m.lane_levels[17], 0.75f);
    menu_set_lane_levels(m, nullptr);
    EXPECT_EQ(m.lane_levels[17], 0.75f);
}

TEST(MenuInput, MeterRows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float level;
        int32_t rows, expect;
    };
    // Level times rows, rounded down: 0.70 x 16 = 11.2 gives 11, and 0.99 x 12 = 11.88 also gives
    // 11, so the top row lights only at full level. Levels above 1 fill the meter, negative ones
    // and NaN leave it empty.
    const Case cases[] = {{0.70f, 16, 11}, {0.75f, 16, 12}, {1.0f, 16, 16}, {3.0f, 16, 16}, {-0.5f, 16, 0},
                          {nan, 16, 0},    {0.99f, 12, 11}, {0.0f, 12, 0}};
    for (const Case& c : cases) EXPECT_EQ(meter_rows(c.level, c.rows), c.expect) << c.level;
}

TEST(MenuCommandWord, Helpers) {
    EXPECT_EQ(menu_command_sound(0xFF), 0x000000FF00000000ull);
    // The sound code is signed and -1 stands for none, which is why a command without a sound has
    // all upper bits set and 0xFF can still be a real code.
    EXPECT_EQ(menu_command_sound(-1), COMMAND_NONE);
    EXPECT_EQ(menu_command_sound_code(COMMAND_NONE), -1);
    EXPECT_EQ(menu_command_flag(COMMAND_CLOSE_MENU), 0xFFFFFFFF00000001ull);
    EXPECT_EQ(menu_command_sound_code(menu_command_flag(COMMAND_QUIT)), -1);
}

}  // namespace
}  // namespace vornak

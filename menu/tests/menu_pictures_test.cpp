// Every page of the menu against its expected picture, in the narrowest and the widest view.
#include <gtest/gtest.h>

#include "menu/menu_draw.h"
#include "menu_script.h"
#include "picture_file.h"

namespace vornak {
namespace {

using test::Frame;

// Fixed, uneven levels keep the pictures repeatable and make a swapped meter visible. The 8 and 16
// entries together cover the 24 strips.
const float OPM_METERS[8] = {0.15f, 0.55f, 0.30f, 0.80f, 0.05f, 0.65f, 0.25f, 0.45f};
const float PCM_METERS[16] = {0.90f, 0.55f, 0.20f, 0.75f, 0.10f, 0.35f, 0.60f, 0.05f,
                              0.40f, 0.25f, 0.70f, 0.15f, 0.50f, 0.05f, 0.30f, 0.20f};
// One level for each of the 18 lanes, used by the sfx_lanes page.
const float LANE_METERS[18] = {0.8f, 0.5f, 0.2f, 0.7f, 0.1f, 0.4f, 0.6f, 0.3f, 0.9f,
                               0.2f, 0.5f, 0.7f, 0.1f, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f};

// The name becomes part of the picture name, so it must be unique in the table. Setup receives the
// settings as well as the state because some pages need stored values.
struct PageCase {
    const char* name;
    void (*setup)(Settings&, MenuState&);
};

// The first entries set no tab and rely on fresh_menu starting on the controls tab.
const PageCase PAGES[] = {
    {"controls", [](Settings&, MenuState& m) { m.row = 1; }},
    {"bindings",
     [](Settings& s, MenuState& m) {
         m.controls_page = 1;
         // Row 4 is GAS AXIS, whose inverted binding gets a trailing minus.
         m.row = 4;
         s.pad_gas_axis_invert = 1;
         s.pad_coin = -1;
     }},
    {"bindings_capture",
     [](Settings&, MenuState& m) {
         m.controls_page = 1;
         m.row = 4;
         // 121 is the id of GAS AXIS, the same row that is selected above, so the capture and the
         // selection agree.
         m.capture = 121;
     }},
    {"steering",
     [](Settings&, MenuState& m) {
         m.controls_page = 2;
         m.test_axis = 16000;
         m.test_wheel = 160;
     }},
    {"dip_sw",
     [](Settings&, MenuState& m) {
         m.tab = TAB_DIP_SW;
         m.row = 2;
     }},
    {"display",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_DISPLAY;
         m.row = 2;
         s.frame_rate = 120;
         // Must be above zero, or the present and blend rows would both show "--".
         m.present_fps = 119.8;
         m.blend_percent = 50;
     }},
    {"sound",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_SOUND;
         s.music_volume = 150;
         s.sfx_volume = 95;
     }},
    {"sound_test",
     [](Settings&, MenuState& m) {
         m.tab = TAB_SOUND;
         m.sound_page = 1;
         m.row = 4;
     }},
    {"mixer_locked",
     [](Settings&, MenuState& m) {
         // Leaves the lock as fresh_menu sets it; the other mixer pages clear it themselves.
         m.tab = TAB_MIXER;
         menu_set_channel_levels(m, OPM_METERS, PCM_METERS);
     }},
    {"mixer",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_MIXER;
         m.mixer_locked = 0;
         // Row 8 is PCM1, the first strip after the eight YM strips.
         m.row = 8;
         s.ym[0] = 400;
         s.ym[1] = 24;
         s.ym_send[2] = 100;
         s.ym_rev_send[2] = 50;
         s.pcm[0] = 250;
         s.pcm_send[0] = 40;
         s.pcm_rev_send[0] = 60;
         s.solo_mask = 1u << 3;
         menu_set_channel_levels(m, OPM_METERS, PCM_METERS);
     }},
    {"mixer_stock",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_MIXER;
         m.mixer_locked = 0;
         // Row 26 is the A/B button: 24 strips, then the third button.
         m.row = 26;
         s.audio_preset = 0;
         menu_set_channel_levels(m, OPM_METERS, PCM_METERS);
     }},
    {"chorus",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_MIXER;
         m.mixer_locked = 0;
         m.mixer_page = 1;
         m.row = 2;
         s.chorus = 1;
         s.chorus_feedback = 45;
     }},
    {"reverb",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_MIXER;
         m.mixer_locked = 0;
         m.mixer_page = 2;
         m.row = 5;
         s.reverb_predelay = 50;
     }},
    {"sfx_lanes",
     [](Settings& s, MenuState& m) {
         m.tab = TAB_MIXER;
         m.mixer_locked = 0;
         m.mixer_page = 3;
         m.row = 4;
         // Bit 24 is the first one past the 24 strip positions 0 to 23; the mixer page above uses
         // bit 3.
         s.solo_mask = 1u << 24;
         s.sfxlane[2] = 400;
         menu_set_lane_levels(m, LANE_METERS);
     }},
    {"system",
     [](Settings&, MenuState& m) {
         m.tab = TAB_SYSTEM;
         m.frame = 1234;
         m.game_fps = 60.0;
         m.fallback_instructions = 123456789012ull;
         m.fallback_pcs = 4321;
         m.native_percent = 99;
         m.routines_used = 5120;
         m.routines_total = 6000;
     }},
    {"system_scrolled",
     [](Settings&, MenuState& m) {
         m.tab = TAB_SYSTEM;
         // Row 5 is the last row before the info rows of the 15-row page.
         m.row = 5;
         m.frame = 1234;
         m.game_fps = 60.0;
     }},
};

// Each picture gets new settings and a new state, so nothing carries over from one page or width
// to the next. Setup has to finish before drawing.
TEST(MenuPictures, EveryPageAtBothWidths) {
    for (const PageCase& page : PAGES) {
        for (int32_t width : {320, 512}) {
            const std::string name = std::string(page.name) + "_" + std::to_string(width);
            SCOPED_TRACE(name);
            Settings s;
            MenuState m = test::fresh_menu(s);
            page.setup(s, m);
            // The checker pattern gives the frame known contents before drawing, so pixels the
            // menu leaves alone or blends with are compared too.
            Frame f = test::checker_picture(width, 224);
            draw_menu(m, f.data(), f.width, f.height);
            EXPECT_TRUE(test::matches_picture(f, "menu_" + name));
        }
    }
}

}  // namespace
}  // namespace vornak

// Checks of the menu test mode: bindings, the stepping screens, the mixer and the sound test.
#include <SDL_scancode.h>

#include "menu/menu_draw.h"
#include "menu/menu_test_mode_checks.h"
#include "menu/self_test_support.h"

namespace vornak::self_test {

namespace {

constexpr int LEFT = SDL_SCANCODE_LEFT;
constexpr int RIGHT = SDL_SCANCODE_RIGHT;

bool in_sound_test(const MenuState& m) { return m.open == 1 && m.tab == TAB_SOUND && m.sound_page == 1; }

bool mix_channels_equal(const Settings& a, const Settings& b) {
    return a.ym == b.ym && a.pcm == b.pcm && a.ym_send == b.ym_send && a.pcm_send == b.pcm_send &&
           a.ym_rev_send == b.ym_rev_send && a.pcm_rev_send == b.pcm_rev_send;
}

}  // namespace

bool settings_round_trip_equal(const Settings& a, const Settings& b) {
    return mix_channels_equal(a, b) && a.reverb == b.reverb && a.reverb_decay == b.reverb_decay &&
           a.reverb_damping == b.reverb_damping && a.reverb_predelay == b.reverb_predelay &&
           a.reverb_mix == b.reverb_mix && settings_swa(a) == settings_swa(b) && settings_swb(a) == settings_swb(b) &&
           a.volume == b.volume && a.music_volume == b.music_volume && a.sfx_volume == b.sfx_volume &&
           a.engine_volume == b.engine_volume && a.show_gear == b.show_gear && a.gear_corner == b.gear_corner &&
           a.frame_rate == b.frame_rate && a.audio_preset == b.audio_preset && a.run_in_menu == b.run_in_menu &&
           a.chorus == b.chorus && a.chorus_rate == b.chorus_rate && a.chorus_depth == b.chorus_depth &&
           a.chorus_delay == b.chorus_delay && a.chorus_feedback == b.chorus_feedback &&
           a.chorus_mix == b.chorus_mix && a.push_start == b.push_start && a.steer_rebound == b.steer_rebound &&
           a.aspect == b.aspect && a.pad_steer_left == b.pad_steer_left && a.pad_steer_right == b.pad_steer_right &&
           a.pad_gas == b.pad_gas && a.pad_brake == b.pad_brake && a.pad_gear == b.pad_gear &&
           a.pad_start == b.pad_start && a.pad_coin == b.pad_coin && a.pad_steer_axis == b.pad_steer_axis &&
           a.pad_gas_axis == b.pad_gas_axis && a.pad_gas_axis_invert == b.pad_gas_axis_invert &&
           a.pad_brake_axis == b.pad_brake_axis && a.pad_brake_axis_invert == b.pad_brake_axis_invert &&
           a.pad_steer_rate == b.pad_steer_rate && a.racing_wheel == b.racing_wheel &&
           a.steer_rebound_speed == b.steer_rebound_speed && a.sfxlane[0] == b.sfxlane[0] &&
           a.sfxlane_send[0] == b.sfxlane_send[0];
}

bool axis_bindings_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_DOWN, 3}, {ACTION_OK}, {ACTION_DOWN, 4}, {ACTION_OK}});
    menu_bind_axis(m, 1, -20000);
    return s.pad_gas_axis == 1 && s.pad_gas_axis_invert == 1;
}

CourseSelectResult course_select_presses_check() {
    Settings s;
    InputRig rig;
    set_mode(rig, 8);
    set_wheel(rig, 128);
    const int first = press(rig, s, LEFT);
    release(rig, s);
    const int second = press(rig, s, LEFT);
    release(rig, s);
    set_wheel(rig, 128);
    clear_steering(rig);
    const int third = press(rig, s, RIGHT);
    release(rig, s);
    s.racing_wheel = 1;
    set_wheel(rig, 128);
    clear_steering(rig);
    const int fourth = press(rig, s, LEFT);
    CourseSelectResult result;
    result.one_press_per_course = first == 96 && second == 64 && third == 160;
    result.racing_wheel_still = fourth == 128;
    return result;
}

bool name_entry_carousel_check() {
    Settings s;
    InputRig rig;
    set_mode(rig, 27);
    set_wheel(rig, 128);
    const int first = press(rig, s, RIGHT);
    release(rig, s);
    const int second = press(rig, s, RIGHT);
    release(rig, s);
    const int third = press(rig, s, LEFT);
    return first == 134 && second == 137 && third == 134;
}

Settings mixer_reset_settings() {
    Settings s;
    s.ym[0] = 400;
    s.pcm[15] = 0;
    s.ym_send[7] = 5;
    s.pcm_send[0] = 50;
    s.ym_rev_send[6] = 25;
    s.pcm_rev_send[1] = 75;
    s.sfxlane[0] = 400;
    s.sfxlane_send[0] = 60;
    s.sfxlane_rev_send[0] = 70;
    s.reverb = 1;
    s.reverb_decay = 90;
    s.reverb_damping = 80;
    s.reverb_predelay = 40;
    s.reverb_mix = 70;
    s.chorus = 1;
    s.chorus_rate = 40;
    s.chorus_depth = 90;
    s.chorus_delay = 25;
    s.chorus_feedback = 60;
    s.chorus_mix = 80;
    s.solo_mask = 0x801;
    return s;
}

bool mixer_reset_check() {
    Settings s = mixer_reset_settings();
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_PREV_TAB, 2}, {ACTION_OK}, {ACTION_LEFT, 2}, {ACTION_OK}});
    const Settings defaults;
    return s.solo_mask == 0 && s.chorus == 0 && s.chorus_rate == 15 && s.chorus_depth == 50 &&
           s.chorus_delay == 12 && s.chorus_feedback == 0 && s.chorus_mix == 30 && s.reverb == 0 &&
           s.reverb_decay == 60 && s.reverb_damping == 40 && s.reverb_predelay == 0 && s.reverb_mix == 25 &&
           s.sfxlane[0] == 130 && s.sfxlane_send[0] == 0 && s.sfxlane_rev_send[0] == 0 &&
           mix_channels_equal(s, defaults);
}

bool mixer_safety_lock_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_NEXT_TAB, 4}});
    const int32_t level = s.ym[0];
    run_steps(m, {{ACTION_DOWN}, {ACTION_UP}, {ACTION_PLUS}, {ACTION_SOLO}});
    const bool locked_held = s.ym[0] == level && s.solo_mask == 0;
    run_steps(m, {{ACTION_OK}, {ACTION_UP}});
    return locked_held && s.ym[0] == level + 5;
}

bool multi_solo_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_PREV_TAB, 2}, {ACTION_OK}, {ACTION_SOLO}, {ACTION_RIGHT}, {ACTION_SOLO}});
    const uint32_t both = s.solo_mask;
    run_steps(m, {{ACTION_SOLO}});
    return both == 3 && s.solo_mask == 1;
}

bool mixer_ab_reverb_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_PREV_TAB, 2}, {ACTION_OK}, {ACTION_LEFT, 3}, {ACTION_OK}});
    const int ab_first = s.ab_original;
    run_steps(m, {{ACTION_OK}});
    const int ab_second = s.ab_original;
    run_steps(m, {{ACTION_LEFT}, {ACTION_OK}, {ACTION_RIGHT}, {ACTION_DOWN}, {ACTION_RIGHT}});
    const int reverb = s.reverb;
    const int decay = s.reverb_decay;
    run_steps(m, {{ACTION_BACK}, {ACTION_SWAP_SEND}, {ACTION_PLUS}});
    return ab_first == 1 && ab_second == 0 && reverb == 1 && decay != 60 && s.ym_rev_send[0] == 5 &&
           s.ym_send[0] == 0;
}

bool sound_test_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_NEXT_TAB, 3}, {ACTION_DOWN, 8}, {ACTION_OK}});
    const bool entered = in_sound_test(m);
    const MenuCommand command = run_steps(m, {{ACTION_DOWN, 4}, {ACTION_OK}});
    run_steps(m, {{ACTION_BACK}});
    return entered && !in_sound_test(m) && menu_command_sound_code(command) == 0x94;
}

bool audio_mix_preset_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_NEXT_TAB, 3}, {ACTION_DOWN, 5}, {ACTION_RIGHT}});
    const int32_t noted = s.audio_preset;
    run_steps(m, {{ACTION_LEFT}});
    return noted == 1 && s.audio_preset == 0;
}

bool mixer_build_check() {
    Settings s;
    MenuState m = fresh_menu(s);
    m.tab = TAB_SOUND;
    m.sound_page = 1;
    m.mixer_build = 1;
    const MenuCommand command = run_steps(m, {{ACTION_DOWN, 4}, {ACTION_OK}});
    run_steps(m, {{ACTION_NEXT_TAB}});
    const bool after_next = in_sound_test(m);
    run_steps(m, {{ACTION_PREV_TAB}});
    const bool after_prev = in_sound_test(m);

    Settings mix;
    mix.ym[0] = 250;
    mix.ym_send[7] = 40;
    mix.pcm[0] = 60;
    mix.ym_rev_send[0] = 35;
    mix.pcm_rev_send[0] = 25;
    mix.chorus = 1;
    mix.chorus_depth = 80;
    mix.reverb = 1;
    mix.reverb_decay = 85;
    mix.pcm[15] = 88;
    const std::string path = "work/mix_test.cfg";
    save_song_mix(mix, path);
    Settings loaded;
    reset_audio_mix(loaded, false);
    loaded.sfxlane[0] = 77;
    loaded.pcm[15] = 88;
    const bool read = load_song_mix(loaded, path);
    return menu_command_sound_code(command) == 0x94 && !after_next && after_prev && read && loaded.ym[0] == 250 &&
           loaded.ym_send[7] == 40 && loaded.pcm[0] == 60 && loaded.ym_rev_send[0] == 35 &&
           loaded.pcm_rev_send[0] == 25 && loaded.chorus == 1 && loaded.chorus_depth == 80 && loaded.reverb == 1 &&
           loaded.reverb_decay == 85 && loaded.sfxlane[0] == 77 && loaded.pcm[15] == 88;
}

void key_fuzz() {
    Settings s;
    MenuState m = fresh_menu(s);
    for (int32_t i = 0; i < 1000; ++i) menu_handle_action(m, i % MENU_ACTION_COUNT);
    Frame frame = new_frame();
    fill_opaque_black(frame);
    draw_menu(m, frame.data(), FRAME_WIDTH, FRAME_HEIGHT);
}

}  // namespace vornak::self_test

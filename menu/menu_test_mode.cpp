// --menutest: six tab pictures driven by action scripts, the steering and SFX pictures, the
// settings file round trip, then the checks of menu_test_mode_checks.cpp.
#include <cstdio>
#include <string>

#include "menu/menu_draw.h"
#include "menu/overlays.h"
#include "menu/menu_test_mode_checks.h"
#include "menu/self_test_support.h"
#include "menu/self_tests.h"

namespace vornak {

namespace {

using namespace self_test;

constexpr float OPM_LEVELS[MENU_OPM_CHANNELS] = {0.15f, 0.55f, 0.30f, 0.80f, 0.05f, 0.65f, 0.25f, 0.45f};
constexpr float PCM_LEVELS[MENU_PCM_CHANNELS] = {0.90f, 0.55f, 0.20f, 0.75f, 0.10f, 0.35f, 0.60f, 0.05f,
                                                 0.40f, 0.25f, 0.70f, 0.15f, 0.50f, 0.05f, 0.30f, 0.20f};
constexpr float LANE_LEVELS[MENU_SFX_LANES] = {0.8f, 0.5f, 0.2f, 0.7f, 0.1f, 0.4f, 0.6f, 0.3f, 0.9f,
                                               0.2f, 0.5f, 0.7f, 0.1f, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f};

// Results the tab scripts leave for the later verdicts.
struct ScriptFlags {
    bool bindings = false;
    bool steering = false;
};

void controls_script(MenuState& m, ScriptFlags& flags) {
    Settings& s = *m.settings;
    run_steps(m, {{ACTION_DOWN}, {ACTION_RIGHT}, {ACTION_DOWN}, {ACTION_RIGHT}});
    const int racing_wheel = s.racing_wheel;
    run_steps(m, {{ACTION_LEFT}, {ACTION_DOWN}, {ACTION_OK}, {ACTION_OK}});
    menu_bind_button(m, 2);
    const int steer_left = s.pad_steer_left;
    run_steps(m, {{ACTION_DOWN, 11}, {ACTION_OK}});
    flags.bindings = racing_wheel == 1 && steer_left == 2 && s.pad_steer_left == 13;

    run_steps(m, {{ACTION_BACK}, {ACTION_DOWN, 4}, {ACTION_OK}, {ACTION_DOWN}, {ACTION_RIGHT}});
    const int steer_rate = s.steer_rate;
    run_steps(m, {{ACTION_DOWN}, {ACTION_RIGHT}});
    const int pad_steer_rate = s.pad_steer_rate;
    run_steps(m, {{ACTION_DOWN, 3}, {ACTION_RIGHT}});
    flags.steering = steer_rate == 9 && pad_steer_rate == 9 && s.steer_rebound_speed == 6;
    run_steps(m, {{ACTION_BACK}});
}

void tab_script(int tab, MenuState& m, ScriptFlags& flags) {
    switch (tab) {
        case TAB_CONTROLS: controls_script(m, flags); break;
        case TAB_DIP_SW: run_steps(m, {{ACTION_DOWN, 2}, {ACTION_RIGHT}}); break;
        case TAB_DISPLAY: run_steps(m, {{ACTION_DOWN, 2}, {ACTION_RIGHT, 3}, {ACTION_DOWN, 3}, {ACTION_RIGHT}}); break;
        case TAB_SOUND:
            run_steps(m, {{ACTION_LEFT}, {ACTION_DOWN}, {ACTION_LEFT}, {ACTION_DOWN}, {ACTION_LEFT}});
            break;
        case TAB_MIXER:
            run_steps(m, {{ACTION_OK}, {ACTION_DOWN}, {ACTION_UP, 3}, {ACTION_RIGHT, 8}, {ACTION_DOWN},
                          {ACTION_MINUS}, {ACTION_SOLO, 2}, {ACTION_RIGHT, 16}, {ACTION_OK}, {ACTION_RIGHT}});
            for (int i = 0; i < 5; ++i) run_steps(m, {{ACTION_DOWN}, {ACTION_RIGHT}});
            run_steps(m, {{ACTION_BACK}});
            menu_set_channel_levels(m, OPM_LEVELS, PCM_LEVELS);
            break;
        case TAB_SYSTEM: run_steps(m, {{ACTION_DOWN, 3}, {ACTION_OK}}); break;
        default: break;
    }
}

void tab_pictures(Settings& s, Frame& frame, ScriptFlags& flags) {
    MenuState m = fresh_menu(s);
    m.frame = 1234;
    m.game_fps = 60.0;
    for (int tab = 0; tab < MENU_TAB_COUNT; ++tab) {
        tab_script(tab, m, flags);
        fill_test_picture(frame);
        draw_menu(m, frame.data(), FRAME_WIDTH, FRAME_HEIGHT);
        if (tab == TAB_CONTROLS) draw_fps_overlay(m, frame.data(), FRAME_WIDTH, FRAME_HEIGHT, 59.9, 119.8, 50);
        write_picture_file("work/menu" + std::to_string(tab) + ".ppm", frame);
        run_steps(m, {{ACTION_NEXT_TAB}});
    }
    std::printf("menutest: wrote work/menu0..5.ppm (SWA %02X SWB %02X)\n", settings_swa(s), settings_swb(s));
}

void steering_picture(Frame& frame) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_DOWN, 4}, {ACTION_OK}});
    m.test_axis = 16000;
    m.test_wheel = 160;
    fill_opaque_black(frame);
    draw_menu(m, frame.data(), FRAME_WIDTH, FRAME_HEIGHT);
    write_picture_file("work/menu_steering.ppm", frame);
    std::printf("menutest: wrote work/menu_steering.ppm\n");
}

void sfx_picture(Frame& frame) {
    Settings s;
    MenuState m = fresh_menu(s);
    run_steps(m, {{ACTION_PREV_TAB, 2}, {ACTION_OK}, {ACTION_RIGHT, 28}, {ACTION_OK}});
    menu_set_lane_levels(m, LANE_LEVELS);
    fill_opaque_black(frame);
    draw_menu(m, frame.data(), FRAME_WIDTH, FRAME_HEIGHT);
    write_picture_file("work/menu_sfx.ppm", frame);
    std::printf("menutest: wrote work/menu_sfx.ppm\n");
}

}  // namespace

int32_t run_menu_test() {
    Frame frame = new_frame();
    Settings edited;
    ScriptFlags flags;
    tab_pictures(edited, frame, flags);
    steering_picture(frame);
    sfx_picture(frame);

    const std::string settings_path = "work/menu_settings.cfg";
    save_settings(edited, settings_path);
    Settings reloaded;
    const bool loaded = load_settings(reloaded, settings_path);
    const bool round_trip = loaded && settings_round_trip_equal(edited, reloaded) && flags.bindings && flags.steering;
    std::printf("menutest: settings round-trip %s\n", verdict(round_trip).c_str());
    std::printf("menutest: controller bindings %s\n", verdict(flags.bindings).c_str());

    std::printf("menutest: axis bindings %s\n", verdict(axis_bindings_check()).c_str());
    const CourseSelectResult course = course_select_presses_check();
    std::printf("menutest: course-select one press per course %s\n", verdict(course.one_press_per_course).c_str());
    std::printf("menutest: racing-wheel nudge disable %s\n", verdict(course.racing_wheel_still).c_str());
    const bool carousel = name_entry_carousel_check();
    std::printf("menutest: name-entry carousel %s\n", verdict(carousel).c_str());
    std::printf("menutest: steering setup %s\n",
                verdict(flags.steering && course.one_press_per_course && course.racing_wheel_still && carousel)
                    .c_str());
    std::printf("menutest: mixer reset %s\n", verdict(mixer_reset_check()).c_str());
    std::printf("menutest: mixer safety lock %s\n", verdict(mixer_safety_lock_check()).c_str());
    std::printf("menutest: multi solo %s\n", verdict(multi_solo_check()).c_str());
    std::printf("menutest: mixer A/B and reverb %s\n", verdict(mixer_ab_reverb_check()).c_str());
    std::printf("menutest: sound test %s\n", verdict(sound_test_check()).c_str());
    std::printf("menutest: audio mix preset %s\n", verdict(audio_mix_preset_check()).c_str());
    std::printf("menutest: mixer build %s\n", verdict(mixer_build_check()).c_str());
    key_fuzz();
    std::printf("menutest: key fuzz ok\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace vornak

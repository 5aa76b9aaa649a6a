// One pass of the play-mode loop: events, settings into the Machine, the frames real time owes,
// the present deadline, the blended picture with the menu or overlays, and the present.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "board/coverage.h"
#include "board/scheduler.h"
#include "board/video.h"
#include "host/crash/crash_report.h"
#include "host/play/frontend.h"
#include "settings/settings.h"
#include "menu/menu_draw.h"

namespace vornak {

namespace {

constexpr int32_t TIMING_LINE_INTERVAL = 300;

// The mode word noted last in the host notes; one value for the whole process.
int32_t noted_mode = -1;

double seconds_between(const Frontend& fe, uint64_t from, uint64_t to) {
    return static_cast<double>(to - from) / static_cast<double>(fe.frequency);
}

void update_game_fps(Frontend& fe, uint64_t now) {
    if (fe.fps_frames < 60) return;
    const double seconds = seconds_between(fe, fe.fps_window_start, now);
    fe.game_fps = 60.0 / seconds;
    if (fe.settings->show_fps && fe.emulated_frames % TIMING_LINE_INTERVAL == 0) {
        std::fprintf(stderr, "[timing] %.2f game fps (%.1f ms), %.1f present fps, %d%% blended\n", fe.game_fps,
                     seconds * 1000.0 / 60.0, fe.present_fps, fe.blend_percent);
    }
    fe.fps_window_start = now;
    fe.fps_frames = 0;
}

void update_menu_readouts(Frontend& fe, bool paused) {
    Machine& machine = *fe.machine;
    MenuState& menu = fe.menu;
    const int16_t axis = controller_axis(fe.controller, fe.settings->pad_steer_axis);
    fe.menu_wheel = update_steering(fe.menu_wheel, fe.menu_steering, axis, false, false, *fe.settings);
    menu.test_axis = axis;
    menu.test_wheel = fe.menu_wheel;
    menu.frame = machine.frame;
    menu.game_fps = fe.game_fps;
    menu.fallback_instructions = machine.fallback_instructions;
    menu.fallback_pcs = count_unique_fallback_pcs(machine);
    menu.native_percent = native_dispatch_percent(machine);
    menu.routines_used = count_native_routines_hit(machine);
    menu.routines_total = count_native_routines(machine);
    float opm[MENU_OPM_CHANNELS] = {};
    float pcm[MENU_PCM_CHANNELS] = {};
    float lanes[MENU_SFX_LANES] = {};
    if (machine.audio && (!paused || menu_on_sound_test(menu))) {
        machine.audio->channel_meters(opm, pcm);
        machine.audio->lane_meters(lanes);
    }
    menu_set_channel_levels(menu, opm, pcm);
    menu_set_lane_levels(menu, lanes);
}

void wait_until(const Frontend& fe, uint64_t deadline) {
    for (;;) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        const double remaining_ms = seconds_between(fe, now, deadline) * 1000.0;
        if (remaining_ms > 1.5) SDL_Delay(static_cast<Uint32>(remaining_ms - 1.0));
    }
}

void draw_overlays(Frontend& fe, bool menu_open) {
    Machine& machine = *fe.machine;
    uint32_t* pixels = fe.argb_frame.data();
    const int32_t view = machine.view;
    const bool strip = !menu_open && tour_strip_shown(fe.tour, machine, *fe.settings);
    if (menu_open) {
        draw_menu(fe.menu, pixels, view, VIDEO_LINES);
    } else {
        draw_gear_indicator(fe.menu, pixels, view, VIDEO_LINES, static_cast<uint8_t>(machine.general >> 5 & 1), strip);
    }
    const int32_t mode = guest_mode(machine);
    if (mode != noted_mode) {
        const SpecialTour& tour = fe.tour.tour;
        host_note("mode=%d tour phase=%d course=%d stage=%d done=%d elapsed=%llu", mode, tour.phase, tour.course,
                  tour.stage, tour.done, static_cast<unsigned long long>(tour.total_time));
        noted_mode = mode;
    }
    if (!menu_open) {
        tour_overlays(fe.tour, machine, *fe.settings, fe.menu, pixels, view, VIDEO_LINES);
        if (fe.settings->show_fps) {
            draw_fps_overlay(fe.menu, pixels, view, VIDEO_LINES, fe.game_fps, fe.present_fps, fe.blend_percent, strip);
        }
    }
}

void update_present_stats(Frontend& fe, int32_t weight, uint64_t now) {
    fe.presents += 1;
    if (counts_as_blended(weight)) fe.blended_presents += 1;
    const double seconds = seconds_between(fe, fe.present_window_start, now);
    if (seconds < 1.0) return;
    fe.blend_percent = fe.presents > 0 ? fe.blended_presents * 100 / fe.presents : 0;
    fe.present_fps = fe.presents / seconds;
    fe.menu.blend_percent = fe.blend_percent;
    fe.menu.present_fps = fe.present_fps;
    fe.present_window_start = now;
    fe.presents = fe.blended_presents = 0;
}

// Pacing, blending, conversion, overlays and the present of one pass.
void present(Frontend& fe, bool menu_open, uint64_t now, bool in_sound_test) {
    Machine& machine = *fe.machine;
    const int32_t rate = present_rate(menu_open, guest_mode(machine), fe.settings->frame_rate);
    const uint64_t period = static_cast<uint64_t>(1.0 / rate * static_cast<double>(fe.frequency));
    uint64_t deadline = fe.next_present;
    if (rate != fe.last_rate || fe.next_present == 0) {
        deadline = now + period;
        fe.last_rate = rate;
    }
    wait_until(fe, deadline);

    const uint64_t after_wait = SDL_GetPerformanceCounter();
    const double since_frame =
        after_wait >= fe.last_frame_time ? seconds_between(fe, fe.last_frame_time, after_wait) : 0.0;
    const int32_t weight = blend_weight(menu_open, fe.settings->frame_rate, since_frame, fe.emulated_frames);
    fe.argb_frame.resize(static_cast<size_t>(machine.view) * VIDEO_LINES, 0u);
    convert_frame(machine.video.frame, fe.previous_frame, machine.palette_ram, machine.view, weight,
                  fe.argb_frame.data());
    draw_overlays(fe, menu_open);

    SDL_UpdateTexture(fe.texture, nullptr, fe.argb_frame.data(), machine.view * 4);
    update_present_stats(fe, weight, after_wait);
    SDL_RenderClear(fe.renderer);
    SDL_RenderCopy(fe.renderer, fe.texture, nullptr, nullptr);
    SDL_RenderPresent(fe.renderer);
    fe.in_sound_test = in_sound_test ? 1 : 0;
    fe.next_present = next_present_after(deadline, period, SDL_GetPerformanceCounter());
}

}  // namespace

void emulation_step(Frontend& fe, const uint8_t* keys, bool menu_open) {
    Machine& machine = *fe.machine;
    const Settings& settings = *fe.settings;
    sample_inputs(machine, keys, fe.controller, fe.gear_high, fe.gear_button_held, fe.steering, settings, menu_open);
    apply_autoplay(machine, settings, fe.autoplay_frame, fe.autoplay_was_on);
    tour_before_frame(fe.tour, machine, settings);

    const int32_t mode = guest_mode(machine);
    update_music_fade(fe.music_fade, fe.music_fading, fe.fade_mode_before, mode);
    fe.fade_mode_before = mode;
    apply_audio_mix(fe);

    std::memcpy(fe.previous_frame, machine.video.frame, sizeof fe.previous_frame);
    run_frame(machine);
    fe.last_frame_time = SDL_GetPerformanceCounter();
    queue_audio(fe);
    tour_after_frame(fe.tour, machine, settings);

    fe.emulation_accumulator -= FRAME_SECONDS;
    fe.emulated_frames += 1;
    fe.fps_frames += 1;
    update_game_fps(fe, SDL_GetPerformanceCounter());
    if (fe.max_frames > 0 && fe.emulated_frames >= fe.max_frames) fe.running = 0;
}

void frontend_pass(Frontend& fe) {
    Machine& machine = *fe.machine;
    Settings& settings = *fe.settings;
    watchdog_heartbeat();
    drain_events(fe);
    update_capture_guard(fe);
    if (!fe.running) return;

    if (fe.title_restore_ticks != 0 && SDL_GetTicks64() >= fe.title_restore_ticks) {
        if (fe.window) SDL_SetWindowTitle(fe.window, WINDOW_TITLE);
        fe.title_restore_ticks = 0;
    }
    apply_dip_switches(machine, settings);
    const int32_t mode = guest_mode(machine);
    update_start_gate(machine, fe.previous_mode);

    if (settings.aspect != fe.built_aspect || settings.scale != fe.built_scale ||
        settings.fullscreen != fe.built_fullscreen) {
        if (!create_video(fe)) {
            fe.running = 0;
            return;
        }
        fe.clock_started = 0;  // building the new window is no emulated time either
        if (fe.menu.open) render_video_frame(machine);
    }
    const bool in_sound_test = sound_test_bookkeeping(fe);

    const uint8_t* keys = SDL_GetKeyboardState(nullptr);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (!fe.clock_started) {
        // Emulated time starts here, with the window built and its first events handled: a
        // slow display's start-up is no time the game owes frames for (the first pass still
        // emulates the one frame the accumulator starts with). The same after a rebuild.
        fe.last_time = fe.last_frame_time = fe.fps_window_start = fe.present_window_start = now;
        fe.clock_started = 1;
    }
    const bool menu_open = fe.menu.open != 0;
    const bool paused = menu_open && !settings.run_in_menu;
    const double elapsed = now >= fe.last_time ? seconds_between(fe, fe.last_time, now) : 0.0;
    if (paused) {
        fe.last_time = now;
        fe.emulation_accumulator = 0.0;
        fe.last_frame_time = now;
        paused_sound_step(fe, elapsed);
    } else {
        fe.emulation_accumulator = add_elapsed(fe.emulation_accumulator, elapsed);
        fe.last_time = now;
        fe.sound_test_accumulator = 0.0;
    }
    while (!paused && fe.running && fe.emulation_accumulator >= FRAME_SECONDS) emulation_step(fe, keys, menu_open);

    if (menu_open) update_menu_readouts(fe, paused);
    if (settings.frame_rate != fe.seen_frame_rate) {
        fe.menu.present_fps = 0.0;
        fe.menu.blend_percent = 0;
        fe.presents = fe.blended_presents = 0;
        fe.present_window_start = now;
        fe.seen_frame_rate = settings.frame_rate;
    }
    present(fe, menu_open, now, in_sound_test);
    fe.previous_mode = mode;
}

}  // namespace vornak

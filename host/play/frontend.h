// The interactive play mode: SDL window, renderer, streaming texture, queued audio and the one
// loop that drains events, emulates what real time owes, paces, blends and presents.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/machine.h"
#include "input/input.h"
#include "host/play/special_tour.h"
#include "menu/menu.h"
#include "settings/settings.h"

namespace vornak {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr double MAX_CATCH_UP = 4.0 / 60.0;
constexpr int32_t BLEND_STAT_MIN = 16;
constexpr int32_t BLEND_STAT_MAX = 240;
constexpr int32_t BLEND_FULL = 256;
constexpr const char* WINDOW_TITLE = "Vornak";
constexpr const char* SETTINGS_FILE = "vornak-settings.cfg";
constexpr const char* CONTROLLER_DB_FILE = "gamecontrollerdb.txt";
// The published controller database is about half a megabyte; this leaves it room to grow.
constexpr uint64_t CONTROLLER_DB_MAX_BYTES = 2 * 1024 * 1024;

struct Frontend {
    Machine* machine = nullptr;
    Settings* settings = nullptr;
    int32_t max_frames = 0;
    bool interactive = false;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> argb_frame;
    uint16_t previous_frame[VIDEO_LINES][VIDEO_PITCH] = {};
    int32_t display_hz = 60;
    int32_t built_aspect = -1, built_scale = -1, built_fullscreen = -1;

    SDL_AudioDeviceID audio_device = 0;
    SDL_AudioStream* audio_stream = nullptr;
    int32_t prebuffer_bytes = 0;
    uint8_t audio_unpaused = 0;
    std::vector<int16_t> scaled_samples;
    std::vector<uint8_t> stream_bytes;

    SDL_GameController* controller = nullptr;
    SteeringState steering;
    uint8_t gear_high = 0, gear_button_held = 0;
    SteeringState menu_steering;
    int32_t menu_wheel = 0x80;
    MenuState menu;

    uint8_t running = 1;
    uint8_t clock_started = 0;  // set by the first pass after the window was built, when it can show a frame
    uint64_t frequency = 1;  // performance-counter ticks per second
    double emulation_accumulator = FRAME_SECONDS;
    uint64_t last_time = 0;
    uint64_t last_frame_time = 0;
    int32_t emulated_frames = 0;
    int32_t fps_frames = 0;
    uint64_t fps_window_start = 0;
    double game_fps = 60.0;
    int32_t presents = 0, blended_presents = 0;
    uint64_t present_window_start = 0;
    double present_fps = 0.0;
    int32_t blend_percent = 0;
    int32_t seen_frame_rate = 60;
    int32_t last_rate = 0;
    uint64_t next_present = 0;
    int32_t previous_mode = -1;
    uint64_t title_restore_ticks = 0;

    uint8_t capture_held = 0;
    int32_t capture_seen = -1;

    double sound_test_accumulator = 0.0;
    uint8_t in_sound_test = 0;
    uint8_t song_code = 0xFF;
    int32_t seen_audio_preset = 1;
    uint8_t sound_test_code = 0xFF;
    uint8_t sound_test_played = 0;
    std::string mixes_dir = "mixes";
    double music_fade = 1.0;
    uint8_t music_fading = 0;
    int32_t fade_mode_before = -1;  // mode word before the previous emulated frame

    int64_t autoplay_frame = 0;
    uint8_t autoplay_was_on = 0;
    TourWatch tour;
};

// ---- The loop (frontend.cpp, frontend_loop.cpp) ----

// SDL's virtual video drivers ("offscreen", "dummy") show nothing: for the player they are no
// display at all. Only tests run the loop on them.
enum class VirtualVideo { refuse, allow };

bool is_virtual_video_driver(const char* name);

// The game-controller mapping database that ships with the program, in the Machine's shipped
// folder (beside the executable for a start without arguments).
std::string controller_db_path(const Machine& machine);

// Play mode. max_frames > 0 ends after that many emulated frames; interactive allows writing
// the settings file; open_menu opens the menu before the first pass. False when SDL or the
// first window, renderer and texture could not be created, or when SDL found no display.
bool run_frontend(Machine& machine, Settings& settings, int max_frames, bool interactive, bool open_menu,
                  VirtualVideo virtual_video = VirtualVideo::refuse);

// Adds the controller mappings of a database file, read as a regular file of at most
// CONTROLLER_DB_MAX_BYTES (a FIFO or a device there never blocks, a huge file is not read).
// The count of mappings added, -1 when none could be read: silently for a missing or
// unreadable file, with an "[input]" line for one that is not a regular file or too large.
int add_controller_mappings(const std::string& path);

// (Re)builds window, renderer and texture for the aspect, scale and fullscreen settings and
// sets the Machine's view, x0 and wide.
bool create_video(Frontend& fe);

// A Frontend for the Machine and settings with every field at its starting value and the
// performance-counter frequency read; SDL objects are left to the caller. `now` is the
// performance counter.
void init_frontend(Frontend& fe, Machine& machine, Settings& settings, int max_frames, bool interactive, uint64_t now);

// One pass of the loop: heartbeat, events, settings into the Machine, the frames real time
// owes, the wait for the present deadline and the present.
void frontend_pass(Frontend& fe);
// One emulated 1/60 s frame with its inputs, mix, audio and tour work; keys is the SDL keyboard
// state.
void emulation_step(Frontend& fe, const uint8_t* keys, bool menu_open);

void save_mix_and_settings(Frontend& fe);
void reset_frame_timing(Frontend& fe);
void toggle_menu(Frontend& fe);
// The menu closing by Escape or its own command.
void close_menu(Frontend& fe);

// ---- Pure pieces of the loop (frontend_picture.cpp) ----

int32_t view_width_for_aspect(int32_t aspect);
int32_t view_x0(int32_t view);

// Where the window goes and how large it is.
struct WindowPlace {
    int32_t x, y;           // top-left corner in desktop coordinates
    int32_t width, height;  // client area in pixels
};
// The title bar and borders the window system puts around a window's client area, in pixels.
struct WindowFrame {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};
// The window of a view scaled `scale` times, centred in the display's usable area (`usable`,
// the desktop without task bars) with its frame and, where it would not fit, shrunk in the
// shape of the scaled view until it does (the renderer scales the picture as in a resized
// window).
WindowPlace fit_window(int32_t view, int32_t scale, const SDL_Rect& usable, const WindowFrame& frame = {});
// Dip switches, start gate and voice switches from the settings into the Machine.
void apply_dip_switches(Machine& machine, const Settings& settings);
// The start-gate fields cleared when a game ends or the credits run out.
void update_start_gate(Machine& machine, int32_t previous_mode);

// Real time owed to emulation, never more than MAX_CATCH_UP.
double add_elapsed(double accumulator, double elapsed_seconds);
// 60 Hz outside races and the menu; the frame-rate setting (at least 1) during them.
int32_t present_rate(bool menu_open, uint16_t mode, int32_t frame_rate);
// The next deadline once a present finished at `after_present`: one period on, or one period
// from now when the deadline was already missed.
uint64_t next_present_after(uint64_t deadline, uint64_t period, uint64_t after_present);
// Weight of the current frame, 0..256, from the time since the last emulated frame.
int32_t blend_weight(bool menu_open, int32_t frame_rate, double seconds_since_frame, int32_t emulated_frames);
bool counts_as_blended(int32_t weight);

uint32_t palette_argb(uint16_t word);
// Palette-indexed frame (blended with the previous one when weight < 256) into ARGB words,
// view columns by 224 rows, pitch = view.
void convert_frame(const uint16_t (*frame)[VIDEO_PITCH], const uint16_t (*previous)[VIDEO_PITCH],
                   const uint16_t* palette, int32_t view, int32_t weight, uint32_t* out);

// The drivers tried when SDL picked the offscreen video driver.
std::vector<std::string> video_retry_drivers(const char* display, const char* wayland_display);

// ---- Events (frontend_events.cpp) ----

void drain_events(Frontend& fe);
void handle_event(Frontend& fe, const SDL_Event& event);
// The guard that keeps the button which started a capture from being bound.
void update_capture_guard(Frontend& fe);
void coverage_reset_key(Frontend& fe);
void fallback_report_key(Frontend& fe);

// ---- Audio output and menu commands (frontend_audio.cpp) ----

// The mixer values pushed into the sound board for one frame.
struct AudioMix {
    int32_t music = 100, sfx = 100, engine = 100;  // group levels (music after its fade-in)
    bool enhance = false;  // the mix preset's enhancement chain, once a start was seen
    bool attract = false;  // the attract screens (modes 1-6)
    bool race = false;     // a race (modes 20, 21)
    // The levels, sends, solo mask and effects that apply: the user's own mix, or the flat one
    // (the preset off or the A/B switch on the original). Only those fields are read.
    Settings levels;
};

// music_volume along the smooth step (3 - 2t) t t, to the nearest integer.
int32_t music_level(int32_t music_volume, double fade);
AudioMix audio_mix_for(const Settings& settings, uint16_t mode, uint8_t start_seen, double fade);
// One frame's fade from the mode before the previous frame and the mode before this one.
void update_music_fade(double& fade, uint8_t& fading, int32_t previous_mode, int32_t mode);
// The master volume: 0 muted, else 0..200.
int32_t output_volume(const Settings& settings);
// Samples times volume / 100, truncated and saturated.
void scale_samples(const int16_t* in, uint32_t count, int32_t volume, int16_t* out);
// The music code whose mix should be loaded now, 0xFF for none.
uint8_t current_song_code(bool in_sound_test, uint8_t sound_test_code, uint8_t last_music_command);

void apply_menu_command(Frontend& fe, MenuCommand command);
void apply_audio_mix(Frontend& fe);
void queue_audio(Frontend& fe);
// Leaving the sound test, preset changes and per-song mix switching, once per pass; returns
// whether the sound test is showing.
bool sound_test_bookkeeping(Frontend& fe);
// Audio-only frames while the menu pauses the game on the sound test; silence otherwise.
void paused_sound_step(Frontend& fe, double elapsed_seconds);
// Queued bytes to reach before the device starts: 40 ms, or 20 ms plus one device buffer.
int32_t prebuffer_bytes_for(int32_t freq, int32_t channels, SDL_AudioFormat format, int32_t samples);
// The folder of the per-song mix files: "mixes", else "../mixes", else "mixes".
std::string find_mixes_dir();

}  // namespace vornak

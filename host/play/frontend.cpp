// Play mode's start-up, video objects and exit. SDL objects are made here and released here, in
// reverse order of creation.
#include "host/play/frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/scheduler.h"
#include "platform/system/input_file.h"
#include "platform/system/path_text.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr Uint32 SDL_START_FLAGS = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
constexpr const char* AUDIO_FALLBACK_DRIVERS[] = {"pipewire", "pulseaudio", "alsa", "dsp", "dummy"};
constexpr SDL_AudioFormat BOARD_FORMAT = AUDIO_S16LSB;
constexpr int BOARD_CHANNELS = 2;
constexpr int BOARD_RATE = 48000;
constexpr Uint16 MIN_DEVICE_SAMPLES = 2048;

const char* text_or_empty(const char* text) { return text ? text : ""; }

// SDL sometimes starts on its offscreen driver although a display server is there.
void retry_video_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::fprintf(stderr, "[video] driver: %s\n", driver ? driver : "(unknown)");
    if (!driver || std::strcmp(driver, "offscreen") != 0) return;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    for (const std::string& entry : video_retry_drivers(display, wayland)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, entry.c_str(), SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            const char* now = SDL_GetCurrentVideoDriver();
            if (now && std::strcmp(now, "offscreen") != 0) {
                std::fprintf(stderr, "[video] retry driver: %s\n", now);
                return;
            }
        }
        std::fprintf(stderr, "[video] %s retry failed: %s\n", entry.c_str(), SDL_GetError());
    }
    std::fprintf(stderr, "[video] no usable X11/Wayland display server (DISPLAY=%s WAYLAND_DISPLAY=%s)\n",
                 text_or_empty(display), text_or_empty(wayland));
}

bool start_audio_subsystem() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    for (const char* name : AUDIO_FALLBACK_DRIVERS) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    }
    std::fprintf(stderr, "[audio] no SDL audio backend: %s\n", SDL_GetError());
    SDL_ClearError();
    return false;
}

void open_audio_device(Frontend& fe) {
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) {
        spec = SDL_AudioSpec{};
        spec.freq = BOARD_RATE;
        spec.format = BOARD_FORMAT;
        spec.channels = BOARD_CHANNELS;
    }
    if (spec.samples < MIN_DEVICE_SAMPLES) spec.samples = MIN_DEVICE_SAMPLES;
    spec.callback = nullptr;
    spec.userdata = nullptr;
    SDL_AudioSpec have{};
    fe.audio_device = SDL_OpenAudioDevice(name, 0, &spec, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    SDL_free(name);
    if (fe.audio_device == 0) {
        std::fprintf(stderr, "[audio] SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        return;
    }
    std::fprintf(stderr, "[audio] SDL device opened: %d Hz, %d channel(s), format %04X, %d samples\n", have.freq,
                 have.channels, have.format, have.samples);
    if (have.freq != BOARD_RATE || have.format != BOARD_FORMAT || have.channels != BOARD_CHANNELS) {
        fe.audio_stream =
            SDL_NewAudioStream(BOARD_FORMAT, BOARD_CHANNELS, BOARD_RATE, have.format, have.channels, have.freq);
        if (!fe.audio_stream) std::fprintf(stderr, "[audio] stream conversion failed: %s\n", SDL_GetError());
    }
    fe.prebuffer_bytes = prebuffer_bytes_for(have.freq, have.channels, have.format, have.samples);
}

void open_first_controller(Frontend& fe) {
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        fe.controller = SDL_GameControllerOpen(index);
        break;
    }
    if (fe.controller) {
        std::fprintf(stderr, "[input] controller: %s\n", text_or_empty(SDL_GameControllerName(fe.controller)));
    } else {
        std::fprintf(stderr, "[input] no SDL game controller found (keyboard still works)\n");
    }
}

void destroy_video(Frontend& fe) {
    if (fe.texture) SDL_DestroyTexture(fe.texture);
    if (fe.renderer) SDL_DestroyRenderer(fe.renderer);
    if (fe.window) SDL_DestroyWindow(fe.window);
    fe.texture = nullptr;
    fe.renderer = nullptr;
    fe.window = nullptr;
}

void release_all(Frontend& fe) {
    if (fe.audio_stream) SDL_FreeAudioStream(fe.audio_stream);
    if (fe.audio_device) SDL_CloseAudioDevice(fe.audio_device);
    if (fe.controller) SDL_GameControllerClose(fe.controller);
    fe.audio_stream = nullptr;
    fe.audio_device = 0;
    fe.controller = nullptr;
    destroy_video(fe);
    SDL_Quit();
}

int32_t window_display_hz(SDL_Window* window) {
    const int index = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

// The usable area of the display the window is on (the first display for a new one); false
// when it cannot be read.
bool usable_area(SDL_Window* window, SDL_Rect& usable) {
    const int display = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) return true;
    SDL_ClearError();
    return false;
}

// Where a new window of the view goes; centred at the scaled size when the usable area cannot
// be read.
WindowPlace window_place(SDL_Window* window, int32_t view, int32_t scale) {
    SDL_Rect usable{};
    if (!usable_area(window, usable)) {
        return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view * scale, VIDEO_LINES * scale};
    }
    return fit_window(view, scale, usable);
}

// Once the window is shown its frame is known where the window system tells it: the window
// is placed again so that the frame too stays inside the usable area.
void fit_window_frame(SDL_Window* window, int32_t view, int32_t scale) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_Rect usable{};
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        SDL_ClearError();
        return;
    }
    if ((top | left | bottom | right) == 0 || !usable_area(window, usable)) return;
    const WindowPlace place = fit_window(view, scale, usable, WindowFrame{top, left, bottom, right});
    SDL_SetWindowSize(window, place.width, place.height);
    SDL_SetWindowPosition(window, place.x, place.y);
}

}  // namespace

void init_frontend(Frontend& fe, Machine& machine, Settings& settings, int max_frames, bool interactive, uint64_t now) {
    fe.machine = &machine;
    fe.settings = &settings;
    fe.max_frames = max_frames;
    fe.interactive = interactive;
    fe.frequency = SDL_GetPerformanceFrequency();
    fe.menu = MenuState{};
    fe.menu.settings = &settings;
    fe.menu.display_hz = 60;
    fe.last_time = fe.last_frame_time = fe.fps_window_start = fe.present_window_start = now;
    fe.emulation_accumulator = FRAME_SECONDS;
    fe.seen_frame_rate = settings.frame_rate;
    fe.seen_audio_preset = settings.audio_preset;
    fe.tour = tour_start(settings);
}

int add_controller_mappings(const std::string& path) {
    std::string data;
    std::string error;
    const InputFileStatus status = read_input_file(path, CONTROLLER_DB_MAX_BYTES, data, error);
    if (status == InputFileStatus::not_regular || status == InputFileStatus::too_large) {
        std::fprintf(stderr, "[input] %s\n", error.c_str());
    }
    if (status != InputFileStatus::ok) return -1;
    if (data.empty()) return 0;  // SDL takes no empty block of memory
    const int added =
        SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1);
    if (added < 0) SDL_ClearError();
    return added;
}

bool create_video(Frontend& fe) {
    const WindowPlace place = window_place(fe.window, view_width_for_aspect(fe.settings->aspect), fe.settings->scale);
    destroy_video(fe);
    Machine& machine = *fe.machine;
    const Settings& settings = *fe.settings;
    machine.wide = settings.aspect != 0 ? 1 : 0;
    machine.view = view_width_for_aspect(settings.aspect);
    machine.x0 = view_x0(machine.view);
    const int view = machine.view;

    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    fe.window = SDL_CreateWindow(WINDOW_TITLE, place.x, place.y, place.width, place.height, flags);
    if (!fe.window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    SDL_ShowWindow(fe.window);
    if (!settings.fullscreen) fit_window_frame(fe.window, view, settings.scale);
    SDL_RaiseWindow(fe.window);
    fe.display_hz = window_display_hz(fe.window);
    fe.menu.display_hz = fe.display_hz;
    fe.menu.present_fps = 0.0;
    fe.menu.blend_percent = 0;
    std::fprintf(stderr, "[video] display %d Hz\n", fe.display_hz);

    fe.renderer = SDL_CreateRenderer(fe.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!fe.renderer) fe.renderer = SDL_CreateRenderer(fe.window, -1, SDL_RENDERER_SOFTWARE);
    if (!fe.renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(fe.renderer, &info) == 0) {
        std::fprintf(stderr, "[video] renderer: %s%s\n", text_or_empty(info.name),
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " (vsync)" : "");
    }
    SDL_RenderSetLogicalSize(fe.renderer, view, VIDEO_LINES);
    fe.texture = SDL_CreateTexture(fe.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, view,
                                   VIDEO_LINES);
    if (!fe.texture) {
        std::fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
        return false;
    }
    fe.argb_frame.resize(static_cast<size_t>(view) * VIDEO_LINES, 0u);
    fe.built_scale = settings.scale;
    fe.built_aspect = settings.aspect;
    fe.built_fullscreen = settings.fullscreen;
    return true;
}

void reset_frame_timing(Frontend& fe) {
    const uint64_t now = SDL_GetPerformanceCounter();
    fe.last_time = fe.last_frame_time = fe.fps_window_start = fe.present_window_start = now;
    fe.emulation_accumulator = 0.0;
    fe.fps_frames = fe.presents = fe.blended_presents = 0;
}

void save_mix_and_settings(Frontend& fe) {
    if (fe.settings->audio_preset == 1) save_song_mix_for_code(*fe.settings, fe.mixes_dir, fe.song_code);
    if (fe.interactive) save_settings(*fe.settings, SETTINGS_FILE);
}

void close_menu(Frontend& fe) {
    MenuState& menu = fe.menu;
    menu.open = 0;
    menu.mixer_page = 0;
    menu.mixer_locked = 1;
    menu.sound_page = 0;
    menu.controls_page = 0;
    menu.capture = -1;
    save_mix_and_settings(fe);
    reset_frame_timing(fe);
}

void toggle_menu(Frontend& fe) {
    MenuState& menu = fe.menu;
    if (menu.open) {
        close_menu(fe);
        return;
    }
    menu.open = 1;
    if (menu.mixer_build) {
        menu.tab = TAB_SOUND;
        menu.row = 0;
        menu.sound_page = 1;
    }
    fe.menu_wheel = fe.machine->wheel;
    fe.menu_steering = SteeringState{};
    menu.frame = fe.machine->frame;
    menu.game_fps = fe.game_fps;
    reset_frame_timing(fe);
}

bool is_virtual_video_driver(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

std::string controller_db_path(const Machine& machine) {
    return path_in_folder(machine.shipped_folder, CONTROLLER_DB_FILE);
}

bool run_frontend(Machine& machine, Settings& settings, int max_frames, bool interactive, bool open_menu,
                  VirtualVideo virtual_video) {
    clamp_settings(settings);
    if (SDL_Init(SDL_START_FLAGS) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    retry_video_driver();
    // A window nobody can see would leave the game running unseen until it is killed.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (virtual_video == VirtualVideo::refuse && is_virtual_video_driver(driver)) {
        std::fprintf(stderr, "[video] no display: SDL offers only its %s video driver\n", driver);
        SDL_Quit();
        return false;
    }
    const bool audio_up = start_audio_subsystem();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    add_controller_mappings(controller_db_path(machine));
    SDL_GameControllerEventState(SDL_ENABLE);

    // The Frontend holds a full frame copy: too large for the stack.
    auto fe = std::make_unique<Frontend>();
    init_frontend(*fe, machine, settings, max_frames, interactive, SDL_GetPerformanceCounter());
    if (!create_video(*fe)) {
        destroy_video(*fe);
        SDL_Quit();
        return false;
    }
    if (audio_up) open_audio_device(*fe);
    open_first_controller(*fe);

    if (open_menu) {
        run_frame(machine);
        fe->menu.open = 1;
    }
    fe->mixes_dir = find_mixes_dir();

    while (fe->running) {
        frontend_pass(*fe);
    }
    save_mix_and_settings(*fe);
    release_all(*fe);
    return true;
}

}  // namespace vornak

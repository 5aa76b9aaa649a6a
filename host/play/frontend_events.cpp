// The program's own keys, the menu's key and controller actions, binding capture and
// controller hot-plug, handled once per pass before anything is emulated.
#include <cstdio>
#include <cstdlib>

#include "board/coverage.h"
#include "board/debug_output.h"
#include "host/play/frontend.h"
#include "host/play/menu_keys.h"

namespace vornak {

namespace {

constexpr Sint16 AXIS_CAPTURE_THRESHOLD = 12000;
constexpr int32_t FIRST_AXIS_CAPTURE = 120;
constexpr uint64_t RESET_TITLE_MS = 2000;
constexpr uint64_t REPORT_TITLE_MS = 3000;
constexpr const char* FALLBACK_REPORT_FILE = "fallback_report.txt";

struct MarkKey {
    SDL_Keycode key;
    const char* mark;
};
constexpr MarkKey MARK_KEYS[] = {
    {SDLK_F5, "passing"},
    {SDLK_F6, "wallhit"},
    {SDLK_F7, "enemyhit"},
    {SDLK_F8, "announcer"},
};

void set_temporary_title(Frontend& fe, const char* title, uint64_t duration_ms) {
    if (fe.window) SDL_SetWindowTitle(fe.window, title);
    fe.title_restore_ticks = SDL_GetTicks64() + duration_ms;
}

void run_menu_action(Frontend& fe, MenuAction action) {
    apply_menu_command(fe, menu_handle_action(fe.menu, action));
}

const char* mark_of(SDL_Keycode key) {
    for (const MarkKey& entry : MARK_KEYS) {
        if (entry.key == key) return entry.mark;
    }
    return nullptr;
}

// True when the key was one of the program's own, not to be passed on to the menu.
bool own_key(Frontend& fe, const SDL_KeyboardEvent& event) {
    const SDL_Keycode key = event.keysym.sym;
    const bool repeat = event.repeat != 0;
    if (key == SDLK_ESCAPE) {
        // Escape held to close the menu repeats once the menu is closed: only a fresh press quits.
        if (!fe.menu.open) {
            if (!repeat) fe.running = 0;
        } else if (fe.menu.capture >= 0) {
            fe.menu.capture = -1;
        } else {
            close_menu(fe);
        }
        return true;
    }
    if (repeat) return false;
    if (key == SDLK_TAB) {
        toggle_menu(fe);
        return true;
    }
    if (key == SDLK_F9) {
        coverage_reset_key(fe);
        return true;
    }
    if (key == SDLK_F10) {
        fallback_report_key(fe);
        return true;
    }
    if (const char* mark = mark_of(key)) {
        log_mark(*fe.machine, mark);
        std::fprintf(stderr, "[event] %s at frame %lld\n", mark, static_cast<long long>(fe.machine->frame));
        return true;
    }
    return false;
}

void key_down(Frontend& fe, const SDL_KeyboardEvent& event) {
    if (own_key(fe, event)) return;
    MenuAction action{};
    if (fe.menu.open && menu_action_from_key(event.keysym.sym, action)) run_menu_action(fe, action);
}

bool shoulder_pair(const Frontend& fe, int button) {
    if (!fe.controller) return false;
    if (button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) {
        return SDL_GameControllerGetButton(fe.controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) != 0;
    }
    if (button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) {
        return SDL_GameControllerGetButton(fe.controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0;
    }
    return false;
}

void button_down(Frontend& fe, int button) {
    if (fe.menu.open && fe.menu.capture >= 0) {
        if (fe.capture_held) return;
        menu_bind_button(fe.menu, button);
        save_mix_and_settings(fe);
        return;
    }
    if (shoulder_pair(fe, button)) {
        toggle_menu(fe);
        return;
    }
    MenuAction action{};
    if (fe.menu.open && menu_action_from_button(button, action)) run_menu_action(fe, action);
}

void axis_motion(Frontend& fe, const SDL_ControllerAxisEvent& event) {
    if (!fe.menu.open || fe.menu.capture < FIRST_AXIS_CAPTURE || fe.capture_held) return;
    if (std::abs(static_cast<int32_t>(event.value)) < AXIS_CAPTURE_THRESHOLD) return;
    menu_bind_axis(fe.menu, event.axis, event.value);
    save_mix_and_settings(fe);
}

void device_added(Frontend& fe, int32_t index) {
    if (fe.controller) return;
    fe.controller = SDL_GameControllerOpen(index);
    if (fe.controller) {
        const char* name = SDL_GameControllerName(fe.controller);
        std::fprintf(stderr, "[input] controller added: %s\n", name ? name : "");
    }
}

void device_removed(Frontend& fe, SDL_JoystickID instance) {
    if (!fe.controller) return;
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(fe.controller)) != instance) return;
    SDL_GameControllerClose(fe.controller);
    std::fprintf(stderr, "[input] controller removed\n");
    fe.controller = nullptr;
}

bool any_button_down(SDL_GameController* controller) {
    if (!controller) return false;
    for (int button = 0; button < PAD_BUTTON_COUNT; ++button) {
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button))) return true;
    }
    return false;
}

}  // namespace

void handle_event(Frontend& fe, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            fe.running = 0;
            break;
        case SDL_KEYDOWN:
            key_down(fe, event.key);
            break;
        case SDL_CONTROLLERAXISMOTION:
            axis_motion(fe, event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            button_down(fe, event.cbutton.button);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            device_added(fe, event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            device_removed(fe, event.cdevice.which);
            break;
        default:
            break;
    }
}

void drain_events(Frontend& fe) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(fe, event);
}

void update_capture_guard(Frontend& fe) {
    MenuState& menu = fe.menu;
    if (menu.capture < 0) {
        fe.capture_held = 0;
        fe.capture_seen = -1;
    } else if (menu.capture != fe.capture_seen) {
        fe.capture_held = any_button_down(fe.controller) ? 1 : 0;
        fe.capture_seen = menu.capture;
    } else if (fe.capture_held) {
        fe.capture_held = any_button_down(fe.controller) ? 1 : 0;
    } else {
        return;
    }
    menu.inputs_held = fe.capture_held;
}

void coverage_reset_key(Frontend& fe) {
    reset_coverage(*fe.machine);
    set_temporary_title(fe, "Vornak - fallback tracking reset", RESET_TITLE_MS);
    std::fprintf(stderr, "[coverage] fallback tracking reset\n");
}

void fallback_report_key(Frontend& fe) {
    const Machine& machine = *fe.machine;
    const std::string text = coverage_report(machine);
    const bool written = write_coverage_report(machine, FALLBACK_REPORT_FILE);
    const bool copied = SDL_SetClipboardText(text.c_str()) == 0;
    const char* status = copied ? "copied" : written ? "saved" : "failed";
    const size_t pcs = static_cast<size_t>(count_unique_fallback_pcs(machine));
    char title[160];
    std::snprintf(title, sizeof title, "Vornak - fallback report %s (%zu PCs)", status, pcs);
    set_temporary_title(fe, title, REPORT_TITLE_MS);
    std::fprintf(stderr, "[coverage] fallback report %s (%zu PCs, %llu instructions)\n", status, pcs,
                 static_cast<unsigned long long>(machine.fallback_instructions));
}

}  // namespace vornak

// Keys and controller buttons that drive the on-screen menu.
#include <SDL.h>

#include "host/play/menu_keys.h"

namespace vornak {

namespace {

struct KeyAction {
    int32_t keycode;
    MenuAction action;
};

constexpr KeyAction KEY_ACTIONS[] = {
    {SDLK_UP, ACTION_UP},
    {SDLK_DOWN, ACTION_DOWN},
    {SDLK_LEFT, ACTION_LEFT},
    {SDLK_RIGHT, ACTION_RIGHT},
    {SDLK_RETURN, ACTION_OK},
    {SDLK_SPACE, ACTION_OK},
    {SDLK_KP_ENTER, ACTION_OK},
    {SDLK_q, ACTION_PREV_TAB},
    {SDLK_PAGEUP, ACTION_PREV_TAB},
    {SDLK_e, ACTION_NEXT_TAB},
    {SDLK_PAGEDOWN, ACTION_NEXT_TAB},
    {SDLK_BACKSPACE, ACTION_BACK},
    {SDLK_PLUS, ACTION_PLUS},
    {SDLK_EQUALS, ACTION_PLUS},
    {SDLK_KP_PLUS, ACTION_PLUS},
    {SDLK_MINUS, ACTION_MINUS},
    {SDLK_KP_MINUS, ACTION_MINUS},
    {SDLK_s, ACTION_SOLO},
    {SDLK_r, ACTION_SWAP_SEND},
};

struct ButtonAction {
    int32_t button;
    MenuAction action;
};

constexpr ButtonAction BUTTON_ACTIONS[] = {
    {SDL_CONTROLLER_BUTTON_A, ACTION_OK},
    {SDL_CONTROLLER_BUTTON_B, ACTION_BACK},
    {SDL_CONTROLLER_BUTTON_X, ACTION_SWAP_SEND},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ACTION_PREV_TAB},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ACTION_NEXT_TAB},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ACTION_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ACTION_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ACTION_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ACTION_RIGHT},
};

}  // namespace

bool menu_action_from_key(int keycode, MenuAction& out) {
    for (const KeyAction& entry : KEY_ACTIONS) {
        if (entry.keycode == keycode) {
            out = entry.action;
            return true;
        }
    }
    return false;
}

bool menu_action_from_button(int button, MenuAction& out) {
    for (const ButtonAction& entry : BUTTON_ACTIONS) {
        if (entry.button == button) {
            out = entry.action;
            return true;
        }
    }
    return false;
}

}  // namespace vornak

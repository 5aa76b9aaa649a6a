// Keys and controller buttons that drive the on-screen menu.
#pragma once

#include "menu/menu.h"

namespace vornak {

// Menu actions of SDL keycodes and game-controller buttons; false when there is none.
bool menu_action_from_key(int keycode, MenuAction& out);
bool menu_action_from_button(int button, MenuAction& out);

}  // namespace vornak

// Test helpers: menu action scripts written as text ("PREV 2; OK; LEFT 2").
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak::test {

inline int action_code(const std::string& word) {
    static const char* const names[MENU_ACTION_COUNT] = {"UP",   "DOWN", "LEFT", "RIGHT", "OK",   "PREV",
                                                         "NEXT", "BACK", "PLUS", "MINUS", "SOLO", "SWAP"};
    for (int i = 0; i < MENU_ACTION_COUNT; ++i)
        if (word == names[i]) return i;
    ADD_FAILURE() << "unknown action in script: " << word;
    return -1;
}

// Runs a script of steps separated by ";", each an action name with an optional repeat count.
// Returns the command of the last step.
inline MenuCommand run_script(MenuState& m, const std::string& script) {
    MenuCommand last = COMMAND_NONE;
    std::istringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream words(step);
        std::string name;
        if (!(words >> name)) continue;
        int count = 1;
        std::string repeat;
        if (words >> repeat) count = std::stoi(repeat);
        const int code = action_code(name);
        for (int i = 0; i < count; ++i) last = menu_handle_action(m, code);
    }
    return last;
}

// An open menu on the CONTROLS tab, as the menu self-test starts it.
inline MenuState fresh_menu(Settings& s) {
    MenuState m;
    m.settings = &s;
    m.open = 1;
    return m;
}

}  // namespace vornak::test

// Time to draw each menu page from scratch into the widest view, as the frontend does for
// every presented picture while the menu is open.
#include <chrono>
#include <cstdio>
#include <vector>

#include "settings/settings.h"
#include "menu/menu_draw.h"
#include "menu/overlays.h"

// Times draw_menu on eight tab and sub-page choices, then two overlay calls as a pair, and prints
// the mean microseconds per round. One frame buffer and one Settings object serve the whole run,
// and the buffer is not refilled between rounds, so later pictures are drawn over earlier ones.
int main() {
    using namespace vornak;
    struct Page {
        const char* name;
        int32_t tab, sub;
    };
    const Page pages[] = {{"controls", TAB_CONTROLS, 0}, {"steering", TAB_CONTROLS, 2}, {"dip sw", TAB_DIP_SW, 0},
                          {"display", TAB_DISPLAY, 0},   {"sound", TAB_SOUND, 0},       {"mixer", TAB_MIXER, 0},
                          {"sfx lanes", TAB_MIXER, 3},   {"system", TAB_SYSTEM, 0}};
    constexpr int32_t W = 512, H = 224;
    constexpr int ROUNDS = 3000;
    std::vector<uint32_t> frame(static_cast<size_t>(W) * H, 0xFF203040u);
    Settings settings;
    for (const Page& p : pages) {
        MenuState m;
        m.settings = &settings;
        // draw_menu returns at once while open is 0, so without this the loop would time an empty
        // call.
        m.open = 1;
        m.tab = p.tab;
        // Left at its default of 1, the lock would add the banner's darkened strip and text to the
        // mixer pages' times.
        m.mixer_locked = 0;
        if (p.tab == TAB_CONTROLS) m.controls_page = p.sub;
        if (p.tab == TAB_MIXER) m.mixer_page = p.sub;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ROUNDS; ++i) draw_menu(m, frame.data(), W, H);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        std::printf("menu draw %-10s %8.1f us per picture\n", p.name, us / ROUNDS);
    }
    MenuState m;
    m.settings = &settings;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ROUNDS; ++i) {
        draw_fps_overlay(m, frame.data(), W, H, 59.9, 120.0, 50);
        draw_gear_indicator(m, frame.data(), W, H, 1);
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("hud fps box + gear %8.1f us per picture\n", us / ROUNDS);
    return 0;
}

// A Frontend over a Machine without ROM images whose CPUs are held in reset, with SDL started
// on its dummy drivers (no display or sound device is needed).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "board/guest_ram.h"
#include "board/machine.h"
#include "host/play/frontend.h"
#include "platform/testing/test_folder.h"
#include "platform/testing/scoped_variable.h"
#include "settings/settings.h"

namespace vornak {

inline void use_dummy_sdl_drivers() {
    set_variable("SDL_VIDEODRIVER", "dummy");
    set_variable("SDL_AUDIODRIVER", "dummy");
}

// A Machine after reset whose CPUs are held in reset: its frames run without ROM images.
inline std::unique_ptr<Machine> held_machine() {
    std::unique_ptr<Machine> machine = make_machine();
    machine_reset(*machine);
    for (CpuSlot& cpu : machine->cpus) cpu.reset = 1;
    return machine;
}

struct FrontendFixture : ::testing::Test {
    std::unique_ptr<Machine> machine;
    Settings settings;
    std::unique_ptr<Frontend> fe;

    void SetUp() override {
        use_dummy_sdl_drivers();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        machine = held_machine();
        fe = std::make_unique<Frontend>();
        init_frontend(*fe, *machine, settings, 0, false, SDL_GetPerformanceCounter());
    }
    void TearDown() override {
        // The passes create the video objects; release them as the frontend does at its end.
        if (fe) {
            if (fe->texture) SDL_DestroyTexture(fe->texture);
            if (fe->renderer) SDL_DestroyRenderer(fe->renderer);
            if (fe->window) SDL_DestroyWindow(fe->window);
        }
        SDL_Quit();
    }

    void set_mode(uint16_t mode) { set_shared_word(*machine, GUEST_MODE_WORD, mode); }
};

}  // namespace vornak

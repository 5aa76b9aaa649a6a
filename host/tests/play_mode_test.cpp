// Play mode over a settings file in the current folder, on SDL's dummy drivers: what the command
// line overrides reaches the record that the frontend runs with and saves at exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/machine.h"
#include "host/play/tests/frontend_fixture.h"
#include "host/command_line.h"
#include "host/entry.h"
#include "host/play/frontend.h"
#include "platform/testing/scoped_variable.h"
#include "settings/settings.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

struct PlayResult {
    Settings saved;
    bool loaded = false;
    int32_t view = 0;
    uint8_t swa = 0;
};

PlayResult play_one_frame(const Options& options) {
    ScopedVariable video("SDL_VIDEODRIVER", "dummy");
    ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
    const fs::path old = fs::current_path();
    const fs::path folder = test::scratch_folder("play_mode");
    std::ofstream(folder / SETTINGS_FILE) << "aspect=0\nscale=5\nshow_fps=0\nvolume=55\ncoin_a=3\n";
    fs::current_path(folder);
    auto machine = make_machine();
    machine_reset(*machine);
    for (CpuSlot& cpu : machine->cpus) cpu.reset = 1;
    EXPECT_EQ(run_play_mode(*machine, options, VirtualVideo::allow), 0);
    fs::current_path(old);
    PlayResult r;
    r.loaded = load_settings(r.saved, (folder / SETTINGS_FILE).string());
    r.view = machine->view;
    r.swa = machine->swa;
    return r;
}

TEST(PlayMode, CommandLineOverridesTheSettingsFile) {
    struct Case {
        const char* name;
        bool widescreen, scale_given, verbose;
        int32_t aspect, scale, view;
        uint8_t show_fps;
    };
    const Case cases[] = {
        {"no overrides", false, false, false, 0, 5, 320, 0},
        {"--widescreen", true, false, false, 1, 5, 426, 0},
        {"--scale 2", false, true, false, 0, 2, 320, 0},
        {"--verbose", false, false, true, 0, 5, 320, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.frames = 1;
        options.widescreen = c.widescreen;
        options.scale_given = c.scale_given;
        options.scale = 2;
        options.verbose = c.verbose;
        const PlayResult r = play_one_frame(options);
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.saved.aspect, c.aspect);
        EXPECT_EQ(r.view, c.view);
        EXPECT_EQ(r.saved.scale, c.scale);
        EXPECT_EQ(r.saved.show_fps, c.show_fps);
        EXPECT_EQ(r.saved.volume, 55) << "the file's other keys stay";
        EXPECT_EQ(r.swa, 0xF3) << "dip switches from the settings";
    }
}

}  // namespace
}  // namespace vornak

// Passes of the play-mode loop over a Machine whose CPUs are held, on SDL's dummy drivers:
// how many frames each pass emulates, pausing in the menu, the frame limit, the settings that
// reach the Machine, and a whole run of run_frontend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "frontend_fixture.h"
#include "host/play/special_tour.h"
#include "platform/system/tests/child_run.h"
#include "platform/testing/scoped_variable.h"

namespace vornak {
namespace {

// The display is built before the clock starts, so that a slow window system (wine's takes
// tens of milliseconds) adds no catch-up frames to the first pass.
struct FrontendLoop : FrontendFixture {
    void SetUp() override {
        FrontendFixture::SetUp();
        ASSERT_TRUE(create_video(*fe)) << SDL_GetError();
        fe->last_time = SDL_GetPerformanceCounter();
    }
};

TEST_F(FrontendLoop, FirstPassEmulatesExactlyOneFrame) {
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 1);
    EXPECT_EQ(machine->frame, 1);
    EXPECT_EQ(fe->presents, 1);
    EXPECT_LT(fe->emulation_accumulator, FRAME_SECONDS);
}

TEST_F(FrontendLoop, StallOfASecondEmulatesFourFrames) {
    frontend_pass(*fe);
    fe->last_time -= fe->frequency;  // as if the last pass had been a second ago
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 5);
}

TEST_F(FrontendLoop, PausedMenuHoldsEmulation) {
    settings.run_in_menu = 0;
    fe->menu.open = 1;
    fe->last_time -= fe->frequency;
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 0);
    EXPECT_EQ(fe->emulation_accumulator, 0.0);
    EXPECT_EQ(fe->presents, 1) << "every pass presents";

    // Closing the menu resumes without a burst.
    fe->menu.open = 0;
    reset_frame_timing(*fe);
    frontend_pass(*fe);
    EXPECT_LE(fe->emulated_frames, 1);
}

TEST_F(FrontendLoop, MenuWithRunInMenuKeepsEmulatingWithNeutralInputs) {
    frontend_pass(*fe);  // builds the video objects, which may take longer than a frame
    settings.run_in_menu = 1;
    fe->menu.open = 1;
    machine->wheel = 200;
    reset_frame_timing(*fe);
    fe->last_time -= fe->frequency / 60 + 1;  // this pass owes one frame
    const int32_t before = fe->emulated_frames;
    frontend_pass(*fe);
    EXPECT_GE(fe->emulated_frames, before + 1);
    EXPECT_EQ(machine->wheel, 128);
    EXPECT_EQ(machine->gas, 0);
}

TEST_F(FrontendLoop, FrameLimitEndsAfterThePassThatReachedIt) {
    fe->max_frames = 3;
    frontend_pass(*fe);
    fe->last_time -= fe->frequency;  // this pass owes four frames
    const int32_t presents = fe->presents;
    frontend_pass(*fe);
    EXPECT_EQ(fe->running, 0);
    EXPECT_EQ(fe->emulated_frames, 3);
    EXPECT_EQ(fe->presents, presents + 1) << "the last pass still presents";
}

// The time between setting up the loop and its first pass (building the window, a slow display
// answering its first events) is not emulated: the first pass emulates its one frame, not a
// burst of catch-up frames.
TEST_F(FrontendLoop, StartUpIsNotEmulatedTime) {
    fe->last_time -= fe->frequency;  // as if the display had taken a second to come up
    fe->last_frame_time = fe->fps_window_start = fe->present_window_start = fe->last_time;
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 1);
    EXPECT_EQ(machine->frame, 1);
    fe->last_time -= fe->frequency;  // a stall later on is caught up as before
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 5);
    // A window built again (here for a new scale) starts the clock again.
    fe->last_time -= fe->frequency;
    settings.scale = 2;
    frontend_pass(*fe);
    EXPECT_EQ(fe->built_scale, 2);
    EXPECT_EQ(fe->emulated_frames, 5);
}

TEST_F(FrontendLoop, DipSwitchesAndStartGateFollowTheSettings) {
    settings.coin_a = 3;
    settings.coin_b = 5;
    settings.cabinet = 1;
    settings.demo_sounds = 1;
    settings.credits = 2;
    settings.allow_continue = 0;
    settings.difficulty = 2;
    settings.push_start = 1;
    frontend_pass(*fe);
    EXPECT_EQ(machine->swa, 0x53);
    EXPECT_EQ(machine->swb, 0x01 | 0x04 | 0x10 | 0x80);
    EXPECT_EQ(machine->start_gate, 1);
}

TEST_F(FrontendLoop, StartGateClearsWhenTheGameEndsOrCreditsRunOut) {
    struct Case {
        int32_t previous_mode;
        uint16_t mode;
        uint8_t credits;
        uint8_t armed, pending, start_seen;
    };
    const Case cases[] = {
        {9, 7, 1, 0, 0, 0},   // back below course select: all three cleared
        {8, 2, 1, 0, 0, 0},
        {7, 5, 1, 1, 1, 1},   // never reached 8: kept
        {9, 10, 1, 1, 1, 1},  // still in a game: kept
        {9, 10, 0, 0, 1, 1},  // no credits: only armed
    };
    for (const Case& c : cases) {
        set_mode(c.mode);
        machine->shared_ram[GUEST_CREDITS] = c.credits;
        machine->armed = machine->pending = machine->start_seen = 1;
        update_start_gate(*machine, c.previous_mode);
        EXPECT_EQ(machine->armed, c.armed) << c.previous_mode << "->" << c.mode;
        EXPECT_EQ(machine->pending, c.pending) << c.previous_mode << "->" << c.mode;
        EXPECT_EQ(machine->start_seen, c.start_seen) << c.previous_mode << "->" << c.mode;
    }
}

TEST_F(FrontendLoop, FrameRateChangeRestartsThePresentStatistics) {
    frontend_pass(*fe);
    fe->menu.present_fps = 55.0;
    fe->menu.blend_percent = 40;
    fe->presents = 30;
    fe->blended_presents = 12;
    settings.frame_rate = 120;
    frontend_pass(*fe);
    EXPECT_EQ(fe->seen_frame_rate, 120);
    EXPECT_EQ(fe->menu.present_fps, 0.0);
    EXPECT_EQ(fe->menu.blend_percent, 0);
    EXPECT_EQ(fe->presents, 1) << "only this pass's present counts";
}

// While the tour strip shows, the frame-rate box moves below it (its first text row from 3 to
// 19) and the top-left gear box below that.
TEST_F(FrontendLoop, FrameRateBoxAndGearBoxMakeRoomForTheTourStrip) {
    settings.show_fps = 1;
    settings.gear_corner = 0;
    auto yellow_in_rows = [&](int32_t y0, int32_t y1) {
        const int32_t view = machine->view;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = 0; x < 60; ++x)
                if (fe->argb_frame[static_cast<size_t>(y) * view + x] == 0xFFFFD040u) return true;
        return false;
    };
    auto gear_frame_at = [&](int32_t y) { return fe->argb_frame[static_cast<size_t>(y) * machine->view + 6] == 0xFF7A828Au; };
    frontend_pass(*fe);
    EXPECT_TRUE(yellow_in_rows(3, 7)) << "no tour: the box keeps the top";
    EXPECT_TRUE(gear_frame_at(28));

    settings.special_tour = 1;
    fe->tour.seen_special = 1;  // the tour was switched on earlier: this pass does not restart it
    fe->tour.tour.active = 1;
    set_mode(9);
    ASSERT_TRUE(tour_strip_shown(fe->tour, *machine, settings));
    frontend_pass(*fe);
    EXPECT_FALSE(yellow_in_rows(3, 7));
    EXPECT_TRUE(yellow_in_rows(19, 23));
    EXPECT_FALSE(gear_frame_at(28));
    EXPECT_TRUE(gear_frame_at(44));
}

TEST_F(FrontendLoop, PreviousFrameIsTheFrameBeforeRunFrame) {
    machine->video.frame[3][4] = 0x1234;
    fe->previous_frame[3][4] = 0;
    frontend_pass(*fe);
    EXPECT_EQ(fe->previous_frame[3][4], 0x1234);
}

TEST_F(FrontendLoop, EmulationStepRunsTheDemoAndTheMusicFade) {
    const uint8_t* keys = SDL_GetKeyboardState(nullptr);
    settings.autoplay = 1;
    set_mode(8);
    emulation_step(*fe, keys, false);
    EXPECT_EQ(fe->music_fade, 1.0);
    set_mode(9);
    emulation_step(*fe, keys, false);
    EXPECT_DOUBLE_EQ(fe->music_fade, 1.0 / 48.0) << "leaving course select starts the fade";
    EXPECT_EQ(fe->music_fading, 1);
    EXPECT_EQ(machine->gas, 255) << "the demo drives once a game is under way";
    EXPECT_EQ(fe->autoplay_frame, 2);
    emulation_step(*fe, keys, false);
    EXPECT_DOUBLE_EQ(fe->music_fade, 2.0 / 48.0);
    EXPECT_EQ(fe->emulated_frames, 3);
    EXPECT_EQ(machine->frame, 3);
}

TEST_F(FrontendLoop, MenuToggleKeepsTheGameWheelAndRestartsTiming) {
    machine->wheel = 150;
    fe->emulation_accumulator = 0.05;
    toggle_menu(*fe);
    EXPECT_EQ(fe->menu.open, 1);
    EXPECT_EQ(fe->menu_wheel, 150);
    EXPECT_EQ(fe->emulation_accumulator, 0.0);

    fe->menu.mixer_page = 2;
    fe->menu.capture = 101;
    fe->menu.mixer_locked = 0;
    toggle_menu(*fe);
    EXPECT_EQ(fe->menu.open, 0);
    EXPECT_EQ(fe->menu.mixer_page, 0);
    EXPECT_EQ(fe->menu.capture, -1);
    EXPECT_EQ(fe->menu.mixer_locked, 1);
}

TEST_F(FrontendLoop, MixerBuildOpensOnTheSoundTest) {
    fe->menu.mixer_build = 1;
    fe->menu.tab = TAB_DIP_SW;
    fe->menu.row = 4;
    toggle_menu(*fe);
    EXPECT_EQ(fe->menu.tab, TAB_SOUND);
    EXPECT_EQ(fe->menu.row, 0);
    EXPECT_EQ(fe->menu.sound_page, 1);
}

TEST_F(FrontendLoop, DisplayChangeWithTheMenuOpenRebuildsAndRerendersTheFrame) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(create_video(*fe));
    EXPECT_EQ(fe->argb_frame.size(), 426u * 224u);
    settings.run_in_menu = 0;
    fe->menu.open = 1;
    settings.scale = 2;
    settings.aspect = 2;
    for (auto& row : machine->video.frame) std::fill(std::begin(row), std::end(row), uint16_t{0x1234});
    frontend_pass(*fe);
    EXPECT_EQ(fe->emulated_frames, 0);
    EXPECT_EQ(fe->built_scale, 2);
    EXPECT_EQ(fe->built_aspect, 2);
    EXPECT_EQ(machine->view, 512);
    EXPECT_EQ(fe->argb_frame.size(), 512u * 224u);
    int width = 0, height = 0;
    SDL_GetWindowSize(fe->window, &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 448);
    EXPECT_NE(machine->video.frame[100][100], 0x1234) << "the frame behind the menu was rendered again";
    SDL_DestroyTexture(fe->texture);
    SDL_DestroyRenderer(fe->renderer);
    SDL_DestroyWindow(fe->window);
}

// A window larger than the display is fitted inside it (the dummy driver's display is
// 1024 x 768), in the shape of the scaled view, also when it is built again.
TEST_F(FrontendLoop, WindowLargerThanTheDisplayFitsInside) {
    struct Case {
        int32_t aspect, scale;
        int x, y, width, height;
    };
    const Case cases[] = {
        {2, 3, 0, 160, 1024, 448},  // 1536 x 672
        {0, 5, 0, 26, 1024, 716},   // 1600 x 1120
        {0, 2, 192, 160, 640, 448}, // fits: centred, as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aspect) + " x" + std::to_string(c.scale));
        settings.aspect = c.aspect;
        settings.scale = c.scale;
        ASSERT_TRUE(create_video(*fe)) << SDL_GetError();
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(fe->window, &x, &y);
        SDL_GetWindowSize(fe->window, &width, &height);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(machine->view, view_width_for_aspect(c.aspect)) << "the picture keeps its width";
    }
}

// The controller database goes through the file reader: only a regular file within its cap is
// read and handed to SDL; a FIFO at the path does not hang the start, a huge file is not read.
TEST(FrontendStartup, ControllerDatabaseIsReadAsARegularFileWithinItsCap) {
    use_dummy_sdl_drivers();
    const std::filesystem::path folder = test::scratch_folder("controller_db");
    const auto file = [&](const char* name) { return (folder / name).string(); };
    // SDL takes only the lines of its own platform.
    const std::string platform = std::string("platform:") + SDL_GetPlatform() + ",\n";
    const std::string two_pads = "# two pads of our own\n"
                                 "0300000001f0000002f0000000000000,Vornak Test Pad One,a:b0,b:b1,x:b2,y:b3," + platform +
                                 "0300000001f0000003f0000000000000,Vornak Test Pad Two,a:b1,b:b0," + platform +
                                 "0300000001f0000004f0000000000000,Vornak Test Pad Other,a:b1,platform:Elsewhere,\n";
    std::ofstream(file("pads.txt"), std::ios::binary) << two_pads;
    std::ofstream(file("empty.txt"), std::ios::binary);
    std::ofstream(file("huge.txt"), std::ios::binary) << two_pads;
    std::filesystem::resize_file(file("huge.txt"), CONTROLLER_DB_MAX_BYTES + 1);
    struct Case {
        std::string path;
        int added;
        std::string message;
    };
    std::vector<Case> cases = {
        {file("pads.txt"), 2, ""},
        {file("empty.txt"), 0, ""},
        {file("absent.txt"), -1, ""},
        {file("huge.txt"), -1, "[input] " + file("huge.txt") + ": larger than 2097152 bytes\n"},
    };
#if !defined(_WIN32)  // no FIFO sits at a plain path on Windows
    ASSERT_EQ(mkfifo(file("fifo.txt").c_str(), 0644), 0);
    cases.push_back({file("fifo.txt"), -1, "[input] " + file("fifo.txt") + ": not a regular file\n"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult child = run_in_child([&] {
            if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) return 10;
            const int added = add_controller_mappings(c.path);
            const bool found = SDL_GameControllerMappingForGUID(
                                   SDL_JoystickGetGUIDFromString("0300000001f0000003f0000000000000")) != nullptr;
            SDL_Quit();
            return added == c.added && found == (c.added == 2) ? 0 : 1;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, c.message);
    }
    std::filesystem::remove_all(folder);
}

// The controller database ships with the program: beside the executable when the Machine has
// a shipped folder, in the current folder otherwise.
TEST(FrontendRun, ControllerDatabaseFromTheShippedFolder) {
    auto machine = make_machine();
    EXPECT_EQ(controller_db_path(*machine), "gamecontrollerdb.txt");
    machine->shipped_folder = (std::filesystem::path("program") / "folder").string();
    EXPECT_EQ(controller_db_path(*machine),
              (std::filesystem::path("program") / "folder" / "gamecontrollerdb.txt").string());
}

// The whole of run_frontend on the dummy video driver, in a scratch folder so that a settings
// file written by mistake would be seen.
TEST(FrontendRun, RunsToTheFrameLimitWithoutWritingSettings) {
    use_dummy_sdl_drivers();
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = test::scratch_folder("frontend_run");
    std::filesystem::current_path(folder);
    auto machine = held_machine();
    Settings settings;
    settings.aspect = 5;
    const bool ok = run_frontend(*machine, settings, 5, false, false, VirtualVideo::allow);
    std::filesystem::current_path(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(machine->frame, 5);
    EXPECT_EQ(machine->view, 498);
    EXPECT_EQ(machine->x0, -89);
    EXPECT_EQ(machine->wide, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / SETTINGS_FILE));
}

TEST(FrontendRun, InteractiveRunSavesTheSettingsAtExit) {
    use_dummy_sdl_drivers();
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = test::scratch_folder("frontend_interactive");
    std::filesystem::current_path(folder);
    auto machine = held_machine();
    Settings settings;
    settings.difficulty = 1;
    const bool ok = run_frontend(*machine, settings, 1, true, false, VirtualVideo::allow);
    Settings saved;
    const bool loaded = load_settings(saved, SETTINGS_FILE);
    std::filesystem::current_path(old);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(saved.difficulty, 1);
}

TEST(FrontendRun, OpenMenuRunsOneFrameFirst) {
    use_dummy_sdl_drivers();
    auto machine = held_machine();
    Settings settings;
    settings.run_in_menu = 1;
    ASSERT_TRUE(run_frontend(*machine, settings, 2, false, true, VirtualVideo::allow));
    EXPECT_EQ(machine->frame, 3);
}

TEST(FrontendRun, FailsWithoutAVideoDriver) {
    set_variable("SDL_VIDEODRIVER", "no-such-driver");
    auto machine = make_machine();
    Settings settings;
    EXPECT_FALSE(run_frontend(*machine, settings, 1, false, false, VirtualVideo::allow));
    use_dummy_sdl_drivers();
}

// SDL's virtual drivers show nothing: unless a test allows them, the frontend ends at once
// (no frame, no settings file) and says why.
TEST(FrontendRun, VirtualVideoDriversAreNoDisplay) {
    EXPECT_TRUE(is_virtual_video_driver("offscreen"));
    EXPECT_TRUE(is_virtual_video_driver("dummy"));
    EXPECT_FALSE(is_virtual_video_driver("x11"));
    EXPECT_FALSE(is_virtual_video_driver("wayland"));
    EXPECT_FALSE(is_virtual_video_driver(nullptr));

    const ScopedVariable x11("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = test::scratch_folder("frontend_virtual");
    std::filesystem::current_path(folder);
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        const ScopedVariable video("SDL_VIDEODRIVER", driver);
        auto machine = make_machine();
        machine_reset(*machine);
        Settings settings;
        ::testing::internal::CaptureStderr();
        const bool ok = run_frontend(*machine, settings, 1, true, false);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find(std::string("[video] no display: SDL offers only its ") + driver + " video driver\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(machine->frame, 0);
        EXPECT_FALSE(std::filesystem::exists(folder / SETTINGS_FILE));
    }
    std::filesystem::current_path(old);
}

}  // namespace
}  // namespace vornak

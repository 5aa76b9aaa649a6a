// Event handling of the play-mode loop, fed with constructed SDL events: the program's own
// keys, menu actions, binding capture with its guard, and the F-key diagnostics.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board/coverage.h"
#include "board/debug_output.h"
#include "frontend_fixture.h"

namespace vornak {
namespace {

SDL_Event key_event(SDL_Keycode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event button_event(int button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

SDL_Event axis_event(int axis, int value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value);
    return event;
}

using FrontendEvents = FrontendFixture;

TEST_F(FrontendEvents, QuitRequestStopsTheLoop) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    handle_event(*fe, event);
    EXPECT_EQ(fe->running, 0);
}

TEST_F(FrontendEvents, EscapeByMenuState) {
    struct Case {
        uint8_t open;
        int32_t capture;
        bool repeat;
        uint8_t running, open_after;
        int32_t capture_after;
    };
    const Case cases[] = {
        {0, -1, false, 0, 0, -1},  // menu closed: quit
        {0, -1, true, 1, 0, -1},   // but not by a key repeat: the key may have closed the menu
        {1, 103, false, 1, 1, -1}, // capturing: cancel only
        {1, 103, true, 1, 1, -1},
        {1, -1, false, 1, 0, -1},  // menu open: close it
        {1, -1, true, 1, 0, -1},
    };
    for (const Case& c : cases) {
        fe->running = 1;
        fe->menu.open = c.open;
        fe->menu.capture = c.capture;
        fe->menu.mixer_page = 2;
        handle_event(*fe, key_event(SDLK_ESCAPE, c.repeat));
        EXPECT_EQ(fe->running, c.running) << int(c.open) << " " << c.capture << " " << c.repeat;
        EXPECT_EQ(fe->menu.open, c.open_after) << int(c.open) << " " << c.capture;
        EXPECT_EQ(fe->menu.capture, c.capture_after);
        EXPECT_EQ(fe->menu.mixer_page, c.open_after || !c.open ? 2 : 0);
    }
}

// Escape held down to close the menu: the press closes it, the key repeats that follow with
// the menu closed do not quit; the next fresh press does.
TEST_F(FrontendEvents, HeldEscapeClosesTheMenuWithoutQuitting) {
    fe->menu.open = 1;
    handle_event(*fe, key_event(SDLK_ESCAPE));
    EXPECT_EQ(fe->menu.open, 0);
    for (int i = 0; i < 20; ++i) handle_event(*fe, key_event(SDLK_ESCAPE, true));
    EXPECT_EQ(fe->running, 1);
    EXPECT_EQ(fe->menu.open, 0);
    handle_event(*fe, key_event(SDLK_ESCAPE));
    EXPECT_EQ(fe->running, 0);
}

TEST_F(FrontendEvents, HeldTabTogglesOnce) {
    handle_event(*fe, key_event(SDLK_TAB));
    EXPECT_EQ(fe->menu.open, 1);
    for (int i = 0; i < 5; ++i) handle_event(*fe, key_event(SDLK_TAB, true));
    EXPECT_EQ(fe->menu.open, 1);
    handle_event(*fe, key_event(SDLK_TAB));
    EXPECT_EQ(fe->menu.open, 0);
}

TEST_F(FrontendEvents, MenuKeysReachTheMenuOnlyWhenOpen) {
    fe->menu.tab = TAB_DISPLAY;
    fe->menu.row = 0;
    handle_event(*fe, key_event(SDLK_DOWN));
    EXPECT_EQ(fe->menu.row, 0) << "menu closed: the game reads the keys itself";
    fe->menu.open = 1;
    handle_event(*fe, key_event(SDLK_DOWN));
    EXPECT_EQ(fe->menu.row, 1);
    handle_event(*fe, key_event(SDLK_e));
    EXPECT_EQ(fe->menu.tab, TAB_SOUND);
}

TEST_F(FrontendEvents, ControllerButtonsDriveTheOpenMenu) {
    fe->menu.open = 1;
    fe->menu.tab = TAB_DISPLAY;
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_EQ(fe->menu.tab, TAB_DIP_SW) << "LB alone moves to the previous tab";
    EXPECT_EQ(fe->menu.open, 1);
    fe->menu.open = 0;
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_EQ(fe->menu.tab, TAB_DIP_SW) << "menu closed: buttons belong to the game";
}

TEST_F(FrontendEvents, ButtonCaptureWaitsForTheStartingButtonToBeReleased) {
    fe->menu.open = 1;
    fe->menu.capture = 101;  // steer right
    settings.pad_steer_right = 14;
    fe->capture_held = 1;    // the OK press that began the capture is still down
    handle_event(*fe, button_event(2));
    EXPECT_EQ(settings.pad_steer_right, 14);
    EXPECT_EQ(fe->menu.capture, 101);

    // With no controller open every button counts as released at once.
    update_capture_guard(*fe);
    EXPECT_EQ(fe->capture_held, 0);
    EXPECT_EQ(fe->menu.inputs_held, 0);
    handle_event(*fe, button_event(2));
    EXPECT_EQ(settings.pad_steer_right, 2);
    EXPECT_EQ(fe->menu.capture, -1);
}

TEST_F(FrontendEvents, AxisCaptureNeedsAFirmPush) {
    fe->menu.open = 1;
    const std::pair<int, bool> pushes[] = {{11999, false}, {-11999, false}, {-12000, true}};
    for (const auto& [value, binds] : pushes) {
        fe->menu.capture = 122;  // brake axis
        settings.pad_brake_axis = 4;
        settings.pad_brake_axis_invert = 0;
        handle_event(*fe, axis_event(2, value));
        EXPECT_EQ(settings.pad_brake_axis, binds ? 2 : 4) << value;
        EXPECT_EQ(fe->menu.capture, binds ? -1 : 122) << value;
    }
    EXPECT_EQ(settings.pad_brake_axis_invert, 1);

    fe->menu.capture = 103;  // a button capture ignores axes
    handle_event(*fe, axis_event(1, 30000));
    EXPECT_EQ(fe->menu.capture, 103);
}

TEST_F(FrontendEvents, CaptureGuardStates) {
    fe->capture_held = 1;
    fe->capture_seen = 104;
    fe->menu.capture = -1;
    update_capture_guard(*fe);
    EXPECT_EQ(fe->capture_held, 0);
    EXPECT_EQ(fe->capture_seen, -1);

    fe->menu.capture = 100;
    update_capture_guard(*fe);
    EXPECT_EQ(fe->capture_seen, 100);
    EXPECT_EQ(fe->capture_held, 0) << "no controller: nothing is held";

    fe->menu.inputs_held = 1;  // set by someone else; the guard leaves it while it is not held
    update_capture_guard(*fe);
    EXPECT_EQ(fe->menu.inputs_held, 1);
}

TEST_F(FrontendEvents, MarkKeysWriteTheEventLog) {
    const std::filesystem::path folder = test::scratch_folder("frontend_marks");
    const std::string log = (folder / "events.csv").string();
    ASSERT_TRUE(open_event_log(*machine, log));
    handle_event(*fe, key_event(SDLK_F5));
    handle_event(*fe, key_event(SDLK_F8));
    handle_event(*fe, key_event(SDLK_F6, true));  // repeats make no mark
    machine->event_csv.close();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string csv = text.str();
    EXPECT_NE(csv.find(",passing\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",announcer\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("wallhit"), std::string::npos) << csv;
}

TEST_F(FrontendEvents, CoverageKeys) {
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = test::scratch_folder("frontend_report");
    std::filesystem::current_path(folder);
    machine->fallback_pcs[0][0x400] = 3;
    const uint64_t before = SDL_GetTicks64();
    handle_event(*fe, key_event(SDLK_F10));
    const bool report_written = std::filesystem::exists("fallback_report.txt");
    std::filesystem::current_path(old);
    EXPECT_TRUE(report_written);
    EXPECT_GE(fe->title_restore_ticks, before + 3000);

    handle_event(*fe, key_event(SDLK_F9));
    EXPECT_TRUE(machine->fallback_pcs[0].empty());
    EXPECT_GE(fe->title_restore_ticks, before + 2000);
    EXPECT_LT(fe->title_restore_ticks, before + 3000) << "the later title moves the restore time";
}

// F10's status: "copied" when the clipboard took the report (the dummy video driver keeps
// clipboard text itself), else "saved" when the file was written, else "failed".
TEST_F(FrontendEvents, FallbackReportStatus) {
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = test::scratch_folder("frontend_report_status");
    std::filesystem::current_path(folder);
    machine->fallback_pcs[0][0x400] = 3;
    auto press_f10 = [&] {
        ::testing::internal::CaptureStderr();
        handle_event(*fe, key_event(SDLK_F10));
        return ::testing::internal::GetCapturedStderr();
    };
    const std::string saved = press_f10();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::string copied = press_f10();
    char* clipboard = SDL_GetClipboardText();
    const std::string clipboard_text = clipboard ? clipboard : "";
    SDL_free(clipboard);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::filesystem::remove("fallback_report.txt");
    std::filesystem::create_directory("fallback_report.txt");  // the file cannot be written
    const std::string failed = press_f10();
    std::filesystem::current_path(old);

    EXPECT_EQ(saved.rfind("[coverage] fallback report saved (1 PCs, ", 0), 0u) << saved;
    EXPECT_EQ(copied.rfind("[coverage] fallback report copied (1 PCs, ", 0), 0u) << copied;
    EXPECT_EQ(clipboard_text, coverage_report(*machine));
    EXPECT_EQ(failed.rfind("[coverage] fallback report failed (1 PCs, ", 0), 0u) << failed;
}

TEST_F(FrontendEvents, RemovalOfAnUnknownControllerIsIgnored) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERDEVICEREMOVED;
    event.cdevice.which = 7;
    handle_event(*fe, event);
    EXPECT_EQ(fe->controller, nullptr);
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// A virtual game controller stands in for a real one.
struct FrontendPadEvents : FrontendFixture {
    int device = -1;

    void SetUp() override {
        FrontendFixture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device));
    }

    SDL_Event added(int index) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERDEVICEADDED;
        event.cdevice.which = index;
        return event;
    }

    void hold(int button, bool down) {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(fe->controller);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0) << SDL_GetError();
        SDL_GameControllerUpdate();
    }
};

TEST_F(FrontendPadEvents, HotPlugOpensOneControllerAtATime) {
    handle_event(*fe, added(device));
    ASSERT_NE(fe->controller, nullptr);
    SDL_GameController* first = fe->controller;
    handle_event(*fe, added(device));
    EXPECT_EQ(fe->controller, first) << "a second controller is ignored while one is open";

    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(first));
    handle_event(*fe, removed);
    EXPECT_EQ(fe->controller, nullptr);
    handle_event(*fe, added(device));
    EXPECT_NE(fe->controller, nullptr);
    SDL_GameControllerClose(fe->controller);
}

TEST_F(FrontendPadEvents, ShoulderPairTogglesTheMenu) {
    handle_event(*fe, added(device));
    ASSERT_NE(fe->controller, nullptr);
    fe->menu.open = 1;
    fe->menu.tab = TAB_DISPLAY;
    hold(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    EXPECT_EQ(fe->menu.open, 0) << "RB while LB is held toggles the menu";
    EXPECT_EQ(fe->menu.tab, TAB_DISPLAY);
    hold(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    hold(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_EQ(fe->menu.open, 1);
    SDL_GameControllerClose(fe->controller);
}

TEST_F(FrontendPadEvents, CaptureBindsOnlyAfterEveryButtonIsReleased) {
    handle_event(*fe, added(device));
    ASSERT_NE(fe->controller, nullptr);
    fe->menu.open = 1;
    settings.pad_gear = 3;
    hold(SDL_CONTROLLER_BUTTON_A, true);
    fe->menu.capture = 104;  // begun by the A press
    update_capture_guard(*fe);
    EXPECT_EQ(fe->capture_held, 1);
    EXPECT_EQ(fe->menu.inputs_held, 1);

    hold(SDL_CONTROLLER_BUTTON_X, true);
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_X));
    update_capture_guard(*fe);
    EXPECT_EQ(settings.pad_gear, 3) << "nothing is bound while A is held";
    EXPECT_EQ(fe->capture_held, 1);

    hold(SDL_CONTROLLER_BUTTON_A, false);
    hold(SDL_CONTROLLER_BUTTON_X, false);
    update_capture_guard(*fe);
    EXPECT_EQ(fe->capture_held, 0);
    EXPECT_EQ(fe->menu.inputs_held, 0);
    handle_event(*fe, button_event(SDL_CONTROLLER_BUTTON_X));
    EXPECT_EQ(settings.pad_gear, SDL_CONTROLLER_BUTTON_X);
    SDL_GameControllerClose(fe->controller);
}

}  // namespace
}  // namespace vornak

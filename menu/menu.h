// The on-screen menu: its state, the rows of every page, the input actions and the command
// word it hands back to the frontend. The menu edits only Settings and MenuState.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

struct Settings;

enum MenuTab : int32_t {
    TAB_CONTROLS = 0,
    TAB_DIP_SW = 1,
    TAB_DISPLAY = 2,
    TAB_SOUND = 3,
    TAB_MIXER = 4,
    TAB_SYSTEM = 5,
};
constexpr int MENU_TAB_COUNT = 6;

enum MenuItemKind : int32_t {
    ITEM_VALUE = 0,
    ITEM_ACTION = 1,
    ITEM_INFO = 2,
};

enum MenuAction : int32_t {
    ACTION_UP = 0,
    ACTION_DOWN = 1,
    ACTION_LEFT = 2,
    ACTION_RIGHT = 3,
    ACTION_OK = 4,
    ACTION_PREV_TAB = 5,
    ACTION_NEXT_TAB = 6,
    ACTION_BACK = 7,
    ACTION_PLUS = 8,
    ACTION_MINUS = 9,
    ACTION_SOLO = 10,
    ACTION_SWAP_SEND = 11,
};
constexpr int MENU_ACTION_COUNT = 12;

// Bits 0, 8 and 16 are flags; bits 32-63 hold a signed sound code (negative: none).
using MenuCommand = uint64_t;
constexpr MenuCommand COMMAND_CLOSE_MENU = 1ull << 0;
constexpr MenuCommand COMMAND_QUIT = 1ull << 8;
constexpr MenuCommand COMMAND_RESET_GAME = 1ull << 16;
constexpr MenuCommand COMMAND_NONE = 0xFFFFFFFF00000000ull;

constexpr MenuCommand menu_command_flag(MenuCommand flag) { return flag | COMMAND_NONE; }
constexpr MenuCommand menu_command_sound(int32_t code) {
    return static_cast<MenuCommand>(static_cast<uint32_t>(code)) << 32;
}
constexpr int32_t menu_command_sound_code(MenuCommand command) {
    return static_cast<int32_t>(static_cast<uint32_t>(command >> 32));
}

// Codes the sound test plays.
constexpr int MUSIC_TRACK_COUNT = 8;
constexpr int32_t MUSIC_FIRST_CODE = 0x90;
constexpr int32_t MUSIC_STOP_CODE = 0xFF;

struct MenuItem {
    std::string label;
    std::string value;
    int32_t kind = ITEM_INFO;
    int32_t id = 0;
    int32_t bar = -1;
};

constexpr int MENU_OPM_CHANNELS = 8;
constexpr int MENU_PCM_CHANNELS = 16;
constexpr int MENU_STRIPS = MENU_OPM_CHANNELS + MENU_PCM_CHANNELS;
constexpr int MENU_SFX_LANES = 18;

struct MenuState {
    Settings* settings = nullptr;
    uint8_t open = 0;
    int32_t tab = TAB_CONTROLS;
    int32_t row = 0;
    int32_t mixer_page = 0;     // 0 strips, 1 chorus, 2 reverb, 3 SFX lanes
    uint8_t mixer_locked = 1;
    int32_t sound_page = 0;     // 0 main, 1 sound test
    int32_t controls_page = 0;  // 0 main, 1 bindings, 2 steering setup
    int32_t capture = -1;       // 100..106 button, 120..122 axis, -1 none
    uint8_t inputs_held = 0;
    int32_t test_axis = 0;
    int32_t test_wheel = 128;
    int32_t send_target = 0;    // 0 chorus, 1 reverb
    float channel_levels[MENU_STRIPS] = {};
    float lane_levels[MENU_SFX_LANES] = {};
    int64_t frame = 0;
    double game_fps = 0.0;
    int32_t display_hz = 60;
    double present_fps = 0.0;
    int32_t blend_percent = 0;
    uint8_t mixer_build = 0;
    uint64_t fallback_instructions = 0;
    uint64_t fallback_pcs = 0;
    int32_t native_percent = 0;
    uint64_t routines_used = 0;
    uint64_t routines_total = 0;
};

// v brought into 0..n-1 the way a ring of n choices wraps round (n > 0).
inline int32_t menu_wrap(int32_t v, int32_t n) { return ((v % n) + n) % n; }

// Sub-page tests shared by the input handler and the renderer.
inline bool menu_on_strip_page(const MenuState& m) { return m.tab == TAB_MIXER && m.mixer_page == 0; }
inline bool menu_on_lane_page(const MenuState& m) { return m.tab == TAB_MIXER && m.mixer_page == 3; }
inline bool menu_on_sound_test(const MenuState& m) { return m.tab == TAB_SOUND && m.sound_page == 1; }

// The rows that show and step one setting each (value_rows.cpp holds their table: tab, id,
// label, setting, step and text); the setting's range is the settings clamp's.
enum MenuValueRow : int32_t {
    ROW_PUSH_START, ROW_RACING_WHEEL, ROW_AUTOMATIC_GEARBOX, ROW_PEDAL_DEADZONE, ROW_STEER_DEADZONE,
    ROW_DIGITAL_STEER_RATE, ROW_ANALOG_STEER_RATE, ROW_CENTRE_RATE, ROW_STEER_REBOUND, ROW_REBOUND_SPEED,
    ROW_COIN_A, ROW_COIN_B, ROW_CABINET, ROW_DEMO_SOUNDS, ROW_CREDITS, ROW_ALLOW_CONTINUE, ROW_DIFFICULTY,
    ROW_ASPECT_RATIO, ROW_SCALE, ROW_FRAME_RATE, ROW_SHOW_FPS, ROW_GEAR_INDICATOR, ROW_GEAR_CORNER,
    ROW_FULLSCREEN,
    ROW_MUSIC_VOLUME, ROW_SFX_VOLUME, ROW_ENGINE_VOLUME, ROW_MASTER_VOLUME, ROW_MUTE, ROW_AUDIO_MIX,
    ROW_RESTORE_VOICES, ROW_MORE_RESTORED_VOICES,
    ROW_CHORUS, ROW_CHORUS_RATE, ROW_CHORUS_DEPTH, ROW_CHORUS_DELAY, ROW_CHORUS_FEEDBACK, ROW_CHORUS_RETURN,
    ROW_REVERB, ROW_REVERB_DECAY, ROW_REVERB_DAMPING, ROW_REVERB_PREDELAY, ROW_REVERB_RETURN,
    ROW_RUN_IN_BACKGROUND, ROW_AUTOPLAY_DEMO, ROW_SPECIAL_TOUR_MODE,
    MENU_VALUE_ROW_COUNT
};
// The row as the page lists it: label, value text, id and (volumes) the level bar.
MenuItem menu_value_item(const Settings& s, MenuValueRow row);
// One left (-1) or right (+1) step of the value row with this tab and id; false when none.
bool menu_step_value(Settings& s, int32_t tab, int32_t id, int32_t delta);
// OK on a switch row flips it; false when the tab and id name no switch.
bool menu_flip_value(Settings& s, int32_t tab, int32_t id);

// Model (menu_model.cpp).
std::vector<MenuItem> build_menu_items(const MenuState& state);
std::string axis_binding_name(int32_t axis, int32_t inverted);
std::string button_binding_name(int32_t button);
std::string sfx_lane_name(int32_t lane);
std::string pcm_channel_name(int32_t channel);
std::string format_tenths_hz(int32_t v);
std::string format_int(const char* format, uint32_t v);
const char* music_track_title(int32_t index);
// The dip-switch bytes the settings give (SWA coins, SWB cabinet to difficulty).
uint8_t settings_swa(const Settings& s);
uint8_t settings_swb(const Settings& s);

// Input (menu_input.cpp).
MenuCommand menu_handle_action(MenuState& state, int32_t action);
void menu_adjust(MenuState& state, int32_t delta);
void menu_activate(MenuState& state);
void menu_move_selection(MenuState& state, int32_t delta);
void menu_bind_button(MenuState& state, int32_t button);
void menu_bind_axis(MenuState& state, int32_t axis, int32_t value);
void menu_set_channel_levels(MenuState& state, const float* opm_levels, const float* pcm_levels);
void menu_set_lane_levels(MenuState& state, const float* lane_levels);

// A measured rate rounded to whole frames per second for display; NaN and negatives give 0
// and absurdly large readings stop at 999999 instead of overflowing the conversion.
int32_t menu_rounded_fps(double fps);

// A meter reading as whole rows out of `rows`: NaN and negatives read 0, overshoot reads full.
int32_t meter_rows(float level, int32_t rows);

}  // namespace vornak

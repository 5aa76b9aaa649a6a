// Row lists of every menu page, rebuilt from the settings on every call.
#include <cinttypes>
#include <cstdio>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak {

namespace {

// Turns the menu state and settings into the flat list of rows that is drawn and navigated.
// build_menu_items picks a page function by tab and page field, and that function appends rows of
// three kinds: values to step, actions to trigger and info lines that the selection skips. The id
// of a row is the link to the input code, which looks it up per tab, so an id changed here has to
// change there as well. The remaining functions turn stored numbers into text or pack the DIP
// settings into two bytes.
const char* const AXIS_NAMES[6] = {"LEFT X", "LEFT Y", "RIGHT X", "RIGHT Y", "LEFT TRIGGER", "RIGHT TRIGGER"};

// Game-controller button order of SDL2.
const char* const BUTTON_NAMES[21] = {
    "A", "B", "X", "Y", "BACK", "GUIDE", "START", "L3", "R3", "LB", "RB",
    "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT", "MISC1",
    "PADDLE 1", "PADDLE 2", "PADDLE 3", "PADDLE 4", "TOUCHPAD",
};

// Entry i belongs to sound code MUSIC_FIRST_CODE + i. The size is fixed by MUSIC_TRACK_COUNT, so
// raising that count without adding a title would leave a null pointer in the table.
const char* const MUSIC_TITLES[MUSIC_TRACK_COUNT] = {
    "ATTRACT THEME", "COURSE SELECT", "RACE THEME 1", "RACE THEME 2",
    "RACE THEME 3", "RACE THEME 4", "GOAL FANFARE", "NAME ENTRY",
};

// Text beyond 63 characters is cut off, because snprintf keeps the last byte for the terminator.
// The format is not a checked literal here, so its specifiers must match the argument types, and a
// std::string cannot be passed.
std::string fmt(const char* format, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

std::string percent(int32_t v) { return fmt("%d%%", v); }
std::string decimal(int32_t v) { return fmt("%d", v); }

MenuItem action_row(std::string label, int32_t id, std::string value = {}) {
    return MenuItem{std::move(label), std::move(value), ITEM_ACTION, id, -1};
}
MenuItem info_row(std::string label, std::string value = {}) {
    return MenuItem{std::move(label), std::move(value), ITEM_INFO, 0, -1};
}

void controls_bindings(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(action_row("STEER LEFT", 100, button_binding_name(s.pad_steer_left)));
    rows.push_back(action_row("STEER RIGHT", 101, button_binding_name(s.pad_steer_right)));
    rows.push_back(action_row("STEER AXIS", 120, axis_binding_name(s.pad_steer_axis, 0)));
    rows.push_back(action_row("ACCELERATE", 102, button_binding_name(s.pad_gas)));
    rows.push_back(action_row("GAS AXIS", 121, axis_binding_name(s.pad_gas_axis, s.pad_gas_axis_invert)));
    rows.push_back(action_row("BRAKE", 103, button_binding_name(s.pad_brake)));
    rows.push_back(action_row("BRAKE AXIS", 122, axis_binding_name(s.pad_brake_axis, s.pad_brake_axis_invert)));
    rows.push_back(menu_value_item(s, ROW_PEDAL_DEADZONE));
    rows.push_back(action_row("GEAR", 104, button_binding_name(s.pad_gear)));
    rows.push_back(action_row("START", 105, button_binding_name(s.pad_start)));
    rows.push_back(action_row("COIN", 106, button_binding_name(s.pad_coin)));
    rows.push_back(action_row("RESET DEFAULTS", 110));
    rows.push_back(action_row("BACK", 111));
}

void controls_steering(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_STEER_DEADZONE));
    rows.push_back(menu_value_item(s, ROW_DIGITAL_STEER_RATE));
    rows.push_back(menu_value_item(s, ROW_ANALOG_STEER_RATE));
    rows.push_back(menu_value_item(s, ROW_CENTRE_RATE));
    rows.push_back(menu_value_item(s, ROW_STEER_REBOUND));
    rows.push_back(menu_value_item(s, ROW_REBOUND_SPEED));
}

void controls_main(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_PUSH_START));
    rows.push_back(menu_value_item(s, ROW_RACING_WHEEL));
    rows.push_back(menu_value_item(s, ROW_AUTOMATIC_GEARBOX));
    rows.push_back(action_row("CONTROLLER BINDINGS", 10));
    rows.push_back(action_row("STEERING SETUP", 11));
}

void dip_switches(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_COIN_A));
    rows.push_back(menu_value_item(s, ROW_COIN_B));
    rows.push_back(menu_value_item(s, ROW_CABINET));
    rows.push_back(menu_value_item(s, ROW_DEMO_SOUNDS));
    rows.push_back(menu_value_item(s, ROW_CREDITS));
    rows.push_back(menu_value_item(s, ROW_ALLOW_CONTINUE));
    rows.push_back(menu_value_item(s, ROW_DIFFICULTY));
    rows.push_back(info_row({}));
    rows.push_back(info_row("COIN A/B = RATES  CREDITS = START"));
    rows.push_back(info_row("FREE PLAY IS NOT USED BY THIS REV"));
    rows.push_back(info_row("DIPS APPLY ON GAME RESET"));
}

void display(const MenuState& m, const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_ASPECT_RATIO));
    rows.push_back(menu_value_item(s, ROW_SCALE));
    rows.push_back(menu_value_item(s, ROW_FRAME_RATE));
    rows.push_back(menu_value_item(s, ROW_SHOW_FPS));
    rows.push_back(menu_value_item(s, ROW_GEAR_INDICATOR));
    rows.push_back(menu_value_item(s, ROW_GEAR_CORNER));
    rows.push_back(menu_value_item(s, ROW_FULLSCREEN));
    rows.push_back(info_row({}));
    rows.push_back(info_row("DISPLAY", fmt("%d HZ", m.display_hz)));
    const bool measured = m.present_fps > 0.0;
    rows.push_back(info_row("PRESENT", measured ? fmt("%d FPS", menu_rounded_fps(m.present_fps)) : "--"));
    rows.push_back(info_row("BLEND", measured ? percent(m.blend_percent) : "--"));
    if (m.display_hz < s.frame_rate) rows.push_back(info_row("MODE LIMITED BY DISPLAY"));
    if (s.frame_rate > 60 && m.display_hz <= 60) rows.push_back(info_row("INTERP NEEDS OVER 60 HZ"));
}

void sound_test(const MenuState& m, std::vector<MenuItem>& rows) {
    for (int i = 0; i < MUSIC_TRACK_COUNT; ++i) {
        const int32_t code = MUSIC_FIRST_CODE + i;
        // The row id is the sound code itself, which handle_ok passes on without a lookup. The
        // value shows it in hexadecimal, so code 0x94 reads 94H.
        rows.push_back(action_row(MUSIC_TITLES[i], code, fmt("%02XH", code)));
    }
    rows.push_back(action_row("STOP MUSIC", 256));
    // The mixer build has no volume page to return to, so it gets no such row.
    if (m.mixer_build == 0) rows.push_back(action_row("BACK", 257));
}

void sound_main(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_MUSIC_VOLUME));
    rows.push_back(menu_value_item(s, ROW_SFX_VOLUME));
    rows.push_back(menu_value_item(s, ROW_ENGINE_VOLUME));
    rows.push_back(menu_value_item(s, ROW_MASTER_VOLUME));
    rows.push_back(menu_value_item(s, ROW_MUTE));
    rows.push_back(menu_value_item(s, ROW_AUDIO_MIX));
    rows.push_back(menu_value_item(s, ROW_RESTORE_VOICES));
    rows.push_back(menu_value_item(s, ROW_MORE_RESTORED_VOICES));
    rows.push_back(action_row("SOUND TEST", 6));
}

// On the stock mix each strip shows level 100 and send 0, whatever is stored. The stored values
// are left alone and appear again once the other mix is chosen.
void mixer_strips(const Settings& s, std::vector<MenuItem>& rows) {
    const bool mixed = s.audio_preset != 0;
    for (int i = 0; i < MENU_STRIPS; ++i) {
        const bool ym = i < MENU_OPM_CHANNELS;
        const int32_t level = mixed ? (ym ? s.ym[i] : s.pcm[i - 8]) : 100;
        const int32_t send = mixed ? (ym ? s.ym_send[i] : s.pcm_send[i - 8]) : 0;
        const std::string label = ym ? fmt("YM%d", i + 1) : pcm_channel_name(i - 8);
        // The id equals the strip number, which adjust_mixer turns back into a ym or pcm index.
        // Only the ym_send or pcm_send value is shown as the second number, even while plus and
        // minus edit the other send.
        rows.push_back(MenuItem{label, fmt("%d/%d", level, send), ITEM_VALUE, i, level});
    }
    // These rows follow the 24 strips as indexes 24 to 28. LEFT from the first strip wraps to SFX
    // at 28, then RESET at 27 and A/B at 26, and the self-test counts on these positions.
    rows.push_back(action_row("CHORUS", 31));
    rows.push_back(action_row("REVERB", 34));
    rows.push_back(action_row("A/B", 33, s.ab_original ? "ORIG" : "MIX"));
    rows.push_back(action_row("RESET", 30));
    rows.push_back(action_row("SFX", 35));
}

void mixer_chorus(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_CHORUS));
    rows.push_back(menu_value_item(s, ROW_CHORUS_RATE));
    rows.push_back(menu_value_item(s, ROW_CHORUS_DEPTH));
    rows.push_back(menu_value_item(s, ROW_CHORUS_DELAY));
    rows.push_back(menu_value_item(s, ROW_CHORUS_FEEDBACK));
    rows.push_back(menu_value_item(s, ROW_CHORUS_RETURN));
    rows.push_back(action_row("BACK", 32));
}

void mixer_lanes(const Settings& s, std::vector<MenuItem>& rows) {
    for (int lane = 0; lane < MENU_SFX_LANES; ++lane) {
        const int32_t level = s.audio_preset != 0 ? s.sfxlane[lane] : 100;
        // The offset of 300 keeps lane ids clear of the strips and effect rows, which share the
        // same lookup in adjust_mixer.
        rows.push_back(MenuItem{sfx_lane_name(lane), decimal(level), ITEM_VALUE, 300 + lane, level});
    }
    rows.push_back(action_row("BACK", 36));
}

void mixer_reverb(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(menu_value_item(s, ROW_REVERB));
    rows.push_back(menu_value_item(s, ROW_REVERB_DECAY));
    rows.push_back(menu_value_item(s, ROW_REVERB_DAMPING));
    rows.push_back(menu_value_item(s, ROW_REVERB_PREDELAY));
    rows.push_back(menu_value_item(s, ROW_REVERB_RETURN));
    rows.push_back(action_row("BACK", 32));
}

void system_page(const MenuState& m, const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(action_row("RESET GAME", 0));
    rows.push_back(action_row("CLOSE MENU", 1));
    rows.push_back(action_row("QUIT", 2));
    rows.push_back(menu_value_item(s, ROW_RUN_IN_BACKGROUND));
    rows.push_back(menu_value_item(s, ROW_AUTOPLAY_DEMO));
    rows.push_back(menu_value_item(s, ROW_SPECIAL_TOUR_MODE));
    rows.push_back(info_row({}));
    rows.push_back(info_row("FRAME", fmt("%" PRId64, m.frame)));
    rows.push_back(info_row("FPS", fmt("%.1f", m.game_fps)));
    rows.push_back(info_row("FALLBACK", fmt("%" PRIu64, m.fallback_instructions)));
    rows.push_back(info_row("FALLBACK PCS", fmt("%" PRIu64, m.fallback_pcs)));
    rows.push_back(info_row("NATIVE DISPATCH", percent(m.native_percent)));
    rows.push_back(info_row("NATIVE RTNS", fmt("%" PRIu64 "/%" PRIu64, m.routines_used, m.routines_total)));
    rows.push_back(info_row("F9/F10", "RESET/COPY FALLBACK"));
    rows.push_back(info_row(fmt("SWA %02X SWB %02X", settings_swa(s), settings_swb(s))));
}

}  // namespace

// A trailing minus marks an inverted axis, as in LEFT Y-. Numbers outside 0 to 5 read as unbound,
// the same range that menu_bind_axis accepts.
std::string axis_binding_name(int32_t axis, int32_t inverted) {
    if (axis < 0 || axis > 5) return "UNBOUND";
    std::string name = AXIS_NAMES[axis];
    if (inverted != 0) name += "-";
    return name;
}

// The range has to match both the name table and the check in menu_bind_button, or a button could
// be bound that has no name.
std::string button_binding_name(int32_t button) {
    return (button >= 0 && button <= 20) ? BUTTON_NAMES[button] : "UNBOUND";
}

// Lanes count from 0 and labels from 1, so lane 0 is SFX1. Lanes 16 and 17 have fixed names
// instead.
std::string sfx_lane_name(int32_t lane) {
    if (lane == 16) return "ANNOUNCER";
    if (lane == 17) return "PASSING";
    return fmt("SFX%d", lane + 1);
}

std::string pcm_channel_name(int32_t channel) { return fmt("PCM%d", channel + 1); }

// Expects a value that is not negative, since the remainder would bring a second minus sign into
// the text.
std::string format_tenths_hz(int32_t v) { return fmt("%d.%d HZ", v / 10, v % 10); }

// The format must hold exactly one specifier for an unsigned 32-bit value.
std::string format_int(const char* format, uint32_t v) { return fmt(format, v); }

// An index outside the list gives an empty string, unlike pick, which falls back to the first
// entry.
const char* music_track_title(int32_t index) {
    return (index >= 0 && index < MUSIC_TRACK_COUNT) ? MUSIC_TITLES[index] : "";
}

int32_t menu_rounded_fps(double fps) {
    // Written as a negated test so that NaN gives 0 as well. With the cap below, the cast cannot
    // overflow; 59.6 becomes 60.
    if (!(fps > 0.0)) return 0;
    if (fps >= 999999.0) return 999999;
    return static_cast<int32_t>(fps + 0.5);
}

// COIN A fills the low four bits and COIN B the high four. Values 15 and 14 give 0xEF.
uint8_t settings_swa(const Settings& s) {
    return static_cast<uint8_t>((s.coin_a & 15) | ((s.coin_b & 15) << 4));
}

// From bit 0 upwards: cabinet two bits, demo sounds one, credits two, continue one, difficulty
// two. Cabinet 2, demo 0, credits 1, continue 1 and difficulty 3 give 2 + 8 + 32 + 192 = 0xEA. The
// masks keep a stray value out of its neighbours' bits.
uint8_t settings_swb(const Settings& s) {
    return static_cast<uint8_t>((s.cabinet & 3) | ((s.demo_sounds & 1) << 2) | ((s.credits & 3) << 3) |
                                ((s.allow_continue & 1) << 5) | ((s.difficulty & 3) << 6));
}

// Without settings the list is empty, and callers must allow for that. An unknown page number
// falls back to the last branch of its tab, and an unknown tab shows the system page, in step with
// shown_tab.
std::vector<MenuItem> build_menu_items(const MenuState& m) {
    std::vector<MenuItem> rows;
    if (m.settings == nullptr) return rows;
    const Settings& s = *m.settings;
    switch (m.tab) {
    case TAB_CONTROLS:
        if (m.controls_page == 1) controls_bindings(s, rows);
        else if (m.controls_page == 2) controls_steering(s, rows);
        else controls_main(s, rows);
        break;
    case TAB_DIP_SW: dip_switches(s, rows); break;
    case TAB_DISPLAY: display(m, s, rows); break;
    case TAB_SOUND:
        if (m.sound_page == 1) sound_test(m, rows);
        else sound_main(s, rows);
        break;
    case TAB_MIXER:
        if (m.mixer_page == 0) mixer_strips(s, rows);
        else if (m.mixer_page == 1) mixer_chorus(s, rows);
        else if (m.mixer_page == 3) mixer_lanes(s, rows);
        else mixer_reverb(s, rows);
        break;
    default: system_page(m, s, rows); break;
    }
    return rows;
}

}  // namespace vornak

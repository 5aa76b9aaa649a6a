// Row lists of every menu page, rebuilt from the settings on every call.
#include <cinttypes>
#include <cstdio>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak {

namespace {

const char* const AXIS_NAMES[6] = {"LEFT X", "LEFT Y", "RIGHT X", "RIGHT Y", "LEFT TRIGGER", "RIGHT TRIGGER"};

// Game-controller button order of SDL2.
const char* const BUTTON_NAMES[21] = {
    "A", "B", "X", "Y", "BACK", "GUIDE", "START", "L3", "R3", "LB", "RB",
    "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT", "MISC1",
    "PADDLE 1", "PADDLE 2", "PADDLE 3", "PADDLE 4", "TOUCHPAD",
};

const char* const COIN_TEXTS[16] = {
    "FREE PLAY N/A", "1C/1C 2/3", "1C/1C 4/5", "1C/1C 5/6", "2C/1C 4/3", "2C/1C 3/2", "2C/3C", "4C/1C",
    "3C/1C", "2C/1C", "7C/1C", "6C/1C", "5C/1C", "1C/3C", "1C/2C", "1C/1C",
};
const char* const CABINET_TEXTS[4] = {"UNUSED", "MINI UPRIGHT", "UPRIGHT", "MOVING"};
const char* const CREDIT_TEXTS[4] = {"2/2", "1/1", "3/2", "2/1"};
const char* const DIFFICULTY_TEXTS[4] = {"HARDEST", "HARD", "EASY", "NORMAL"};
const char* const ASPECT_TEXTS[6] = {"4:3", "16:9", "21:9", "18:9", "19:9", "20:9"};
const char* const CORNER_TEXTS[4] = {"TOP LEFT", "TOP RIGHT", "BOTTOM LEFT", "BOTTOM RIGHT"};

const char* const MUSIC_TITLES[MUSIC_TRACK_COUNT] = {
    "ATTRACT THEME", "COURSE SELECT", "RACE THEME 1", "RACE THEME 2",
    "RACE THEME 3", "RACE THEME 4", "GOAL FANFARE", "NAME ENTRY",
};

// Index into a fixed table; a value outside it shows the table's first entry.
template <int N>
const char* pick(const char* const (&table)[N], int32_t v) {
    return (v >= 0 && v < N) ? table[v] : table[0];
}

std::string fmt(const char* format, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

std::string on_off(int32_t v) { return v ? "ON" : "OFF"; }
std::string percent(int32_t v) { return fmt("%d%%", v); }
std::string decimal(int32_t v) { return fmt("%d", v); }

MenuItem value_row(const char* label, int32_t id, std::string value, int32_t bar = -1) {
    return MenuItem{label, std::move(value), ITEM_VALUE, id, bar};
}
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
    rows.push_back(value_row("PEDAL DEADZONE", 1, percent(s.pedal_deadzone)));
    rows.push_back(action_row("GEAR", 104, button_binding_name(s.pad_gear)));
    rows.push_back(action_row("START", 105, button_binding_name(s.pad_start)));
    rows.push_back(action_row("COIN", 106, button_binding_name(s.pad_coin)));
    rows.push_back(action_row("RESET DEFAULTS", 110));
    rows.push_back(action_row("BACK", 111));
}

void controls_steering(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("STEER DEADZONE", 0, percent(s.steer_deadzone)));
    rows.push_back(value_row("DIGITAL STEER RATE", 2, decimal(s.steer_rate)));
    rows.push_back(value_row("ANALOG STEER RATE", 7, s.pad_steer_rate == 0 ? "DIRECT" : decimal(s.pad_steer_rate)));
    rows.push_back(value_row("CENTRE RATE", 3, decimal(s.centre_rate)));
    rows.push_back(value_row("STEER REBOUND", 4, decimal(s.steer_rebound)));
    rows.push_back(value_row("REBOUND SPEED", 8, decimal(s.steer_rebound_speed)));
}

void controls_main(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("PUSH START", 5, on_off(s.push_start)));
    rows.push_back(value_row("RACING WHEEL", 12, on_off(s.racing_wheel)));
    rows.push_back(value_row("AUTOMATIC GEARBOX", 13, on_off(s.auto_gear)));
    rows.push_back(action_row("CONTROLLER BINDINGS", 10));
    rows.push_back(action_row("STEERING SETUP", 11));
}

void dip_switches(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("COIN A", 0, pick(COIN_TEXTS, s.coin_a)));
    rows.push_back(value_row("COIN B", 1, pick(COIN_TEXTS, s.coin_b)));
    rows.push_back(value_row("CABINET", 2, pick(CABINET_TEXTS, s.cabinet)));
    rows.push_back(value_row("DEMO SOUNDS", 3, s.demo_sounds == 0 ? "ON" : "OFF"));
    rows.push_back(value_row("CREDITS START/CONT", 4, pick(CREDIT_TEXTS, s.credits)));
    rows.push_back(value_row("ALLOW CONTINUE", 5, s.allow_continue == 0 ? "NO" : "YES"));
    rows.push_back(value_row("DIFFICULTY", 6, pick(DIFFICULTY_TEXTS, s.difficulty)));
    rows.push_back(info_row({}));
    rows.push_back(info_row("COIN A/B = RATES  CREDITS = START"));
    rows.push_back(info_row("FREE PLAY IS NOT USED BY THIS REV"));
    rows.push_back(info_row("DIPS APPLY ON GAME RESET"));
}

void display(const MenuState& m, const Settings& s, std::vector<MenuItem>& rows) {
    const char* rate = s.frame_rate == 60 ? "60 FPS" : s.frame_rate == 144 ? "144 FPS INTERP" : "120 FPS INTERP";
    rows.push_back(value_row("ASPECT RATIO", 0, pick(ASPECT_TEXTS, s.aspect)));
    rows.push_back(value_row("SCALE", 1, fmt("%dx", s.scale)));
    rows.push_back(value_row("FRAME RATE", 2, rate));
    rows.push_back(value_row("SHOW FPS", 3, on_off(s.show_fps)));
    rows.push_back(value_row("GEAR INDICATOR", 4, on_off(s.show_gear)));
    rows.push_back(value_row("GEAR CORNER", 5, pick(CORNER_TEXTS, s.gear_corner)));
    rows.push_back(value_row("FULLSCREEN", 6, on_off(s.fullscreen)));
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
        rows.push_back(action_row(MUSIC_TITLES[i], code, fmt("%02XH", code)));
    }
    rows.push_back(action_row("STOP MUSIC", 256));
    if (m.mixer_build == 0) rows.push_back(action_row("BACK", 257));
}

void sound_main(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("MUSIC VOLUME", 0, percent(s.music_volume), s.music_volume));
    rows.push_back(value_row("SFX VOLUME", 1, percent(s.sfx_volume), s.sfx_volume));
    rows.push_back(value_row("ENGINE VOLUME", 2, percent(s.engine_volume), s.engine_volume));
    rows.push_back(value_row("MASTER VOLUME", 3, percent(s.volume), s.volume));
    rows.push_back(value_row("MUTE", 4, on_off(s.muted)));
    rows.push_back(value_row("AUDIO MIX", 5, s.audio_preset == 0 ? "STOCK" : "TALLEN'S MIX"));
    rows.push_back(value_row("RESTORE VENNA / MIRET VOICES", 7, on_off(s.restore_female_voices)));
    rows.push_back(value_row("ADDITIONAL RESTORED VOICES", 8, on_off(s.restore_additional_voices)));
    rows.push_back(action_row("SOUND TEST", 6));
}

void mixer_strips(const Settings& s, std::vector<MenuItem>& rows) {
    const bool mixed = s.audio_preset != 0;
    for (int i = 0; i < MENU_STRIPS; ++i) {
        const bool ym = i < MENU_OPM_CHANNELS;
        const int32_t level = mixed ? (ym ? s.ym[i] : s.pcm[i - 8]) : 100;
        const int32_t send = mixed ? (ym ? s.ym_send[i] : s.pcm_send[i - 8]) : 0;
        const std::string label = ym ? fmt("YM%d", i + 1) : pcm_channel_name(i - 8);
        rows.push_back(MenuItem{label, fmt("%d/%d", level, send), ITEM_VALUE, i, level});
    }
    rows.push_back(action_row("CHORUS", 31));
    rows.push_back(action_row("REVERB", 34));
    rows.push_back(action_row("A/B", 33, s.ab_original ? "ORIG" : "MIX"));
    rows.push_back(action_row("RESET", 30));
    rows.push_back(action_row("SFX", 35));
}

void mixer_chorus(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("CHORUS", 24, on_off(s.chorus)));
    rows.push_back(value_row("RATE", 25, format_tenths_hz(s.chorus_rate)));
    rows.push_back(value_row("DEPTH", 26, percent(s.chorus_depth)));
    rows.push_back(value_row("DELAY", 27, fmt("%d MS", s.chorus_delay)));
    rows.push_back(value_row("FEEDBACK", 28, percent(s.chorus_feedback)));
    rows.push_back(value_row("RETURN", 29, percent(s.chorus_mix)));
    rows.push_back(action_row("BACK", 32));
}

void mixer_lanes(const Settings& s, std::vector<MenuItem>& rows) {
    for (int lane = 0; lane < MENU_SFX_LANES; ++lane) {
        const int32_t level = s.audio_preset != 0 ? s.sfxlane[lane] : 100;
        rows.push_back(MenuItem{sfx_lane_name(lane), decimal(level), ITEM_VALUE, 300 + lane, level});
    }
    rows.push_back(action_row("BACK", 36));
}

void mixer_reverb(const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(value_row("REVERB", 40, on_off(s.reverb)));
    rows.push_back(value_row("DECAY", 41, percent(s.reverb_decay)));
    rows.push_back(value_row("DAMPING", 42, percent(s.reverb_damping)));
    rows.push_back(value_row("PREDELAY", 43, fmt("%d MS", s.reverb_predelay)));
    rows.push_back(value_row("RETURN", 44, percent(s.reverb_mix)));
    rows.push_back(action_row("BACK", 32));
}

void system_page(const MenuState& m, const Settings& s, std::vector<MenuItem>& rows) {
    rows.push_back(action_row("RESET GAME", 0));
    rows.push_back(action_row("CLOSE MENU", 1));
    rows.push_back(action_row("QUIT", 2));
    rows.push_back(value_row("RUN IN BACKGROUND", 3, on_off(s.run_in_menu)));
    rows.push_back(value_row("AUTOPLAY DEMO", 4, on_off(s.autoplay)));
    rows.push_back(value_row("SPECIAL TOUR MODE", 5, on_off(s.special_tour)));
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

std::string axis_binding_name(int32_t axis, int32_t inverted) {
    if (axis < 0 || axis > 5) return "UNBOUND";
    std::string name = AXIS_NAMES[axis];
    if (inverted != 0) name += "-";
    return name;
}

std::string button_binding_name(int32_t button) {
    return (button >= 0 && button <= 20) ? BUTTON_NAMES[button] : "UNBOUND";
}

std::string sfx_lane_name(int32_t lane) {
    if (lane == 16) return "ANNOUNCER";
    if (lane == 17) return "PASSING";
    return fmt("SFX%d", lane + 1);
}

std::string pcm_channel_name(int32_t channel) { return fmt("PCM%d", channel + 1); }

std::string format_tenths_hz(int32_t v) { return fmt("%d.%d HZ", v / 10, v % 10); }

std::string format_int(const char* format, uint32_t v) { return fmt(format, v); }

const char* music_track_title(int32_t index) {
    return (index >= 0 && index < MUSIC_TRACK_COUNT) ? MUSIC_TITLES[index] : "";
}

int32_t menu_rounded_fps(double fps) {
    if (!(fps > 0.0)) return 0;
    if (fps >= 999999.0) return 999999;
    return static_cast<int32_t>(fps + 0.5);
}

uint8_t settings_swa(const Settings& s) {
    return static_cast<uint8_t>((s.coin_a & 15) | ((s.coin_b & 15) << 4));
}

uint8_t settings_swb(const Settings& s) {
    return static_cast<uint8_t>((s.cabinet & 3) | ((s.demo_sounds & 1) << 2) | ((s.credits & 3) << 3) |
                                ((s.allow_continue & 1) << 5) | ((s.difficulty & 3) << 6));
}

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

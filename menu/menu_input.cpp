// Menu actions: selection, value steps, page changes, binding capture and command words.
#include <algorithm>
#include <cmath>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak {

namespace {

int32_t wrap(int32_t v, int32_t n) { return ((v % n) + n) % n; }

// A tab outside the six shows the SYSTEM page and steps from there.
int32_t shown_tab(int32_t tab) { return (tab >= 0 && tab < MENU_TAB_COUNT) ? tab : TAB_SYSTEM; }

const MenuItem* selected_item(const MenuState& m, const std::vector<MenuItem>& rows) {
    if (m.row < 0 || m.row >= static_cast<int32_t>(rows.size())) return nullptr;
    return &rows[static_cast<size_t>(m.row)];
}

template <typename T>
void step(T& field, int32_t delta, int32_t lo, int32_t hi) {
    field = static_cast<T>(std::clamp(static_cast<int32_t>(field) + delta, lo, hi));
}

template <typename T>
void set_switch(T& field, int32_t delta) { field = static_cast<T>(delta > 0 ? 1 : 0); }

template <typename T>
void flip(T& field) { field = static_cast<T>(field ? 0 : 1); }

template <typename T>
void wrap_mask(T& field, int32_t delta, int32_t mask) {
    field = static_cast<T>((static_cast<int32_t>(field) + delta) & mask);
}

// The aspect choices in the order the menu walks them: 4:3, 16:9, 18:9, 19:9, 20:9, 21:9.
constexpr int32_t ASPECT_RING[6] = {0, 1, 3, 4, 5, 2};
constexpr int32_t RATE_RING[3] = {60, 120, 144};

void step_aspect(int32_t& aspect, int32_t delta) {
    const int32_t v = (aspect >= 1 && aspect <= 5) ? aspect : 0;
    const int32_t at = static_cast<int32_t>(std::find(ASPECT_RING, ASPECT_RING + 6, v) - ASPECT_RING);
    aspect = ASPECT_RING[wrap(at + (delta > 0 ? 1 : -1), 6)];
}

void step_frame_rate(int32_t& rate, int32_t delta) {
    const int32_t at = rate == 60 ? 0 : rate == 144 ? 2 : 1;
    rate = RATE_RING[wrap(at + (delta > 0 ? 1 : -1), 3)];
}

void adjust_controls(Settings& s, int32_t id, int32_t d) {
    switch (id) {
    case 0: step(s.steer_deadzone, d, 0, 40); break;
    case 1: step(s.pedal_deadzone, d, 0, 20); break;
    case 2: step(s.steer_rate, d, 1, 24); break;
    case 3: step(s.centre_rate, d, 0, 10); break;
    case 4: step(s.steer_rebound, d, 0, 32); break;
    case 5: set_switch(s.push_start, d); break;
    case 7: step(s.pad_steer_rate, d, 0, 24); break;
    case 8: step(s.steer_rebound_speed, d, 1, 10); break;
    case 12: set_switch(s.racing_wheel, d); break;
    case 13: set_switch(s.auto_gear, d); break;
    default: break;
    }
}

void adjust_dip(Settings& s, int32_t id, int32_t d) {
    switch (id) {
    case 0: wrap_mask(s.coin_a, d, 15); break;
    case 1: wrap_mask(s.coin_b, d, 15); break;
    case 2: wrap_mask(s.cabinet, d, 3); break;
    case 3: wrap_mask(s.demo_sounds, d, 1); break;
    case 4: wrap_mask(s.credits, d, 3); break;
    case 5: wrap_mask(s.allow_continue, d, 1); break;
    case 6: wrap_mask(s.difficulty, d, 3); break;
    default: break;
    }
}

void adjust_display(Settings& s, int32_t id, int32_t d) {
    switch (id) {
    case 0: step_aspect(s.aspect, d); break;
    case 1: s.scale = wrap(s.scale - 1 + d, 5) + 1; break;
    case 2: step_frame_rate(s.frame_rate, d); break;
    case 3: set_switch(s.show_fps, d); break;
    case 4: set_switch(s.show_gear, d); break;
    case 5: wrap_mask(s.gear_corner, d, 3); break;
    case 6: set_switch(s.fullscreen, d); break;
    default: break;
    }
}

void adjust_sound(Settings& s, int32_t id, int32_t d) {
    switch (id) {
    case 0: step(s.music_volume, 5 * d, 0, 200); break;
    case 1: step(s.sfx_volume, 5 * d, 0, 200); break;
    case 2: step(s.engine_volume, 5 * d, 0, 200); break;
    case 3: step(s.volume, 5 * d, 0, 200); break;
    case 4: set_switch(s.muted, d); break;
    case 5:
        set_switch(s.audio_preset, d);
        s.ab_original = 0;
        break;
    case 7: set_switch(s.restore_female_voices, d); break;
    case 8: set_switch(s.restore_additional_voices, d); break;
    default: break;
    }
}

void adjust_mixer(Settings& s, int32_t id, int32_t d) {
    if (s.audio_preset == 0) return;  // the stock mix has no levels to edit
    if (id >= 0 && id <= 7) return step(s.ym[id], 5 * d, 0, 400);
    if (id >= 8 && id <= 23) return step(s.pcm[id - 8], 5 * d, 0, 400);
    if (id >= 300 && id <= 317) return step(s.sfxlane[id - 300], 5 * d, 0, 400);
    switch (id) {
    case 24: set_switch(s.chorus, d); break;
    case 25: step(s.chorus_rate, d, 1, 50); break;
    case 26: step(s.chorus_depth, 5 * d, 0, 100); break;
    case 27: step(s.chorus_delay, d, 5, 30); break;
    case 28: step(s.chorus_feedback, 5 * d, 0, 90); break;
    case 29: step(s.chorus_mix, 5 * d, 0, 100); break;
    case 40: set_switch(s.reverb, d); break;
    case 41: step(s.reverb_decay, 5 * d, 0, 100); break;
    case 42: step(s.reverb_damping, 5 * d, 0, 100); break;
    case 43: step(s.reverb_predelay, d, 0, 50); break;
    case 44: step(s.reverb_mix, 5 * d, 0, 100); break;
    default: break;
    }
}

void adjust_system(Settings& s, int32_t id, int32_t d) {
    switch (id) {
    case 3: set_switch(s.run_in_menu, d); break;
    case 4: set_switch(s.autoplay, d); break;
    case 5: set_switch(s.special_tour, d); break;
    default: break;
    }
}

// The effect send that plus and minus change on a channel strip.
int32_t& strip_send(Settings& s, int32_t strip, int32_t target) {
    if (strip < MENU_OPM_CHANNELS) return target == 1 ? s.ym_rev_send[strip] : s.ym_send[strip];
    return target == 1 ? s.pcm_rev_send[strip - 8] : s.pcm_send[strip - 8];
}

void open_page(MenuState& m, int32_t& page, int32_t value) {
    page = value;
    m.row = 0;
}

MenuCommand handle_ok(MenuState& m, const std::vector<MenuItem>& rows) {
    const MenuItem* item = selected_item(m, rows);
    if (menu_on_sound_test(m)) {
        if (item == nullptr) return COMMAND_NONE;
        if (item->id >= MUSIC_FIRST_CODE && item->id < MUSIC_FIRST_CODE + MUSIC_TRACK_COUNT)
            return menu_command_sound(item->id);
        if (item->id == 256) return menu_command_sound(MUSIC_STOP_CODE);
        if (item->id == 257) open_page(m, m.sound_page, 0);
        return COMMAND_NONE;
    }
    Settings& s = *m.settings;
    if (item != nullptr && item->kind == ITEM_ACTION) {
        const bool controls = m.tab == TAB_CONTROLS;
        const bool bindings = controls && m.controls_page == 1;
        const int32_t id = item->id;
        switch (id) {
        case 0: return menu_command_flag(COMMAND_RESET_GAME);
        case 1: return menu_command_flag(COMMAND_CLOSE_MENU);
        case 2: return menu_command_flag(COMMAND_QUIT);
        case 10: if (controls) open_page(m, m.controls_page, 1); break;
        case 11: if (controls) open_page(m, m.controls_page, 2); break;
        case 110: if (bindings) reset_bindings(s); break;
        case 111: if (bindings) open_page(m, m.controls_page, 0); break;
        case 6: if (m.tab == TAB_SOUND) open_page(m, m.sound_page, 1); break;
        case 30: reset_audio_mix(s, s.audio_preset == 0); break;
        case 31: open_page(m, m.mixer_page, 1); break;
        case 32: open_page(m, m.mixer_page, 0); break;
        case 33: if (m.mixer_build != 0 || s.audio_preset != 0) s.ab_original ^= 1; break;
        case 34: open_page(m, m.mixer_page, 2); break;
        case 35: open_page(m, m.mixer_page, 3); break;
        case 36: open_page(m, m.mixer_page, 0); break;
        default:
            if (bindings && ((id >= 100 && id <= 106) || (id >= 120 && id <= 122))) m.capture = id;
            break;
        }
        return COMMAND_NONE;
    }
    if (!menu_on_strip_page(m)) menu_activate(m);
    return COMMAND_NONE;
}

void change_tab(MenuState& m, int32_t delta) {
    const int32_t tab = shown_tab(m.tab);
    if (m.mixer_build != 0) m.tab = tab == TAB_SOUND ? TAB_MIXER : TAB_SOUND;
    else m.tab = wrap(tab + delta, MENU_TAB_COUNT);
    m.row = 0;
    m.mixer_page = 0;
    m.mixer_locked = 1;
    m.controls_page = 0;
    m.sound_page = (m.mixer_build != 0 && m.tab == TAB_SOUND) ? 1 : 0;
}

MenuCommand handle_back(MenuState& m) {
    if (m.mixer_build != 0 && m.tab == TAB_SOUND) {
        m.tab = TAB_MIXER;
        m.row = 0;
        m.sound_page = 0;
        m.mixer_page = 0;
    } else if (m.tab == TAB_SOUND && m.sound_page == 1) {
        open_page(m, m.sound_page, 0);
    } else if (m.tab == TAB_CONTROLS && m.controls_page != 0) {
        open_page(m, m.controls_page, 0);
    } else if (m.tab == TAB_MIXER && m.mixer_page != 0) {
        open_page(m, m.mixer_page, 0);
    } else {
        return menu_command_flag(COMMAND_CLOSE_MENU);
    }
    return COMMAND_NONE;
}

MenuCommand dispatch(MenuState& m, int32_t action, const std::vector<MenuItem>& rows) {
    Settings& s = *m.settings;
    const int32_t count = static_cast<int32_t>(rows.size());
    const bool strips = menu_on_strip_page(m);
    const bool lanes = menu_on_lane_page(m);
    const bool faders = strips || lanes;
    // A row that holds a channel strip (the first 24 rows of the strip page).
    const bool on_strip = strips && m.row >= 0 && m.row < MENU_STRIPS;
    switch (action) {
    case ACTION_UP: faders ? menu_adjust(m, +1) : menu_move_selection(m, -1); break;
    case ACTION_DOWN: faders ? menu_adjust(m, -1) : menu_move_selection(m, +1); break;
    case ACTION_LEFT:
        if (!faders) menu_adjust(m, -1);
        else if (count > 0) m.row = wrap(m.row + count - 1, count);
        break;
    case ACTION_RIGHT:
        if (!faders) menu_adjust(m, +1);
        else if (count > 0) m.row = wrap(m.row + 1, count);
        break;
    case ACTION_PLUS:
    case ACTION_MINUS: {
        const int32_t d = action == ACTION_PLUS ? +1 : -1;
        if (on_strip) {
            int32_t& send = strip_send(s, m.row, m.send_target);
            send = std::clamp(send + 5 * d, 0, 100);
        } else {
            menu_adjust(m, d);
        }
        break;
    }
    case ACTION_OK: return handle_ok(m, rows);
    case ACTION_PREV_TAB: change_tab(m, -1); break;
    case ACTION_NEXT_TAB: change_tab(m, +1); break;
    case ACTION_BACK: return handle_back(m);
    case ACTION_SOLO:
        if (s.audio_preset == 0 || m.row < 0) break;
        if (strips && m.row < MENU_STRIPS) s.solo_mask ^= 1u << m.row;
        else if (lanes && m.row < 8) s.solo_mask ^= 1u << (24 + m.row);
        break;
    case ACTION_SWAP_SEND:
        if (strips && s.audio_preset != 0) m.send_target = 1 - m.send_target;
        break;
    default: break;
    }
    return COMMAND_NONE;
}

void close_menu_state(MenuState& m) {
    m.open = 0;
    m.mixer_locked = 1;
    m.mixer_page = 0;
    m.sound_page = 0;
    m.controls_page = 0;
}

}  // namespace

MenuCommand menu_handle_action(MenuState& m, int32_t action) {
    if (m.settings == nullptr) return COMMAND_NONE;
    if (m.capture >= 0) {
        if (action == ACTION_BACK) m.capture = -1;
        return COMMAND_NONE;
    }
    if (m.tab == TAB_MIXER && m.mixer_locked != 0 && action != ACTION_PREV_TAB && action != ACTION_NEXT_TAB &&
        action != ACTION_BACK) {
        if (action == ACTION_OK) m.mixer_locked = 0;
        return COMMAND_NONE;
    }
    const MenuCommand result = dispatch(m, action, build_menu_items(m));

    const std::vector<MenuItem> rows = build_menu_items(m);
    if (!rows.empty()) {
        m.row = std::clamp(m.row, 0, static_cast<int32_t>(rows.size()) - 1);
        if (rows[static_cast<size_t>(m.row)].kind == ITEM_INFO) menu_move_selection(m, +1);
    }
    if (result & COMMAND_CLOSE_MENU) close_menu_state(m);
    return result;
}

void menu_adjust(MenuState& m, int32_t delta) {
    if (m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const MenuItem* item = selected_item(m, rows);
    if (item == nullptr || item->kind != ITEM_VALUE) return;
    Settings& s = *m.settings;
    switch (shown_tab(m.tab)) {
    case TAB_CONTROLS: adjust_controls(s, item->id, delta); break;
    case TAB_DIP_SW: adjust_dip(s, item->id, delta); break;
    case TAB_DISPLAY: adjust_display(s, item->id, delta); break;
    case TAB_SOUND: adjust_sound(s, item->id, delta); break;
    case TAB_MIXER: adjust_mixer(s, item->id, delta); break;
    default: adjust_system(s, item->id, delta); break;
    }
    clamp_settings(s);
}

void menu_activate(MenuState& m) {
    if (m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const MenuItem* item = selected_item(m, rows);
    if (item == nullptr || item->kind != ITEM_VALUE) return;
    Settings& s = *m.settings;
    const int32_t id = item->id;
    switch (shown_tab(m.tab)) {
    case TAB_CONTROLS:
        if (id == 5) return flip(s.push_start);
        if (id == 12) return flip(s.racing_wheel);
        if (id == 13) return flip(s.auto_gear);
        break;
    case TAB_DISPLAY:
        if (id == 3) return flip(s.show_fps);
        if (id == 4) return flip(s.show_gear);
        if (id == 6) return flip(s.fullscreen);
        break;
    case TAB_SOUND:
        if (id == 4) return flip(s.muted);
        if (id == 7) return flip(s.restore_female_voices);
        if (id == 8) return flip(s.restore_additional_voices);
        if (id == 5) {
            s.audio_preset = s.audio_preset == 0 ? 1 : 0;
            s.ab_original = 0;
            return;
        }
        break;
    case TAB_MIXER:
        if (id == 24) return flip(s.chorus);
        if (id == 40) return flip(s.reverb);
        break;
    case TAB_SYSTEM:
        if (id == 3) return flip(s.run_in_menu);
        if (id == 4) return flip(s.autoplay);
        if (id == 5) return flip(s.special_tour);
        break;
    default: break;
    }
    menu_adjust(m, +1);
}

void menu_move_selection(MenuState& m, int32_t delta) {
    if (m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const int32_t count = static_cast<int32_t>(rows.size());
    if (count == 0) return;
    int32_t i = std::clamp(m.row, 0, count - 1);
    for (int32_t n = 0; n < count; ++n) {
        i = wrap(i + delta, count);
        if (rows[static_cast<size_t>(i)].kind != ITEM_INFO) {
            m.row = i;
            return;
        }
    }
}

void menu_bind_button(MenuState& m, int32_t button) {
    if (m.capture < 100 || m.capture > 106 || m.settings == nullptr) return;
    Settings& s = *m.settings;
    if (button >= 0 && button <= 20) {
        int32_t* const targets[7] = {&s.pad_steer_left, &s.pad_steer_right, &s.pad_gas, &s.pad_brake,
                                     &s.pad_gear, &s.pad_start, &s.pad_coin};
        *targets[m.capture - 100] = button;
    }
    m.capture = -1;
}

void menu_bind_axis(MenuState& m, int32_t axis, int32_t value) {
    if (m.capture < 120 || m.capture > 122 || m.settings == nullptr) return;
    Settings& s = *m.settings;
    if (axis >= 0 && axis <= 5) {
        const uint8_t inverted = value < 0 ? 1 : 0;
        if (m.capture == 120) {
            s.pad_steer_axis = axis;
        } else if (m.capture == 121) {
            s.pad_gas_axis = axis;
            s.pad_gas_axis_invert = inverted;
        } else {
            s.pad_brake_axis = axis;
            s.pad_brake_axis_invert = inverted;
        }
    }
    m.capture = -1;
}

namespace {
float unit_level(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void menu_set_channel_levels(MenuState& m, const float* opm_levels, const float* pcm_levels) {
    if (opm_levels != nullptr)
        for (int i = 0; i < MENU_OPM_CHANNELS; ++i) m.channel_levels[i] = unit_level(opm_levels[i]);
    if (pcm_levels != nullptr)
        for (int i = 0; i < MENU_PCM_CHANNELS; ++i) m.channel_levels[8 + i] = unit_level(pcm_levels[i]);
}

void menu_set_lane_levels(MenuState& m, const float* lane_levels) {
    if (lane_levels == nullptr) return;
    for (int i = 0; i < MENU_SFX_LANES; ++i) m.lane_levels[i] = unit_level(lane_levels[i]);
}

int32_t meter_rows(float level, int32_t rows) {
    const float v = unit_level(level);
    return std::clamp(static_cast<int32_t>(v * static_cast<float>(rows)), 0, rows);
}

}  // namespace vornak

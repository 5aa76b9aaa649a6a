// Menu actions: selection, value steps, page changes, binding capture and command words.
#include <algorithm>
#include <cmath>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak {

namespace {

// A tab outside the six shows the SYSTEM page and steps from there.
int32_t shown_tab(int32_t tab) { return (tab >= 0 && tab < MENU_TAB_COUNT) ? tab : TAB_SYSTEM; }

// The pointer points into rows, so it is valid only while the caller keeps that list alive and
// unchanged. A row outside the list gives null.
const MenuItem* selected_item(const MenuState& m, const std::vector<MenuItem>& rows) {
    if (m.row < 0 || m.row >= static_cast<int32_t>(rows.size())) return nullptr;
    return &rows[static_cast<size_t>(m.row)];
}

// One press on a fader or send: five units, kept in the range of its indexed settings key.
void step_level(int32_t& level, const char* key, int32_t d) {
    const SettingRange range = setting_elements_range(key);
    level = std::clamp(level + 5 * d, range.lo, range.hi);
}

// The mixer's strip and lane faders (ids 0-23 and 300-317); the chorus and reverb rows are
// value rows. The stock mix has no levels to edit.
void adjust_fader(Settings& s, int32_t id, int32_t d) {
    if (id >= 0 && id < MENU_OPM_CHANNELS) step_level(s.ym[static_cast<size_t>(id)], "ym", d);
    else if (id >= MENU_OPM_CHANNELS && id < MENU_STRIPS) step_level(s.pcm[static_cast<size_t>(id - 8)], "pcm", d);
    else if (id >= 300 && id < 300 + MENU_SFX_LANES) step_level(s.sfxlane[static_cast<size_t>(id - 300)], "sfxlane", d);
}

// The effect send that plus and minus change on a channel strip, with its settings key.
struct StripSend {
    int32_t& level;   // the send of this strip
    const char* key;  // its indexed settings key, for the range
};
StripSend strip_send(Settings& s, int32_t strip, int32_t target) {
    const bool reverb = target == 1;
    if (strip < MENU_OPM_CHANNELS) {
        int32_t& level = (reverb ? s.ym_rev_send : s.ym_send)[static_cast<size_t>(strip)];
        return {level, reverb ? "ym_rev_send" : "ym_send"};
    }
    int32_t& level = (reverb ? s.pcm_rev_send : s.pcm_send)[static_cast<size_t>(strip - 8)];
    return {level, reverb ? "pcm_rev_send" : "pcm_send"};
}

// page is one of the page fields of m itself. The row is reset because an index from the old page
// has no meaning in the new list.
void open_page(MenuState& m, int32_t& page, int32_t value) {
    page = value;
    m.row = 0;
}

// The sound test comes first because its row ids are sound codes and must not reach the switch
// below. Action rows run through that switch, and other rows go to menu_activate, except on the
// strip page, where OK leaves the fader alone.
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
        // The second argument is true while the stock mix is selected, so the reset depends on
        // which mix is active.
        case 30: reset_audio_mix(s, s.audio_preset == 0); break;
        case 31: open_page(m, m.mixer_page, 1); break;
        // The BACK rows of both the chorus and the reverb page carry this id.
        case 32: open_page(m, m.mixer_page, 0); break;
        case 33: if (m.mixer_build != 0 || s.audio_preset != 0) s.ab_original ^= 1; break;
        case 34: open_page(m, m.mixer_page, 2); break;
        // The XOR switches between 0 and 1. With the stock mix selected, the comparison is
        // available only in the mixer build.
        case 35: open_page(m, m.mixer_page, 3); break;
        case 36: open_page(m, m.mixer_page, 0); break;
        default:
            // From here on menu_handle_action swallows the other actions until a bind call or BACK
            // clears capture. Ids 100 to 106 wait for a button, 120 to 122 for an axis.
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
    else m.tab = menu_wrap(tab + delta, MENU_TAB_COUNT);
    m.row = 0;
    m.mixer_page = 0;
    m.mixer_locked = 1;
    m.controls_page = 0;
    m.sound_page = (m.mixer_build != 0 && m.tab == TAB_SOUND) ? 1 : 0;
}

// Goes up one level, and closes the menu when there is none left. The mixer build has to be tested
// first: its sound tab has sound_page 1, and the second branch would open the volume page there.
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
        else if (count > 0) m.row = menu_wrap(m.row + count - 1, count);
        break;
    case ACTION_RIGHT:
        if (!faders) menu_adjust(m, +1);
        else if (count > 0) m.row = menu_wrap(m.row + 1, count);
        break;
    case ACTION_PLUS:
    case ACTION_MINUS: {
        const int32_t d = action == ACTION_PLUS ? +1 : -1;
        if (on_strip) {
            const StripSend send = strip_send(s, m.row, m.send_target);
            step_level(send.level, send.key, d);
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

// The tab and row are kept, so the menu can reopen on the same tab, but on its first page and with
// the mixer locked.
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
    // A pending binding holds back all actions, so navigation cannot move the selection meanwhile.
    // BACK cancels it and keeps the old binding.
    if (m.capture >= 0) {
        if (action == ACTION_BACK) m.capture = -1;
        return COMMAND_NONE;
    }
    // While locked, the mixer lets only tab changes and BACK through. The OK that unlocks it is
    // used up here and does not also activate the selected row.
    if (m.tab == TAB_MIXER && m.mixer_locked != 0 && action != ACTION_PREV_TAB && action != ACTION_NEXT_TAB &&
        action != ACTION_BACK) {
        if (action == ACTION_OK) m.mixer_locked = 0;
        return COMMAND_NONE;
    }
    const MenuCommand result = dispatch(m, action, build_menu_items(m));

    // The action may have changed the tab, the page or a setting, so the list is built again
    // before the row is checked. On the 11 rows of the DIP page, a row of 20 is clamped to 10,
    // which is an info line, and then moves on to row 0.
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
    const int32_t tab = shown_tab(m.tab);
    if (tab != TAB_MIXER || s.audio_preset != 0) {
        if (!menu_step_value(s, tab, item->id, delta) && tab == TAB_MIXER) adjust_fader(s, item->id, delta);
    }
    clamp_settings(s);
}

void menu_activate(MenuState& m) {
    if (m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const MenuItem* item = selected_item(m, rows);
    if (item == nullptr || item->kind != ITEM_VALUE) return;
    if (menu_flip_value(*m.settings, shown_tab(m.tab), item->id)) return;
    menu_adjust(m, +1);
}

void menu_move_selection(MenuState& m, int32_t delta) {
    if (m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    const int32_t count = static_cast<int32_t>(rows.size());
    if (count == 0) return;
    int32_t i = std::clamp(m.row, 0, count - 1);
    for (int32_t n = 0; n < count; ++n) {
        i = menu_wrap(i + delta, count);
        if (rows[static_cast<size_t>(i)].kind != ITEM_INFO) {
            m.row = i;
            return;
        }
    }
}

void menu_bind_button(MenuState& m, int32_t button) {
    if (m.capture < 100 || m.capture > 106 || m.settings == nullptr) return;
    Settings& s = *m.settings;
    // A button outside the range changes no binding but still ends the capture. The table order
    // must follow the row ids: capture 104 selects targets[4], the gear button.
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
        // Only the sign of value is used, so the caller decides how far an axis must move to
        // count. The steering axis stores no direction.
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
// NaN is caught first because std::clamp would hand it back, and the cast to an integer in
// meter_rows would then be undefined.
float unit_level(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// Either pointer may be null, which keeps the old levels of that group. The PCM levels start at
// index 8, in line with the strip numbering.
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

// The product is cut off, not rounded: level 0.99 with 10 rows gives 9, so only a full level fills
// the meter. rows must not be negative, since std::clamp needs ordered limits.
int32_t meter_rows(float level, int32_t rows) {
    const float v = unit_level(level);
    return std::clamp(static_cast<int32_t>(v * static_cast<float>(rows)), 0, rows);
}

}  // namespace vornak

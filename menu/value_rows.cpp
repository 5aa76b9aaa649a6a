// The menu's value rows in one table: the tab and id a row has, its label, the setting it
// shows, how a step changes it and how its value reads. Ranges come from the settings clamp.
#include <algorithm>
#include <span>

#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak {

namespace {

// What left, right and OK do to a row's setting.
enum class RowStep : uint8_t {
    range,            // add `stride` per press, kept inside the setting's range
    on_off,           // right sets 1, left sets 0, OK flips
    mix_preset,       // as on_off; the mixer's A/B switch returns to the mix
    wrap_bits,        // add 1 per press, keeping the bits of the range's mask (dip choices)
    wrap_range,       // add 1 per press, wrapping round inside the range
    aspect_ring,      // walk the aspect choices in the order ASPECT_RING gives
    frame_rate_ring,  // walk 60, 120, 144 FPS
};

// How a row's value reads.
enum class RowText : uint8_t {
    on_off,            // "ON" / "OFF"
    percent,           // "40%"
    number,            // "8"
    direct_or_number,  // "DIRECT" at 0, else the number
    millis,            // "12 MS"
    tenths_hz,         // "1.5 HZ"
    times,             // "3x"
    frame_rate,        // "60 FPS", "120 FPS INTERP", "144 FPS INTERP"
    pick,              // choices[value]; a value outside them reads as the first
    zero_or_other,     // choices[0] at 0, else choices[1]
};

struct ValueRow {
    MenuValueRow name;                    // the row's name, which is its place in VALUE_ROWS
    int32_t tab;                          // MenuTab whose pages show the row
    int32_t id;                           // MenuItem::id, unique within the tab
    const char* label;                    // the row's text
    uint8_t Settings::*byte;              // the setting, when it is a byte field
    int32_t Settings::*word;              // the setting, when it is a word field
    RowStep step;                         // what left, right and OK do
    int32_t stride;                       // RowStep::range: amount per press
    RowText text;                         // how the value reads
    std::span<const char* const> choices; // RowText::pick and zero_or_other: the texts
    bool bar;                             // the row draws its value as a level bar
};

constexpr const char* COIN_TEXTS[16] = {
    "FREE PLAY N/A", "1C/1C 2/3", "1C/1C 4/5", "1C/1C 5/6", "2C/1C 4/3", "2C/1C 3/2", "2C/3C", "4C/1C",
    "3C/1C", "2C/1C", "7C/1C", "6C/1C", "5C/1C", "1C/3C", "1C/2C", "1C/1C",
};
constexpr const char* CABINET_TEXTS[4] = {"UNUSED", "MINI UPRIGHT", "UPRIGHT", "MOVING"};
constexpr const char* CREDIT_TEXTS[4] = {"2/2", "1/1", "3/2", "2/1"};
constexpr const char* DIFFICULTY_TEXTS[4] = {"HARDEST", "HARD", "EASY", "NORMAL"};
constexpr const char* ASPECT_TEXTS[6] = {"4:3", "16:9", "21:9", "18:9", "19:9", "20:9"};
constexpr const char* CORNER_TEXTS[4] = {"TOP LEFT", "TOP RIGHT", "BOTTOM LEFT", "BOTTOM RIGHT"};
constexpr const char* DEMO_SOUND_TEXTS[2] = {"ON", "OFF"};  // the switch is "demo sounds off"
constexpr const char* CONTINUE_TEXTS[2] = {"NO", "YES"};
constexpr const char* MIX_TEXTS[2] = {"STOCK", "TALLEN'S MIX"};

// The aspect choices in the order the menu walks them: 4:3, 16:9, 18:9, 19:9, 20:9, 21:9.
constexpr int32_t ASPECT_RING[6] = {0, 1, 3, 4, 5, 2};
constexpr int32_t RATE_RING[3] = {60, 120, 144};

constexpr ValueRow byte_row(MenuValueRow name, int32_t tab, int32_t id, const char* label,
                            uint8_t Settings::*field, RowStep step, RowText text,
                            std::span<const char* const> choices = {}) {
    return {name, tab, id, label, field, nullptr, step, 0, text, choices, false};
}

constexpr ValueRow word_row(MenuValueRow name, int32_t tab, int32_t id, const char* label,
                            int32_t Settings::*field, RowStep step, int32_t stride, RowText text,
                            std::span<const char* const> choices = {}, bool bar = false) {
    return {name, tab, id, label, nullptr, field, step, stride, text, choices, bar};
}

constexpr ValueRow switch_row(MenuValueRow name, int32_t tab, int32_t id, const char* label,
                              uint8_t Settings::*field) {
    return byte_row(name, tab, id, label, field, RowStep::on_off, RowText::on_off);
}

constexpr ValueRow volume_row(MenuValueRow name, int32_t id, const char* label, int32_t Settings::*field) {
    return word_row(name, TAB_SOUND, id, label, field, RowStep::range, 5, RowText::percent, {}, true);
}

using S = Settings;
using Step = RowStep;
using Text = RowText;

constexpr ValueRow VALUE_ROWS[] = {
    // Controls: the main page, the bindings page's dead zone and the steering page.
    switch_row(ROW_PUSH_START, TAB_CONTROLS, 5, "PUSH START", &S::push_start),
    switch_row(ROW_RACING_WHEEL, TAB_CONTROLS, 12, "RACING WHEEL", &S::racing_wheel),
    switch_row(ROW_AUTOMATIC_GEARBOX, TAB_CONTROLS, 13, "AUTOMATIC GEARBOX", &S::auto_gear),
    word_row(ROW_PEDAL_DEADZONE, TAB_CONTROLS, 1, "PEDAL DEADZONE", &S::pedal_deadzone, Step::range, 1, Text::percent),
    word_row(ROW_STEER_DEADZONE, TAB_CONTROLS, 0, "STEER DEADZONE", &S::steer_deadzone, Step::range, 1, Text::percent),
    word_row(ROW_DIGITAL_STEER_RATE, TAB_CONTROLS, 2, "DIGITAL STEER RATE", &S::steer_rate, Step::range, 1, Text::number),
    word_row(ROW_ANALOG_STEER_RATE, TAB_CONTROLS, 7, "ANALOG STEER RATE", &S::pad_steer_rate, Step::range, 1,
             Text::direct_or_number),
    word_row(ROW_CENTRE_RATE, TAB_CONTROLS, 3, "CENTRE RATE", &S::centre_rate, Step::range, 1, Text::number),
    word_row(ROW_STEER_REBOUND, TAB_CONTROLS, 4, "STEER REBOUND", &S::steer_rebound, Step::range, 1, Text::number),
    word_row(ROW_REBOUND_SPEED, TAB_CONTROLS, 8, "REBOUND SPEED", &S::steer_rebound_speed, Step::range, 1, Text::number),
    // Dip switches.
    byte_row(ROW_COIN_A, TAB_DIP_SW, 0, "COIN A", &S::coin_a, Step::wrap_bits, Text::pick, COIN_TEXTS),
    byte_row(ROW_COIN_B, TAB_DIP_SW, 1, "COIN B", &S::coin_b, Step::wrap_bits, Text::pick, COIN_TEXTS),
    byte_row(ROW_CABINET, TAB_DIP_SW, 2, "CABINET", &S::cabinet, Step::wrap_bits, Text::pick, CABINET_TEXTS),
    byte_row(ROW_DEMO_SOUNDS, TAB_DIP_SW, 3, "DEMO SOUNDS", &S::demo_sounds, Step::wrap_bits, Text::zero_or_other,
             DEMO_SOUND_TEXTS),
    byte_row(ROW_CREDITS, TAB_DIP_SW, 4, "CREDITS START/CONT", &S::credits, Step::wrap_bits, Text::pick, CREDIT_TEXTS),
    byte_row(ROW_ALLOW_CONTINUE, TAB_DIP_SW, 5, "ALLOW CONTINUE", &S::allow_continue, Step::wrap_bits,
             Text::zero_or_other, CONTINUE_TEXTS),
    byte_row(ROW_DIFFICULTY, TAB_DIP_SW, 6, "DIFFICULTY", &S::difficulty, Step::wrap_bits, Text::pick, DIFFICULTY_TEXTS),
    // Display.
    word_row(ROW_ASPECT_RATIO, TAB_DISPLAY, 0, "ASPECT RATIO", &S::aspect, Step::aspect_ring, 0, Text::pick, ASPECT_TEXTS),
    word_row(ROW_SCALE, TAB_DISPLAY, 1, "SCALE", &S::scale, Step::wrap_range, 0, Text::times),
    word_row(ROW_FRAME_RATE, TAB_DISPLAY, 2, "FRAME RATE", &S::frame_rate, Step::frame_rate_ring, 0, Text::frame_rate),
    switch_row(ROW_SHOW_FPS, TAB_DISPLAY, 3, "SHOW FPS", &S::show_fps),
    switch_row(ROW_GEAR_INDICATOR, TAB_DISPLAY, 4, "GEAR INDICATOR", &S::show_gear),
    word_row(ROW_GEAR_CORNER, TAB_DISPLAY, 5, "GEAR CORNER", &S::gear_corner, Step::wrap_bits, 0, Text::pick, CORNER_TEXTS),
    switch_row(ROW_FULLSCREEN, TAB_DISPLAY, 6, "FULLSCREEN", &S::fullscreen),
    // Sound.
    volume_row(ROW_MUSIC_VOLUME, 0, "MUSIC VOLUME", &S::music_volume),
    volume_row(ROW_SFX_VOLUME, 1, "SFX VOLUME", &S::sfx_volume),
    volume_row(ROW_ENGINE_VOLUME, 2, "ENGINE VOLUME", &S::engine_volume),
    volume_row(ROW_MASTER_VOLUME, 3, "MASTER VOLUME", &S::volume),
    switch_row(ROW_MUTE, TAB_SOUND, 4, "MUTE", &S::muted),
    word_row(ROW_AUDIO_MIX, TAB_SOUND, 5, "AUDIO MIX", &S::audio_preset, Step::mix_preset, 0, Text::zero_or_other,
             MIX_TEXTS),
    switch_row(ROW_RESTORE_VOICES, TAB_SOUND, 7, "RESTORE VENNA / MIRET VOICES", &S::restore_female_voices),
    switch_row(ROW_MORE_RESTORED_VOICES, TAB_SOUND, 8, "ADDITIONAL RESTORED VOICES", &S::restore_additional_voices),
    // Mixer: chorus and reverb pages (the strips and lanes are rows of their own).
    switch_row(ROW_CHORUS, TAB_MIXER, 24, "CHORUS", &S::chorus),
    word_row(ROW_CHORUS_RATE, TAB_MIXER, 25, "RATE", &S::chorus_rate, Step::range, 1, Text::tenths_hz),
    word_row(ROW_CHORUS_DEPTH, TAB_MIXER, 26, "DEPTH", &S::chorus_depth, Step::range, 5, Text::percent),
    word_row(ROW_CHORUS_DELAY, TAB_MIXER, 27, "DELAY", &S::chorus_delay, Step::range, 1, Text::millis),
    word_row(ROW_CHORUS_FEEDBACK, TAB_MIXER, 28, "FEEDBACK", &S::chorus_feedback, Step::range, 5, Text::percent),
    word_row(ROW_CHORUS_RETURN, TAB_MIXER, 29, "RETURN", &S::chorus_mix, Step::range, 5, Text::percent),
    switch_row(ROW_REVERB, TAB_MIXER, 40, "REVERB", &S::reverb),
    word_row(ROW_REVERB_DECAY, TAB_MIXER, 41, "DECAY", &S::reverb_decay, Step::range, 5, Text::percent),
    word_row(ROW_REVERB_DAMPING, TAB_MIXER, 42, "DAMPING", &S::reverb_damping, Step::range, 5, Text::percent),
    word_row(ROW_REVERB_PREDELAY, TAB_MIXER, 43, "PREDELAY", &S::reverb_predelay, Step::range, 1, Text::millis),
    word_row(ROW_REVERB_RETURN, TAB_MIXER, 44, "RETURN", &S::reverb_mix, Step::range, 5, Text::percent),
    // System.
    switch_row(ROW_RUN_IN_BACKGROUND, TAB_SYSTEM, 3, "RUN IN BACKGROUND", &S::run_in_menu),
    switch_row(ROW_AUTOPLAY_DEMO, TAB_SYSTEM, 4, "AUTOPLAY DEMO", &S::autoplay),
    switch_row(ROW_SPECIAL_TOUR_MODE, TAB_SYSTEM, 5, "SPECIAL TOUR MODE", &S::special_tour),
};

constexpr bool rows_in_name_order() {
    for (size_t i = 0; i < std::size(VALUE_ROWS); ++i) {
        if (VALUE_ROWS[i].name != static_cast<MenuValueRow>(i)) return false;
    }
    return std::size(VALUE_ROWS) == MENU_VALUE_ROW_COUNT;
}
static_assert(rows_in_name_order(), "VALUE_ROWS lists every MenuValueRow once, in enum order");

int32_t read_value(const Settings& s, const ValueRow& row) {
    return row.byte != nullptr ? static_cast<int32_t>(s.*row.byte) : s.*row.word;
}

void write_value(Settings& s, const ValueRow& row, int32_t value) {
    if (row.byte != nullptr) s.*row.byte = static_cast<uint8_t>(value);
    else s.*row.word = value;
}

SettingRange range_of(const ValueRow& row) {
    return row.byte != nullptr ? setting_range(row.byte) : setting_range(row.word);
}

std::string value_text(const ValueRow& row, int32_t v) {
    const auto fmt = [v](const char* format) { return format_int(format, static_cast<uint32_t>(v)); };
    switch (row.text) {
    case RowText::on_off: return v ? "ON" : "OFF";
    case RowText::percent: return fmt("%d%%");
    case RowText::number: return fmt("%d");
    case RowText::direct_or_number: return v == 0 ? "DIRECT" : fmt("%d");
    case RowText::millis: return fmt("%d MS");
    case RowText::tenths_hz: return format_tenths_hz(v);
    case RowText::times: return fmt("%dx");
    case RowText::frame_rate: return v == 60 ? "60 FPS" : v == 144 ? "144 FPS INTERP" : "120 FPS INTERP";
    case RowText::pick:
        return (v >= 0 && v < static_cast<int32_t>(row.choices.size())) ? row.choices[static_cast<size_t>(v)] : row.choices[0];
    case RowText::zero_or_other: return row.choices[v == 0 ? 0 : 1];
    }
    return {};
}

// The value row with this tab and id; null when there is none.
const ValueRow* find_row(int32_t tab, int32_t id) {
    const auto row = std::find_if(std::begin(VALUE_ROWS), std::end(VALUE_ROWS),
                                  [&](const ValueRow& r) { return r.tab == tab && r.id == id; });
    return row == std::end(VALUE_ROWS) ? nullptr : row;
}

}  // namespace

MenuItem menu_value_item(const Settings& s, MenuValueRow name) {
    const ValueRow& row = VALUE_ROWS[name];
    const int32_t v = read_value(s, row);
    return MenuItem{row.label, value_text(row, v), ITEM_VALUE, row.id, row.bar ? v : -1};
}

bool menu_step_value(Settings& s, int32_t tab, int32_t id, int32_t delta) {
    const ValueRow* row = find_row(tab, id);
    if (row == nullptr) return false;
    const int32_t v = read_value(s, *row);
    const SettingRange range = range_of(*row);
    switch (row->step) {
    case RowStep::range: write_value(s, *row, std::clamp(v + row->stride * delta, range.lo, range.hi)); break;
    case RowStep::on_off: write_value(s, *row, delta > 0 ? 1 : 0); break;
    case RowStep::mix_preset:
        write_value(s, *row, delta > 0 ? 1 : 0);
        s.ab_original = 0;
        break;
    case RowStep::wrap_bits: write_value(s, *row, (v + delta) & range.hi); break;
    case RowStep::wrap_range:
        write_value(s, *row, menu_wrap(v - range.lo + delta, range.hi - range.lo + 1) + range.lo);
        break;
    case RowStep::aspect_ring: {
        const int32_t from = (v >= 1 && v <= 5) ? v : 0;
        const int32_t at = static_cast<int32_t>(std::find(ASPECT_RING, ASPECT_RING + 6, from) - ASPECT_RING);
        write_value(s, *row, ASPECT_RING[menu_wrap(at + (delta > 0 ? 1 : -1), 6)]);
        break;
    }
    case RowStep::frame_rate_ring: {
        const int32_t at = v == 60 ? 0 : v == 144 ? 2 : 1;
        write_value(s, *row, RATE_RING[menu_wrap(at + (delta > 0 ? 1 : -1), 3)]);
        break;
    }
    }
    return true;
}

bool menu_flip_value(Settings& s, int32_t tab, int32_t id) {
    const ValueRow* row = find_row(tab, id);
    if (row == nullptr) return false;
    if (row->step != RowStep::on_off && row->step != RowStep::mix_preset) return false;
    write_value(s, *row, read_value(s, *row) ? 0 : 1);
    if (row->step == RowStep::mix_preset) s.ab_original = 0;
    return true;
}

}  // namespace vornak

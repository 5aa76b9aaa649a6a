#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <sstream>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "platform/system/input_file.h"
#include "platform/system/path_text.h"

namespace vornak {
namespace {

enum class KeyKind {
    dip,         // u8 taking the low 8 bits, clamped to 0..hi as unsigned
    flag,        // u8 taking the low 8 bits, becoming 0/1 in the clamp
    boolean,     // u8 taking (number != 0), left alone by the clamp
    integer,     // i32 clamped to lo..hi
    frame_rate,  // i32: 60, 120 or 144, anything else 60
    preset,      // i32: 1 when above 0, else 0
    array,       // i32 elements, key + 1-based index, each clamped to lo..hi
};

using ElementsOf = std::span<int32_t> (*)(Settings&);

template <auto Member>
std::span<int32_t> elements(Settings& settings) {
    return settings.*Member;
}

struct Key {
    const char* name;
    KeyKind kind;
    uint8_t Settings::*byte = nullptr;
    int32_t Settings::*word = nullptr;
    ElementsOf array = nullptr;
    int32_t lo = 0;
    int32_t hi = 0;
};

constexpr Key dip(const char* name, uint8_t Settings::*m, int32_t hi) { return {name, KeyKind::dip, m, nullptr, nullptr, 0, hi}; }
constexpr Key flag(const char* name, uint8_t Settings::*m) { return {name, KeyKind::flag, m, nullptr, nullptr, 0, 1}; }
constexpr Key boolean(const char* name, uint8_t Settings::*m) { return {name, KeyKind::boolean, m, nullptr, nullptr, 0, 1}; }
constexpr Key integer(const char* name, int32_t Settings::*m, int32_t lo, int32_t hi) { return {name, KeyKind::integer, nullptr, m, nullptr, lo, hi}; }
constexpr Key array(const char* name, ElementsOf get, int32_t lo, int32_t hi) { return {name, KeyKind::array, nullptr, nullptr, get, lo, hi}; }

// Every saved key, in the order the settings file lists them.
const Key SETTINGS_KEYS[] = {
    dip("coin_a", &Settings::coin_a, 15),
    dip("coin_b", &Settings::coin_b, 15),
    dip("cabinet", &Settings::cabinet, 3),
    flag("demo_sounds", &Settings::demo_sounds),
    dip("credits", &Settings::credits, 3),
    flag("allow_continue", &Settings::allow_continue),
    dip("difficulty", &Settings::difficulty, 3),
    integer("aspect", &Settings::aspect, 0, 5),
    integer("scale", &Settings::scale, 1, 5),
    boolean("fullscreen", &Settings::fullscreen),
    {"frame_rate", KeyKind::frame_rate, nullptr, &Settings::frame_rate},
    boolean("show_fps", &Settings::show_fps),
    boolean("show_gear", &Settings::show_gear),
    integer("gear_corner", &Settings::gear_corner, 0, 3),
    {"audio_preset", KeyKind::preset, nullptr, &Settings::audio_preset, nullptr, 0, 1},
    integer("volume", &Settings::volume, 0, 200),
    integer("music_volume", &Settings::music_volume, 0, 200),
    integer("sfx_volume", &Settings::sfx_volume, 0, 200),
    integer("engine_volume", &Settings::engine_volume, 0, 200),
    array("ym", elements<&Settings::ym>, 0, 400),
    array("pcm", elements<&Settings::pcm>, 0, 400),
    array("ym_send", elements<&Settings::ym_send>, 0, 100),
    array("pcm_send", elements<&Settings::pcm_send>, 0, 100),
    array("ym_rev_send", elements<&Settings::ym_rev_send>, 0, 100),
    array("pcm_rev_send", elements<&Settings::pcm_rev_send>, 0, 100),
    array("sfxlane", elements<&Settings::sfxlane>, 0, 400),
    array("sfxlane_send", elements<&Settings::sfxlane_send>, 0, 0),      // lane sends are unused
    array("sfxlane_rev_send", elements<&Settings::sfxlane_rev_send>, 0, 0),
    boolean("muted", &Settings::muted),
    boolean("chorus", &Settings::chorus),
    integer("chorus_rate", &Settings::chorus_rate, 1, 50),
    integer("chorus_depth", &Settings::chorus_depth, 0, 100),
    integer("chorus_delay", &Settings::chorus_delay, 5, 30),
    integer("chorus_feedback", &Settings::chorus_feedback, 0, 90),
    integer("chorus_mix", &Settings::chorus_mix, 0, 100),
    boolean("reverb", &Settings::reverb),
    integer("reverb_decay", &Settings::reverb_decay, 0, 100),
    integer("reverb_damping", &Settings::reverb_damping, 0, 100),
    integer("reverb_predelay", &Settings::reverb_predelay, 0, 50),
    integer("reverb_mix", &Settings::reverb_mix, 0, 100),
    boolean("run_in_menu", &Settings::run_in_menu),
    boolean("restore_female_voices", &Settings::restore_female_voices),
    boolean("restore_additional_voices", &Settings::restore_additional_voices),
    boolean("special_tour", &Settings::special_tour),
    integer("tour_start_course", &Settings::tour_start_course, 0, 4),
    boolean("push_start", &Settings::push_start),
    integer("steer_deadzone", &Settings::steer_deadzone, 0, 40),
    integer("pedal_deadzone", &Settings::pedal_deadzone, 0, 20),
    integer("steer_rate", &Settings::steer_rate, 1, 24),
    integer("pad_steer_rate", &Settings::pad_steer_rate, 0, 24),
    integer("centre_rate", &Settings::centre_rate, 0, 10),
    integer("steer_rebound", &Settings::steer_rebound, 0, 32),
    integer("steer_rebound_speed", &Settings::steer_rebound_speed, 1, 10),
    integer("pad_steer_left", &Settings::pad_steer_left, -1, 20),
    integer("pad_steer_right", &Settings::pad_steer_right, -1, 20),
    integer("pad_gas", &Settings::pad_gas, -1, 20),
    integer("pad_brake", &Settings::pad_brake, -1, 20),
    integer("pad_gear", &Settings::pad_gear, -1, 20),
    integer("pad_start", &Settings::pad_start, -1, 20),
    integer("pad_coin", &Settings::pad_coin, -1, 20),
    integer("pad_steer_axis", &Settings::pad_steer_axis, -1, 5),
    integer("pad_gas_axis", &Settings::pad_gas_axis, -1, 5),
    boolean("pad_gas_axis_invert", &Settings::pad_gas_axis_invert),
    integer("pad_brake_axis", &Settings::pad_brake_axis, -1, 5),
    boolean("pad_brake_axis_invert", &Settings::pad_brake_axis_invert),
    boolean("racing_wheel", &Settings::racing_wheel),
    boolean("auto_gear", &Settings::auto_gear),
};

// Indexed keys in the order a key is tested against them: longer names that begin with a
// shorter one come first, so "ym_send3" is never taken for "ym".
const char* const INDEXED_PREFIX_ORDER[] = {
    "ym_rev_send", "pcm_rev_send", "sfxlane_rev_send", "sfxlane_send", "sfxlane",
    "ym_send",     "pcm_send",     "ym",               "pcm",
};

// The keys of a per-song mix file, in file order.
const char* const SONG_MIX_KEYS[] = {
    "ym",          "pcm",          "ym_send",        "pcm_send",    "ym_rev_send",
    "pcm_rev_send", "chorus",      "chorus_rate",    "chorus_depth", "chorus_delay",
    "chorus_feedback", "chorus_mix", "reverb",       "reverb_decay", "reverb_damping",
    "reverb_predelay", "reverb_mix",
};

const char* const SETTINGS_HEADER = "# Skarvel: Recompiled settings\n";
const char* const SONG_MIX_HEADER = "# Vornak per-song mix\n";

// A settings or mix file is a few kilobytes; anything far larger is not one.
constexpr uint64_t SETTINGS_FILE_MAX_BYTES = 64 * 1024;

const Key* find_key(std::string_view name) {
    for (const Key& key : SETTINGS_KEYS) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Base-10 like the C library's conversion (leading white space, a sign, stops at the first
// non-digit), saturated to the signed 32-bit range. False when there are no digits at all: such
// a value is malformed and leaves its key as it was.
bool parse_number(const std::string& text, int32_t& number) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin) return false;
    number = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    return true;
}

// The 1-based index after an indexed key's prefix: leading blanks, then digits; 0 when none.
int32_t parse_index(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    int32_t index = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        index = std::min(index * 10 + (text[at] - '0'), 1000000);  // far past every array
    }
    return index;
}

void apply_scalar(Settings& settings, const Key& key, int32_t number) {
    switch (key.kind) {
        case KeyKind::dip:
        case KeyKind::flag:
            settings.*key.byte = static_cast<uint8_t>(number & 0xFF);
            break;
        case KeyKind::boolean:
            settings.*key.byte = number != 0 ? 1 : 0;
            break;
        case KeyKind::integer:
        case KeyKind::frame_rate:
        case KeyKind::preset:
            settings.*key.word = number;
            break;
        case KeyKind::array:
            break;
    }
}

// True when the key is one of the indexed keys (whether or not its index is usable).
bool apply_indexed(Settings& settings, std::string_view name, int32_t number) {
    for (const char* prefix : INDEXED_PREFIX_ORDER) {
        const std::string_view p(prefix);
        if (name.size() <= p.size() || name.substr(0, p.size()) != p) continue;
        const std::span<int32_t> values = find_key(p)->array(settings);
        const int32_t index = parse_index(name.substr(p.size()));
        if (index >= 1 && index <= static_cast<int32_t>(values.size())) values[index - 1] = number;
        return true;
    }
    return false;
}

void write_key(std::ostream& out, Settings& settings, const Key& key) {
    switch (key.kind) {
        case KeyKind::dip:
        case KeyKind::flag:
        case KeyKind::boolean:
            out << key.name << '=' << static_cast<int>(settings.*key.byte) << '\n';
            break;
        case KeyKind::integer:
        case KeyKind::frame_rate:
        case KeyKind::preset:
            out << key.name << '=' << settings.*key.word << '\n';
            break;
        case KeyKind::array: {
            const std::span<int32_t> values = key.array(settings);
            for (size_t i = 0; i < values.size(); ++i) {
                out << key.name << (i + 1) << '=' << values[i] << '\n';
            }
            break;
        }
    }
}

// A file at `path` that the reader would refuse (one this user may not read, not a regular file,
// or too large) may hold the user's settings although the program runs on its defaults: no
// save may replace it. False, with the reader's reason, for such a file.
bool readable_or_absent(const std::string& path, std::string& why) {
    const InputFileStatus status = check_input_file(path, SETTINGS_FILE_MAX_BYTES, why);
    return status == InputFileStatus::ok || status == InputFileStatus::absent;
}

// Writes the header and the keys through a temporary file of this save's own beside path,
// renamed over path, so an interrupted save leaves the previous file whole and two saves at
// once never mix (in a folder that refuses new files to the user the file is rewritten in place).
template <typename Keys>
bool write_key_file(const Settings& settings, const std::string& path, const char* header,
                    const Keys& keys) {
    Settings copy = settings;  // the element accessors work on a mutable record
    std::ostringstream out;
    out << header;
    for (const auto& key : keys) {
        if constexpr (std::is_same_v<std::decay_t<decltype(key)>, Key>) {
            write_key(out, copy, key);
        } else {
            write_key(out, copy, *find_key(key));
        }
    }
    std::string error;
    if (!readable_or_absent(path, error)) {
        std::fprintf(stderr, "vornak: not saved, the file there is kept as it is: %s\n", error.c_str());
        return false;
    }
    if (replace_file_contents(path, out.str(), error)) return true;
    std::fprintf(stderr, "vornak: %s\n", error.c_str());
    return false;
}

// The range of the key whose `slot` (Key::byte or Key::word) is `field`; 0..1 for a field no
// key holds.
template <typename T>
SettingRange range_of_field(T Settings::*Key::*slot, T Settings::*field) {
    for (const Key& key : SETTINGS_KEYS) {
        if (key.*slot == field) return {key.lo, key.hi};
    }
    return {0, 1};
}

// The fields a per-song mix file holds (channel levels, sends, chorus and reverb), from one
// record into another: the one list of them is the mix file's keys.
void copy_song_mix(Settings& to, const Settings& from) {
    Settings source = from;  // the element accessors work on a mutable record
    for (const char* name : SONG_MIX_KEYS) {
        const Key& key = *find_key(name);
        if (key.byte != nullptr) to.*key.byte = source.*key.byte;
        if (key.word != nullptr) to.*key.word = source.*key.word;
        if (key.array != nullptr) {
            const std::span<int32_t> in = key.array(source);
            std::copy(in.begin(), in.end(), key.array(to).begin());
        }
    }
}

}  // namespace

bool load_settings(Settings& settings, const std::string& path) {
    std::string content;
    std::string error;
    const InputFileStatus status = read_input_file(path, SETTINGS_FILE_MAX_BYTES, content, error);
    if (status != InputFileStatus::ok) {
        // A missing or unreadable file quietly keeps the defaults (the save later leaves such a
        // file alone and says so); something that is no settings file at all the user should
        // hear of.
        if (status == InputFileStatus::not_regular || status == InputFileStatus::too_large) {
            std::fprintf(stderr, "vornak: %s\n", error.c_str());
        }
        return false;
    }
    std::istringstream in(content);
    bool frame_rate_seen = false;
    std::string line;
    while (std::getline(in, line)) {
        const auto comment = line.find('#');
        if (comment != std::string::npos) line.resize(comment);
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view name = trim_blanks(std::string_view(line).substr(0, equals));
        int32_t number = 0;
        if (!parse_number(line.substr(equals + 1), number)) continue;
        if (apply_indexed(settings, name, number)) continue;
        if (const Key* key = find_key(name); key != nullptr && key->kind != KeyKind::array) {
            apply_scalar(settings, *key, number);
            if (key->kind == KeyKind::frame_rate) frame_rate_seen = true;
        } else if (name == "widescreen") {
            settings.aspect = number != 0 ? 1 : 0;
        } else if (name == "interpolate" && !frame_rate_seen) {
            settings.frame_rate = number != 0 ? 120 : 60;
        }
    }
    clamp_settings(settings);
    return true;
}

bool save_settings(const Settings& settings, const std::string& path) {
    return write_key_file(settings, path, SETTINGS_HEADER, SETTINGS_KEYS);
}

void clamp_settings(Settings& settings) {
    for (const Key& key : SETTINGS_KEYS) {
        switch (key.kind) {
            case KeyKind::dip:
                settings.*key.byte = static_cast<uint8_t>(std::min<int32_t>(settings.*key.byte, key.hi));
                break;
            case KeyKind::flag:
                settings.*key.byte = settings.*key.byte != 0 ? 1 : 0;
                break;
            case KeyKind::boolean:
                break;
            case KeyKind::integer:
                settings.*key.word = std::clamp(settings.*key.word, key.lo, key.hi);
                break;
            case KeyKind::frame_rate: {
                const int32_t rate = settings.*key.word;
                if (rate != 60 && rate != 120 && rate != 144) settings.*key.word = 60;
                break;
            }
            case KeyKind::preset:
                settings.*key.word = settings.*key.word > 0 ? 1 : 0;
                break;
            case KeyKind::array:
                for (int32_t& value : key.array(settings)) value = std::clamp(value, key.lo, key.hi);
                break;
        }
    }
}

SettingRange setting_range(int32_t Settings::*field) { return range_of_field(&Key::word, field); }

SettingRange setting_range(uint8_t Settings::*field) { return range_of_field(&Key::byte, field); }

SettingRange setting_elements_range(const char* name) {
    const Key* key = find_key(name);
    if (key == nullptr || key->kind != KeyKind::array) return {0, 0};
    return {key->lo, key->hi};
}

void reset_bindings(Settings& settings) {
    const Settings defaults;
    settings.pad_steer_left = defaults.pad_steer_left;
    settings.pad_steer_right = defaults.pad_steer_right;
    settings.pad_gas = defaults.pad_gas;
    settings.pad_brake = defaults.pad_brake;
    settings.pad_gear = defaults.pad_gear;
    settings.pad_start = defaults.pad_start;
    settings.pad_coin = defaults.pad_coin;
    settings.pad_steer_axis = defaults.pad_steer_axis;
    settings.pad_gas_axis = defaults.pad_gas_axis;
    settings.pad_gas_axis_invert = defaults.pad_gas_axis_invert;
    settings.pad_brake_axis = defaults.pad_brake_axis;
    settings.pad_brake_axis_invert = defaults.pad_brake_axis_invert;
    settings.racing_wheel = defaults.racing_wheel;
}

void reset_song_mix(Settings& settings) {
    copy_song_mix(settings, Settings{});
    settings.solo_mask = 0;
}

void reset_audio_mix(Settings& settings, bool flat) {
    reset_song_mix(settings);
    settings.sfxlane_send.fill(0);
    settings.sfxlane_rev_send.fill(0);
    if (flat) {
        settings.sfxlane.fill(100);
    } else {
        settings.sfxlane = DEFAULT_SFXLANE_LEVELS;
    }
}

bool load_song_mix(Settings& settings, const std::string& path) {
    Settings mix;
    if (!load_settings(mix, path)) return false;
    copy_song_mix(settings, mix);
    settings.solo_mask = 0;
    clamp_settings(settings);
    return true;
}

bool save_song_mix(const Settings& settings, const std::string& path) {
    return write_key_file(settings, path, SONG_MIX_HEADER, SONG_MIX_KEYS);
}

bool song_mix_path(const std::string& mixes_dir, uint8_t code, std::string& path) {
    if ((code & 0xF8) != 0x90) return false;
    char buffer[96];
    const int length = std::snprintf(buffer, sizeof buffer, "%s/%02X.cfg", mixes_dir.c_str(), code);
    if (length < 0 || length >= static_cast<int>(sizeof buffer)) return false;
    path.assign(buffer, static_cast<size_t>(length));
    return true;
}

bool save_song_mix_for_code(const Settings& settings, const std::string& mixes_dir, uint8_t code) {
    if ((code & 0xF8) != 0x90) return true;
    std::string path;
    if (!song_mix_path(mixes_dir, code, path)) {
        std::fprintf(stderr, "vornak: mix folder path too long: %s\n", mixes_dir.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path_from_utf8(mixes_dir), error);
    if (error) {
        std::fprintf(stderr, "vornak: cannot create %s: %s\n", mixes_dir.c_str(), error.message().c_str());
        return false;
    }
    return save_song_mix(settings, path);
}

}  // namespace vornak

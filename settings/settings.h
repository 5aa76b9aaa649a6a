// The user's choices (dip switches, display, sound mix, tour, steering, controller bindings),
// the settings file "vornak-settings.cfg" and the per-song mix files.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vornak {

inline constexpr int SETTINGS_YM_CHANNELS = 8;
inline constexpr int SETTINGS_PCM_CHANNELS = 16;
inline constexpr int SETTINGS_SFX_LANES = 18;

// Default level of each SFX lane (lanes 1-16 plain, 17 announcer, 18 passing).
inline constexpr std::array<int32_t, SETTINGS_SFX_LANES> DEFAULT_SFXLANE_LEVELS = {
    130, 130, 130, 250, 250, 110, 130, 110, 130, 130, 130, 130, 130, 130, 130, 150, 130, 150};

// Every saved field carries the name of its settings-file key; arrays are the indexed keys
// (key + 1-based index in the file). "bool" fields hold 0 or 1. The comment gives the range
// that clamp_settings enforces.
struct Settings {
    uint8_t coin_a = 15;            // 0..15
    uint8_t coin_b = 15;            // 0..15
    uint8_t cabinet = 2;            // 0..3
    uint8_t demo_sounds = 0;        // bool; any non-zero becomes 1
    uint8_t credits = 1;            // 0..3
    uint8_t allow_continue = 1;     // bool; any non-zero becomes 1
    uint8_t difficulty = 3;         // 0..3
    int32_t aspect = 1;             // 0..5
    int32_t scale = 3;              // 1..5
    uint8_t fullscreen = 0;         // bool
    int32_t frame_rate = 60;        // 60, 120 or 144; anything else becomes 60
    uint8_t show_fps = 0;           // bool
    uint8_t show_gear = 1;          // bool
    int32_t gear_corner = 1;        // 0..3
    uint8_t auto_gear = 0;          // bool
    int32_t audio_preset = 1;       // 1 when above 0, else 0
    int32_t volume = 100;           // 0..200
    int32_t music_volume = 100;     // 0..200
    int32_t sfx_volume = 100;       // 0..200
    int32_t engine_volume = 100;    // 0..200
    std::array<int32_t, SETTINGS_YM_CHANNELS> ym = {100, 100, 100, 100, 100, 100, 100, 100};  // 0..400
    std::array<int32_t, SETTINGS_PCM_CHANNELS> pcm = {100, 100, 100, 100, 100, 100, 100, 100,
                                                      100, 100, 100, 100, 100, 100, 100, 100};  // 0..400
    std::array<int32_t, SETTINGS_YM_CHANNELS> ym_send = {};           // 0..100
    std::array<int32_t, SETTINGS_PCM_CHANNELS> pcm_send = {};         // 0..100
    std::array<int32_t, SETTINGS_SFX_LANES> sfxlane = DEFAULT_SFXLANE_LEVELS;  // 0..400
    std::array<int32_t, SETTINGS_SFX_LANES> sfxlane_send = {};        // always 0
    std::array<int32_t, SETTINGS_SFX_LANES> sfxlane_rev_send = {};    // always 0
    std::array<int32_t, SETTINGS_YM_CHANNELS> ym_rev_send = {};       // 0..100
    std::array<int32_t, SETTINGS_PCM_CHANNELS> pcm_rev_send = {};     // 0..100
    uint8_t muted = 0;              // bool
    uint8_t chorus = 0;             // bool
    int32_t chorus_rate = 15;       // 1..50 (tenths of a hertz)
    int32_t chorus_depth = 50;      // 0..100
    int32_t chorus_delay = 12;      // 5..30 (ms)
    int32_t chorus_feedback = 0;    // 0..90
    int32_t chorus_mix = 30;        // 0..100
    uint8_t reverb = 0;             // bool
    int32_t reverb_decay = 60;      // 0..100
    int32_t reverb_damping = 40;    // 0..100
    int32_t reverb_predelay = 0;    // 0..50 (ms)
    int32_t reverb_mix = 25;        // 0..100
    uint8_t ab_original = 0;        // runtime only: mixer A/B switch set to the flat mix
    uint32_t solo_mask = 0;         // runtime only: bits 0-7 OPM, 8-23 PCM, 24-31 SFX lanes 1-8
    uint8_t run_in_menu = 1;        // bool
    uint8_t autoplay = 0;           // runtime only: built-in demo driver
    uint8_t restore_female_voices = 1;      // bool
    uint8_t restore_additional_voices = 1;  // bool
    uint8_t special_tour = 0;       // bool
    int32_t tour_start_course = 0;  // 0..4
    uint8_t push_start = 0;         // bool
    int32_t steer_deadzone = 18;    // 0..40
    int32_t pedal_deadzone = 4;     // 0..20
    int32_t steer_rate = 8;         // 1..24
    int32_t pad_steer_rate = 8;     // 0..24
    uint8_t racing_wheel = 0;       // bool
    int32_t centre_rate = 5;        // 0..10
    int32_t steer_rebound = 10;     // 0..32
    int32_t steer_rebound_speed = 5;  // 1..10
    int32_t pad_steer_left = 13;    // -1..20 (controller button, -1 none)
    int32_t pad_steer_right = 14;   // -1..20
    int32_t pad_gas = 0;            // -1..20
    int32_t pad_brake = 1;          // -1..20
    int32_t pad_gear = 3;           // -1..20
    int32_t pad_start = 6;          // -1..20
    int32_t pad_coin = 4;           // -1..20
    int32_t pad_steer_axis = 0;     // -1..5 (controller axis, -1 none)
    int32_t pad_gas_axis = 5;       // -1..5
    uint8_t pad_gas_axis_invert = 0;    // bool
    int32_t pad_brake_axis = 4;     // -1..5
    uint8_t pad_brake_axis_invert = 0;  // bool

    bool operator==(const Settings&) const = default;
};

// Reads key=value lines into the record, then clamps it. False when the file cannot be opened;
// the record is then unchanged. Silent for a missing or unreadable file; one line on stderr for
// one that is not a regular file or too large.
bool load_settings(Settings& settings, const std::string& path);

// Writes every saved key in file order. The old file is replaced only once the new one is
// complete (temporary file beside it, then rename). False, with one line on stderr, when the
// file cannot be written, or when a file is there that could not be read (the user's settings
// may be in it); the old file is then left as it was.
bool save_settings(const Settings& settings, const std::string& path);

// Brings every field into its range (nearest bound).
void clamp_settings(Settings& settings);

// The range clamp_settings keeps a field in: lo..hi for a number, 0..mask for a dip switch,
// 0..1 for a switch (and for a runtime field the file does not hold); the frame rate's three
// choices are not a range (0..0). The menu's value steps take their ranges from here.
struct SettingRange {
    int32_t lo;  // lowest value
    int32_t hi;  // highest value (a dip switch's mask)
};
SettingRange setting_range(int32_t Settings::*field);
SettingRange setting_range(uint8_t Settings::*field);
// The range of each element of an indexed key ("ym", "pcm_send", ...); 0..0 for other names.
SettingRange setting_elements_range(const char* key);

// Controller bindings back to their defaults.
void reset_bindings(Settings& settings);

// Channel levels, sends, SFX lanes (all 100 when flat), chorus, reverb and solo back to their
// defaults; volumes, muted, audio_preset and ab_original are kept.
void reset_audio_mix(Settings& settings, bool flat);

// The part of the mix that a song keeps back to its defaults; SFX lanes are kept.
void reset_song_mix(Settings& settings);

// Takes a song's mix from a mix file (keys missing from it take their defaults) and clears
// solo. False when the file cannot be opened; the record is then unchanged.
bool load_song_mix(Settings& settings, const std::string& path);

// Writes the song-mix keys, replacing the file only once the new one is complete. False, with
// one line on stderr, when the file cannot be written or a file there could not be read.
bool save_song_mix(const Settings& settings, const std::string& path);

// The mix file of a music code: "<mixes_dir>/<code as two upper-case hex digits>.cfg".
// False when the code is not a music code (0x90-0x97) or the path is longer than 95 characters
// (it must fit a 96-byte buffer with its terminator; it is never cut short).
bool song_mix_path(const std::string& mixes_dir, uint8_t code, std::string& path);

// Saves the mix as the file of a music code 0x90-0x97 in mixes_dir, creating the folder when it
// is missing. Other codes (0xFF for none included) save nothing and return true.
bool save_song_mix_for_code(const Settings& settings, const std::string& mixes_dir, uint8_t code);

}  // namespace vornak

// The MIXER tab's page bodies: channel strips, chorus, plate reverb and SFX lanes.
#include <algorithm>
#include <string>

#include "settings/settings.h"
#include "menu/draw.h"
#include "menu/menu_draw.h"

namespace vornak {

namespace {

// Draws the four page bodies of the mixer into a caller-owned 32-bit pixel buffer, reading the
// settings and the selected row from MenuState and changing neither. The main page puts a header
// line over 24 strips and five buttons, while chorus and reverb turn their settings into label,
// value and bar rows for one shared drawing routine. When audio_preset is 0, strips and lanes show
// fixed stock levels rather than the stored ones. Row numbers have to agree between header, strips
// and buttons, since m.row alone decides what is selected.
constexpr uint32_t TRACK = 0xFF1A2436;
constexpr uint32_t METER_BACK = 0xFF101418;
constexpr uint32_t METER_GREEN = 0xFF5BE33A;
constexpr uint32_t METER_RED = 0xFFFF5A4A;
constexpr uint32_t SOLO = 0xFFFF5A9A;
constexpr uint32_t CAP = 0xFFB8C4D4;
constexpr uint32_t CAP_SELECTED = 0xFFFFFFFF;
constexpr uint32_t REVERB_SEND = 0xFFB85A2A;
constexpr uint32_t REVERB_SEND_SELECTED = 0xFFFFB070;
constexpr uint32_t LANE_FILL = 0xFFFF9A55;
constexpr uint32_t ORANGE = 0xFFFF9A50;

int32_t text_width(std::string_view text) { return 5 * static_cast<int32_t>(text.size()); }

// The leftover space is halved and rounded down: YM1 is 15 pixels wide, so in a span of 34 it
// starts 9 pixels in.
void text_centred(uint32_t* px, int32_t w, int32_t h, int32_t x, int32_t y, int32_t span, const std::string& text,
                  uint32_t colour) {
    draw_text_small(px, w, h, x + (span - text_width(text)) / 2, y, text, colour);
}

// Strips own bits 0 to 23 of solo_mask; the lanes start at bit 24.
bool strip_soloed(const Settings& s, int32_t strip) { return ((s.solo_mask >> strip) & 1u) != 0; }

// Lanes 9-18 have no solo bit; the stock mix shows no lane soloed.
bool lane_soloed(const Settings& s, int32_t lane) {
    // Lanes 0 to 7 use up bits 24 to 31; testing lane < 8 first keeps the shift below 32.
    return s.audio_preset != 0 && lane < 8 && ((s.solo_mask >> (24 + lane)) & 1u) != 0;
}

std::string strip_name(int32_t strip) {
    return strip < MENU_OPM_CHANNELS ? "YM" + std::to_string(strip + 1) : pcm_channel_name(strip - 8);
}

struct StripMix {
    int32_t level, chorus, reverb;
};

// Header and strips both read through here, so the printed number and the fader position agree.
StripMix strip_mix(const Settings& s, int32_t i) {
    if (s.audio_preset == 0) return {100, 0, 0};
    if (i < MENU_OPM_CHANNELS) return {s.ym[i], s.ym_send[i], s.ym_rev_send[i]};
    return {s.pcm[i - 8], s.pcm_send[i - 8], s.pcm_rev_send[i - 8]};
}

int32_t lane_level(const Settings& s, int32_t lane) { return s.audio_preset != 0 ? s.sfxlane[lane] : 100; }

// Describes the selected row only, for example B  YM1 VOL 100 C0 R0. A row outside 0 to 28 leaves
// the text empty.
void draw_mixer_header(const Settings& s, int32_t sel, uint32_t* px, int32_t w, int32_t h, int32_t left,
                       int32_t top) {
    const bool stock = s.audio_preset == 0;
    const std::string prefix = stock ? "STOCK  " : s.ab_original ? "A  " : "B  ";
    std::string text;
    uint32_t colour = MENU_HIGHLIGHT;
    if (sel >= 0 && sel < MENU_STRIPS) {
        const StripMix mix = strip_mix(s, sel);
        text = prefix + strip_name(sel) + " VOL " + std::to_string(mix.level) + " C" + std::to_string(mix.chorus) +
               " R" + std::to_string(mix.reverb);
        if (strip_soloed(s, sel)) {
            text += " SOLO";
            colour = SOLO;
        }
    } else if (sel == 24) {
        text = prefix + "CHORUS EFFECTS";
    } else if (sel == 25) {
        text = prefix + "PLATE REVERB";
    } else if (sel == 26) {
        text = stock ? "AUDIO MIX  STOCK" : s.ab_original ? "A/B  ORIGINAL" : "A/B  MIXED";
    } else if (sel == 27) {
        text = prefix + "RESET ALL CHANNELS AND FX";
    } else if (sel == 28) {
        text = prefix + "SFX CHANNELS";
    }
    draw_text_small(px, w, h, left + 12, top + 44, text, colour);
}

void draw_strip(const MenuState& m, const Settings& s, int32_t i, uint32_t* px, int32_t w, int32_t h, int32_t left,
                int32_t top) {
    // Eight strips to a line: strip 10 is column 2 of the second line, at left + 80 and top + 91.
    const int32_t x = left + 12 + 34 * (i % 8);
    const int32_t y = top + 56 + 35 * (i / 8);
    const StripMix mix = strip_mix(s, i);
    const bool selected = i == m.row;
    const bool soloed = strip_soloed(s, i);
    // Solo wins over selection, so a soloed strip keeps its colour under the cursor; the brighter
    // cap still marks it as selected.
    const uint32_t colour = soloed ? SOLO : selected ? MENU_HIGHLIGHT : MENU_OTHER_TAB;

    text_centred(px, w, h, x, y, 34, strip_name(i), soloed ? SOLO : selected ? MENU_HIGHLIGHT : MENU_QUIET);

    fill_rect(px, w, h, x + 8, y + 8, 5, 16, TRACK);
    // One row per 25 units, so a level of 100 fills 4 of the 16 rows and 400 fills them all.
    const int32_t n = std::clamp(mix.level / 25, 0, 16);
    if (n >= 1) fill_rect(px, w, h, x + 8, y + 24 - n, 5, n, colour);
    // The cap sits across the top of the fill. The clamp matters at level 0, where y + 22 is
    // pulled up to y + 21.
    const int32_t cap_y = std::clamp(y + 24 - n - 2, y + 6, y + 21);
    fill_rect(px, w, h, x + 5, cap_y, 11, 4, selected ? CAP_SELECTED : CAP);

    fill_rect(px, w, h, x + 16, y + 8, 6, 16, METER_BACK);
    const int32_t lit = meter_rows(m.channel_levels[i], 16);
    if (lit >= 1) fill_rect(px, w, h, x + 16, y + 24 - lit, 6, lit, METER_GREEN);
    // Painted over the green from the top down, so the order counts: a full 16 rows end as 11
    // green, 3 highlight and 2 red.
    if (lit >= 12) fill_rect(px, w, h, x + 16, y + 24 - lit, 6, lit - 11, MENU_HIGHLIGHT);
    if (lit >= 15) fill_rect(px, w, h, x + 16, y + 24 - lit, 6, lit - 14, METER_RED);

    fill_rect(px, w, h, x + 8, y + 26, 18, 3, TRACK);
    // Below 6 the integer division gives a width of 0 (5 * 18 / 100), so nothing is drawn; 6 gives
    // the first pixel, and 100 or more fills all 18.
    if (mix.chorus >= 6) fill_rect(px, w, h, x + 8, y + 26, std::min(mix.chorus, 100) * 18 / 100, 3, colour);
    fill_rect(px, w, h, x + 8, y + 30, 18, 3, TRACK);
    if (mix.reverb >= 6)
        fill_rect(px, w, h, x + 8, y + 30, std::min(mix.reverb, 100) * 18 / 100, 3,
                  selected ? REVERB_SEND_SELECTED : REVERB_SEND);
}

struct EffectRow {
    const char* label;
    std::string value;
    int32_t bar;  // 0..100 over the key's range
};

// rows must hold at least count entries. m.row equal to count selects BACK, so the button follows
// straight after the last setting.
void draw_effect_page(const MenuState& m, const char* title, const EffectRow* rows, int32_t count,
                      uint32_t unselected_fill, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    const int32_t right = left + std::min(w, 312) - 8;
    draw_text_small(px, w, h, left + 12, top + 44, title, MENU_HIGHLIGHT);
    for (int32_t e = 0; e < count; ++e) {
        const int32_t y = top + 60 + 16 * e;
        const bool selected = e == m.row;
        const uint32_t colour = selected ? MENU_HIGHLIGHT : MENU_QUIET;
        draw_text_small(px, w, h, left + 16, y, rows[e].label, colour);
        fill_rect(px, w, h, left + 112, y + 1, 108, 5, TRACK);
        // Keeps the bar inside its track when a setting lies outside the expected range; 50 gives
        // 54 of the 108 pixels.
        const int32_t b = std::clamp(rows[e].bar, 0, 100);
        if (b >= 1) fill_rect(px, w, h, left + 112, y + 1, b * 108 / 100, 5, selected ? MENU_HIGHLIGHT : unselected_fill);
        // Placed by its right edge, so values of different lengths line up 16 pixels inside right.
        draw_text_small(px, w, h, right - 16 - text_width(rows[e].value), y, rows[e].value, colour);
    }
    draw_button(px, w, h, left + (std::min(w, 312) - 128) / 2, top + 170, 120, "BACK", m.row == count,
                MENU_HIGHLIGHT);
}

std::string percent(int32_t v) { return std::to_string(v) + "%"; }
std::string millis(int32_t v) { return std::to_string(v) + " MS"; }

}  // namespace

void draw_mixer_page(const MenuState& m, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    if (px == nullptr || m.settings == nullptr) return;
    const Settings& s = *m.settings;
    draw_mixer_header(s, m.row, px, w, h, left, top);
    for (int32_t i = 0; i < MENU_STRIPS; ++i) draw_strip(m, s, i, px, w, h, left, top);

    // 288 is the last button's offset of 228, its width argument of 52 and 8 more, the same 8 that
    // the centring of the BACK buttons adds.
    const int32_t x0 = left + (std::min(w, 312) - 288) / 2;
    const int32_t y = top + 170;
    draw_button(px, w, h, x0, y, 52, "CHORUS", m.row == 24, MENU_HIGHLIGHT);
    draw_button(px, w, h, x0 + 57, y, 52, "REVERB", m.row == 25, MENU_HIGHLIGHT);
    draw_button(px, w, h, x0 + 114, y, 52, "A/B", m.row == 26, s.ab_original ? ORANGE : MENU_HIGHLIGHT);
    draw_button(px, w, h, x0 + 171, y, 52, "RESET", m.row == 27, MENU_HIGHLIGHT);
    draw_button(px, w, h, x0 + 228, y, 52, "SFX", m.row == 28, MENU_HIGHLIGHT);
}

void draw_chorus_page(const MenuState& m, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    if (px == nullptr || m.settings == nullptr) return;
    const Settings& s = *m.settings;
    // Entries stand in the order m.row counts them. Each bar maps its range onto 0 to 100: rate 1
    // to 50 (tenths of a hertz), delay 5 to 30, feedback 0 to 90.
    const EffectRow rows[6] = {
        {"CHORUS", s.chorus ? "ON" : "OFF", s.chorus ? 100 : 0},
        {"RATE", format_tenths_hz(s.chorus_rate), (s.chorus_rate * 100 - 100) / 49},
        {"DEPTH", percent(s.chorus_depth), s.chorus_depth},
        {"DELAY", millis(s.chorus_delay), (s.chorus_delay * 100 - 500) / 25},
        {"FEEDBACK", percent(s.chorus_feedback), s.chorus_feedback * 100 / 90},
        {"RETURN", percent(s.chorus_mix), s.chorus_mix},
    };
    draw_effect_page(m, "CHORUS EFFECTS", rows, 6, MENU_OTHER_TAB, px, w, h, left, top);
}

void draw_reverb_page(const MenuState& m, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    if (px == nullptr || m.settings == nullptr) return;
    const Settings& s = *m.settings;
    // Predelay is doubled for its bar, so 50 ms fills it.
    const EffectRow rows[5] = {
        {"REVERB", s.reverb ? "ON" : "OFF", s.reverb ? 100 : 0},
        {"DECAY", percent(s.reverb_decay), s.reverb_decay},
        {"DAMPING", percent(s.reverb_damping), s.reverb_damping},
        {"PREDELAY", millis(s.reverb_predelay), s.reverb_predelay * 2},
        {"RETURN", percent(s.reverb_mix), s.reverb_mix},
    };
    draw_effect_page(m, "PLATE REVERB", rows, 5, ORANGE, px, w, h, left, top);
}

void draw_sfx_lanes_page(const MenuState& m, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    if (px == nullptr || m.settings == nullptr) return;
    const Settings& s = *m.settings;
    const int32_t sel = m.row;

    std::string header;
    uint32_t header_colour = MENU_HIGHLIGHT;
    if (sel >= 0 && sel < MENU_SFX_LANES) {
        header = sfx_lane_name(sel) + "  VOL " + std::to_string(lane_level(s, sel));
        if (lane_soloed(s, sel)) {
            header += "  SOLO";
            header_colour = SOLO;
        }
    } else if (sel == MENU_SFX_LANES) {
        header = "SFX CHANNELS";
    }
    draw_text_small(px, w, h, left + 12, top + 44, header, header_colour);

    for (int32_t i = 0; i < MENU_SFX_LANES; ++i) {
        // Six lanes to a line: lane 7 is column 1 of the second line, at left + 60 and top + 88.
        const int32_t x = left + 12 + 48 * (i % 6);
        const int32_t y = top + 58 + 30 * (i / 6);
        const bool selected = i == sel;
        const bool soloed = lane_soloed(s, i);
        const uint32_t colour = soloed ? SOLO : selected ? MENU_HIGHLIGHT : LANE_FILL;
        text_centred(px, w, h, x, y, 48, sfx_lane_name(i), soloed ? SOLO : selected ? MENU_HIGHLIGHT : MENU_QUIET);

        fill_rect(px, w, h, x + 12, y + 8, 5, 12, TRACK);
        // The same 0 to 400 scale as the strips, on 12 rows: 100 gives 3 rows, and a level under
        // 34 gives none.
        const int32_t n = std::clamp(lane_level(s, i) * 12 / 400, 0, 12);
        if (n >= 1) fill_rect(px, w, h, x + 12, y + 20 - n, 5, n, colour);
        const int32_t cap_y = std::clamp(y + 20 - n - 2, y + 6, y + 17);
        fill_rect(px, w, h, x + 9, cap_y, 11, 4, selected ? CAP_SELECTED : CAP);

        fill_rect(px, w, h, x + 22, y + 8, 6, 12, METER_BACK);
        const int32_t lit = meter_rows(m.lane_levels[i], 12);
        // Lane meters stay green up to full height, unlike the strip meters.
        if (lit >= 1) fill_rect(px, w, h, x + 22, y + 20 - lit, 6, lit, METER_GREEN);
    }
    draw_button(px, w, h, left + (std::min(w, 312) - 66) / 2, top + 170, 58, "BACK", sel == MENU_SFX_LANES,
                MENU_HIGHLIGHT);
}

}  // namespace vornak

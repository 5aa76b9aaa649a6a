// The menu panel: title, tab strip, page head, rows with values and bars, help line.
#include "menu/menu_draw.h"

#include <algorithm>
#include <string>
#include <vector>

#include "menu/draw.h"

namespace vornak {

namespace {

// Draws the open menu over the picture already in the frame, reading MenuState without changing
// it. draw_menu builds the rows, limits the selection to them, computes the panel and paints
// background, title and tabs. It then picks a page body or head, which also sets where the row
// list starts, and finishes with the lock banner and the help line. Everything is placed relative
// to the MenuPanel rectangle, so the layout follows the frame size.
const char* const TAB_TITLES[MENU_TAB_COUNT] = {"CONTROLS", "DIP SW", "DISPLAY", "SOUND", "MIXER", "SYSTEM"};

constexpr int32_t ROW_PITCH = 10;
constexpr int32_t BAR_WIDTH = 44;
// The bar value that fills the whole width; 100 fills 22 of the 44 columns.
constexpr int32_t BAR_MAX = 200;

// Five pixels per byte is the advance of the small font, so this must change together with it or
// centred and right-aligned text will shift.
int32_t text_width(std::string_view text) { return 5 * static_cast<int32_t>(text.size()); }

// A tab number out of range is shown as SYSTEM instead of indexing past the titles.
int32_t shown_tab(int32_t tab) { return (tab >= 0 && tab < MENU_TAB_COUNT) ? tab : TAB_SYSTEM; }

void draw_tabs(const MenuState& m, uint32_t* px, int32_t w, int32_t h, const MenuPanel& p) {
    // Starts with the five 12-pixel gaps between the six titles; their 37 characters add 185,
    // which makes the strip 245 wide.
    int32_t strip = 60;
    for (const char* title : TAB_TITLES) strip += text_width(title);
    int32_t x = p.left + (p.width - strip) / 2;
    const int32_t current = shown_tab(m.tab);
    for (int32_t i = 0; i < MENU_TAB_COUNT; ++i) {
        const int32_t tw = text_width(TAB_TITLES[i]);
        draw_text_small(px, w, h, x, p.top + 27, TAB_TITLES[i], i == current ? MENU_CURRENT_TAB : MENU_OTHER_TAB);
        if (i == current) fill_rect(px, w, h, x, p.top + 33, tw, 1, MENU_CURRENT_TAB);
        x += tw + 12;
    }
}

// The bindings page head names the row being bound while a capture runs.
void draw_bindings_head(const MenuState& m, const std::vector<MenuItem>& rows, int32_t selected, uint32_t* px,
                        int32_t w, int32_t h, const MenuPanel& p) {
    if (m.capture < 0) {
        draw_text_small(px, w, h, p.left + 10, p.top + 44, "CONTROLLER BINDINGS", MENU_HIGHLIGHT);
        return;
    }
    std::string text;
    // Held inputs take precedence over the prompt, so the player is told to let go before being
    // asked for a new press.
    if (m.inputs_held != 0) {
        text = "RELEASE INPUTS";
    } else {
        text = "BIND ";
        // The index is valid because draw_menu has already clamped it to the rows; only an empty
        // list needs the check.
        if (!rows.empty()) text += rows[static_cast<size_t>(selected)].label;
        text += m.capture >= 120 ? "  MOVE STICK/TRIGGER" : "  PRESS BUTTON";
    }
    draw_text_small(px, w, h, p.left + 10, p.top + 44, text, MENU_CURRENT_TAB);
}

void draw_row(const MenuItem& item, bool selected, int32_t y, uint32_t* px, int32_t w, int32_t h,
              const MenuPanel& p) {
    const bool info = item.kind == ITEM_INFO;
    const uint32_t colour = info ? MENU_QUIET : selected ? MENU_HIGHLIGHT : MENU_TEXT;
    if (selected && !info) draw_text_small(px, w, h, p.left + 3, y, ">", MENU_HIGHLIGHT);
    draw_text_small(px, w, h, p.left + 10, y, item.label, colour);
    // This also skips the bar: a row with a bar level but no value text shows only its label.
    if (item.value.empty()) return;
    if (item.bar >= 0) {
        fill_rect(px, w, h, p.right - 84, y, BAR_WIDTH, 5, MENU_BAR_EMPTY);
        // Capping before the multiplication keeps the fill within the bar and the product small.
        // Values 1 to 4 truncate to 0 columns and draw no fill; 5 gives 220 / 200 = 1.
        const int32_t fill = std::min(item.bar, BAR_MAX) * BAR_WIDTH / BAR_MAX;
        if (fill >= 1) fill_rect(px, w, h, p.right - 84, y, fill, 5, selected ? MENU_HIGHLIGHT : MENU_OTHER_TAB);
    }
    // The value ends 10 pixels short of the panel edge and the bar ends 40 short, so up to six
    // characters fit beside a bar.
    draw_text_small(px, w, h, p.right - 10 - text_width(item.value), y, item.value, colour);
}

void draw_rows(const std::vector<MenuItem>& rows, int32_t selected, int32_t first_y, uint32_t* px, int32_t w,
               int32_t h, const MenuPanel& p) {
    // The lowest line a row may start on, 10 pixels above the help line.
    const int32_t limit = p.bottom - 22;
    // The division below truncates toward zero, so without this return a start slightly past the
    // limit would still give a capacity of 1.
    if (first_y > limit) return;
    // On a 224-high frame the limit is 194, so a list starting at 56 holds 138 / 10 + 1 = 14 rows.
    const int32_t capacity = (limit - first_y) / ROW_PITCH + 1;
    const int32_t first = menu_first_visible_row(rows, selected, capacity);
    const int32_t count = static_cast<int32_t>(rows.size());
    for (int32_t i = first; i < count && i < first + capacity; ++i)
        draw_row(rows[static_cast<size_t>(i)], i == selected, first_y + ROW_PITCH * (i - first), px, w, h, p);
}

// The order of the tests matters: the sound test comes before the general line, and a locked mixer
// hides the help of its sub-pages. A tab out of range matches none of them and gets the general
// line.
const char* help_text(const MenuState& m) {
    if (menu_on_sound_test(m)) return "UP/DN SEL  ENTER PLAY  BACK STOP";
    if (m.tab == TAB_CONTROLS && m.controls_page == 1) {
        if (m.capture < 0) return "UP/DN SEL  ENTER BIND  BACKSPACE BACK";
        if (m.capture < 120) return "PRESS A CONTROLLER BUTTON  BACKSPACE CANCEL";
        return "MOVE STICK OR TRIGGER  BACKSPACE CANCEL";
    }
    if (m.tab == TAB_CONTROLS && m.controls_page == 2) return "UP/DN SEL  L/R CHG  BACKSPACE BACK";
    if (m.tab == TAB_MIXER) {
        if (m.mixer_locked != 0) return "ENTER ENABLE MIXER  BACKSPACE BACK";
        if (m.mixer_page == 3) return "L/R SEL UP/DN VOL S SOLO BACKSPACE BACK";
        if (m.mixer_page == 0)
            return m.send_target == 1 ? "L/R SEL UP/DN VOL +/- REVERB S SOLO R CHORUS"
                                      : "L/R SEL UP/DN VOL +/- CHORUS S SOLO R REVERB";
        // Any other sub-page value lists the reverb rows, so it gets their help.
        return "UP/DN SEL L/R CHG ENTER TGL BACKSPACE BACK";
    }
    return "UP/DN SEL  L/R CHG  Q/E TAB  ENTER OK  TAB EXIT";
}

}  // namespace

MenuPanel menu_panel(int32_t width, int32_t height) {
    MenuPanel p{};
    // The panel leaves 4 pixels on each side until it reaches its largest size, 304 x 208. A 512 x
    // 224 frame puts it at left 104, top 8.
    p.width = std::min(width, 312) - 8;
    p.height = std::min(height, 216) - 8;
    p.left = (width - p.width) / 2;
    p.top = (height - p.height) / 2;
    p.right = p.left + p.width;
    p.bottom = p.top + p.height;
    return p;
}

int32_t menu_first_visible_row(const std::vector<MenuItem>& rows, int32_t selected, int32_t capacity) {
    const int32_t count = static_cast<int32_t>(rows.size());
    if (capacity <= 0 || count <= capacity) return 0;
    // Scrolls just far enough to put the selection on the last visible line: with a capacity of
    // 14, selected row 16 gives 3.
    int32_t first = std::max(0, selected - capacity + 1);
    bool last_selectable = true;
    for (int32_t i = selected + 1; i < count; ++i)
        if (rows[static_cast<size_t>(i)].kind != ITEM_INFO) last_selectable = false;
    // With 20 rows and only info rows after row 16, the start moves from 3 to 6, which shows the
    // tail the cursor cannot reach.
    if (last_selectable) first = std::max(first, count - capacity);
    // A long info tail could push the start past the selection: 40 rows would ask for 26, and this
    // holds it at 16.
    return std::clamp(first, 0, std::max(0, selected));
}

void draw_menu(const MenuState& m, uint32_t* px, int32_t w, int32_t h) {
    if (px == nullptr || m.open == 0 || m.settings == nullptr) return;
    const std::vector<MenuItem> rows = build_menu_items(m);
    // The limited row is a local copy; the stored m.row may lie outside the current page's list
    // and stays as it is.
    const int32_t selected = rows.empty() ? 0 : std::clamp(m.row, 0, static_cast<int32_t>(rows.size()) - 1);
    const MenuPanel p = menu_panel(w, h);

    // Keeping 32 of 256 lets an eighth of the picture show through the panel.
    tint_rect(px, w, h, p.left, p.top, p.width, p.height, MENU_PANEL_TINT, 32);
    draw_outline(px, w, h, p.left, p.top, p.width, p.height, 2, MENU_BORDER);
    draw_text_medium(px, w, h, p.left + 8, p.top + 8, "Vornak", MENU_TITLE);
    fill_rect(px, w, h, p.left + 8, p.top + 17, 78, 1, MENU_TITLE);
    draw_text_small(px, w, h, p.right - 78, p.top + 9, "QUASTEL 2026", MENU_QUIET);
    draw_tabs(m, px, w, h, p);

    // The page drawers below take the panel's left and top; the mixer bodies draw their own rows.
    const int32_t tab = shown_tab(m.tab);
    int32_t first_row_y = p.top + 48;
    bool draw_list = true;
    if (tab == TAB_SOUND && m.sound_page == 1) {
        draw_text_small(px, w, h, p.left + 10, p.top + 44, "SOUND TEST", MENU_HIGHLIGHT);
        // The page head occupies top + 44 to top + 48, so the list starts 10 lower than the
        // default to clear it.
        first_row_y = p.top + 58;
    } else if (tab == TAB_CONTROLS && m.controls_page == 1) {
        draw_bindings_head(m, rows, selected, px, w, h, p);
        first_row_y = p.top + 58;
    } else if (tab == TAB_CONTROLS && m.controls_page == 2) {
        draw_steering_setup(m, px, w, h, p.left, p.top);
        first_row_y = p.top + 116;
    } else if (tab == TAB_MIXER) {
        // Same choice of body as the row list: an unknown sub-page value is the reverb page.
        if (m.mixer_page == 0) draw_mixer_page(m, px, w, h, p.left, p.top);
        else if (m.mixer_page == 1) draw_chorus_page(m, px, w, h, p.left, p.top);
        else if (m.mixer_page == 3) draw_sfx_lanes_page(m, px, w, h, p.left, p.top);
        else draw_reverb_page(m, px, w, h, p.left, p.top);
        draw_list = false;
    }
    if (draw_list) {
        draw_rows(rows, selected, first_row_y, px, w, h, p);
        if (tab == TAB_CONTROLS && m.controls_page == 0) draw_controls_legend(px, w, h, p.left, p.top);
    }
    // This has to follow the page body, since it darkens what is already drawn there before
    // writing the message on top.
    if (tab == TAB_MIXER && m.mixer_locked != 0) {
        darken_rect(px, w, h, p.left + 8, p.top + 40, p.width - 16, 11, 36);
        draw_text_small(px, w, h, p.left + 12, p.top + 43, "MIXER LOCKED - PRESS ENTER TO ENABLE", MENU_HIGHLIGHT);
    }
    draw_text_small(px, w, h, p.left + 8, p.bottom - 12, help_text(m), MENU_QUIET);
}

}  // namespace vornak

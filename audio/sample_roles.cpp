#include "audio/sample_roles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/system/input_file.h"

namespace vornak {

SampleRoles sample_roles = {};

namespace {

struct Keyword {
    const char* text;
    uint8_t value;
};

constexpr Keyword ROLE_WORDS[] = {{"MUSIC", ROLE_MUSIC}, {"SFX", ROLE_SFX}, {"ENGINE", ROLE_ENGINE}};

constexpr Keyword KIND_WORDS[] = {
    {"M", KIND_MALE},      {"MALE", KIND_MALE},           {"F", KIND_FEMALE},
    {"FEMALE", KIND_FEMALE}, {"A", KIND_ANNOUNCER},       {"ANN", KIND_ANNOUNCER},
    {"ANNOUNCER", KIND_ANNOUNCER}, {"E", KIND_ENEMY},     {"EN", KIND_ENEMY},
    {"ENEMY", KIND_ENEMY},
};

constexpr Keyword EVENT_WORDS[] = {
    {"P", EVENT_PASSING},       {"PASS", EVENT_PASSING},      {"PASSING", EVENT_PASSING},
    {"W", EVENT_WALLHIT},       {"WH", EVENT_WALLHIT},        {"WALL", EVENT_WALLHIT},
    {"WALLHIT", EVENT_WALLHIT}, {"WALL_HIT", EVENT_WALLHIT},  {"WALL-HIT", EVENT_WALLHIT},
    {"HIT", EVENT_WALLHIT},     {"H", EVENT_WALLHIT},         {"ENEMYHIT", EVENT_ENEMYHIT},
    {"ENEMY_HIT", EVENT_ENEMYHIT}, {"ENEMY-HIT", EVENT_ENEMYHIT}, {"EH", EVENT_ENEMYHIT},
    {"X", EVENT_ENEMYHIT},
};

template <size_t N>
bool lookup(const Keyword (&words)[N], const std::string& item, uint8_t& value) {
    // Only a whole-word match writes the value; otherwise the caller's table entry stays as it
    // was.
    for (const Keyword& w : words) {
        if (item == w.text) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// strtol in base 16: blanks, sign and "0x" allowed, stops at the first non-digit.
bool parse_key(const std::string& text, long& key) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't reset it, so an old error would reject a good key.
    errno = 0;
    key = std::strtol(begin, &end, 16);
    return end != begin && errno == 0;
}

void apply_line(const std::string& line, SampleRoles& roles) {
    if (line.empty() || line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    long key = 0;
    // Key 0 is refused, so sample 0 keeps its cleared entries.
    if (!parse_key(line.substr(0, eq), key) || key < 1 || key > 255) return;

    std::string value;
    for (size_t i = eq + 1; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // Blanks go even inside a word, so "wall hit" matches WALLHIT, and upper case matches the
        // word tables.
        if (!std::isspace(c)) value.push_back(static_cast<char>(std::toupper(c)));
    }

    // Starting with one item keeps items[0] valid for an empty value.
    std::vector<std::string> items(1);
    for (char c : value) {
        if (c == ',') {
            items.emplace_back();
        } else {
            items.back().push_back(c);
        }
    }

    const size_t k = static_cast<size_t>(key);
    // The first item can set just the role; later ones are tried as a kind, then as an event. The
    // line "47=sfx, m, pass" gives sample 0x47 the effect role, male kind and passing event, while
    // "47=,m" leaves its role alone.
    lookup(ROLE_WORDS, items[0], roles.role[k]);
    for (size_t i = 1; i < items.size(); ++i) {
        if (!lookup(KIND_WORDS, items[i], roles.kind[k])) lookup(EVENT_WORDS, items[i], roles.event[k]);
    }
}

}  // namespace

// Zero is the NONE value of all three enums.
void clear_sample_roles(SampleRoles& roles) { std::memset(&roles, 0, sizeof roles); }

void read_sample_roles(const std::string& path, SampleRoles& roles) {
    clear_sample_roles(roles);
    // One short line per sample number at most, and comments.
    constexpr uint64_t ROLES_FILE_MAX_BYTES = 64 * 1024;
    std::string content, error;
    const InputFileStatus status = read_input_file(path, ROLES_FILE_MAX_BYTES, content, error);
    if (status != InputFileStatus::ok) {
        if (status != InputFileStatus::absent) std::fprintf(stderr, "[audio] %s\n", error.c_str());
        return;
    }
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        apply_line(line, roles);
    }
}

}  // namespace vornak

// Option table, number readers and usage text.
#include "host/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vornak {

namespace {

// Turns the argument array into an Options object by looking each argument up in a table that
// pairs an option name with a kind and a pointer to the Options field it sets. The kind decides
// whether the next argument is consumed as a value and which reader converts it. Parsing runs left
// to right in one pass, so a repeated option keeps its last value, and an early stop returns the
// fields set so far. The usage text is a separate literal, not built from the table.
enum class Kind { flag, decimal, any_base, text, help };

// The kind selects which of the three field pointers parse_command_line dereferences, so that one
// must be non-null. The help entries leave them all null, because parsing returns before using
// any.
struct OptionSpec {
    const char* name;
    Kind kind;
    bool Options::*flag = nullptr;
    int32_t Options::*number = nullptr;
    std::string Options::*text = nullptr;
    bool Options::*given = nullptr;  // also set when the option appears
};

// These helpers fill OptionSpec by position, so reordering its members means changing the nullptr
// placeholders here too.
constexpr OptionSpec flag(const char* name, bool Options::*field) { return {name, Kind::flag, field}; }
constexpr OptionSpec decimal(const char* name, int32_t Options::*field, bool Options::*given = nullptr) {
    return {name, Kind::decimal, nullptr, field, nullptr, given};
}
constexpr OptionSpec any_base(const char* name, int32_t Options::*field) {
    return {name, Kind::any_base, nullptr, field};
}
constexpr OptionSpec text(const char* name, std::string Options::*field) {
    return {name, Kind::text, nullptr, nullptr, field};
}

// Names are matched exactly and in full: "--scale 3" is two arguments, while "--scale=3" matches
// no entry.
const OptionSpec option_table[] = {
    text("--rom", &Options::rom_dir),
    flag("--play", &Options::play),
    flag("--menu", &Options::menu),
    flag("--widescreen", &Options::widescreen),
    decimal("--scale", &Options::scale, &Options::scale_given),
    flag("--verbose", &Options::verbose),
    decimal("--frames", &Options::frames),
    flag("--auto-start", &Options::auto_start),
    flag("--autoplay", &Options::autoplay),
    flag("--start-only", &Options::start_only),
    flag("--coin-only", &Options::coin_only),
    decimal("--coin-frame", &Options::coin_frame),
    flag("--push-start", &Options::push_start),
    any_base("--dip-a", &Options::dip_a),
    any_base("--dip-b", &Options::dip_b),
    text("--trace", &Options::trace_path),
    decimal("--trace-line", &Options::trace_line),
    text("--dump-ram", &Options::dump_prefix),
    decimal("--dump-line", &Options::dump_line),
    flag("--tap-ff0e", &Options::tap_ff0e),
    any_base("--steer", &Options::steer),
    flag("--audio-trace", &Options::audio_trace),
    text("--wav", &Options::wav_path),
    text("--sound-log", &Options::sound_log),
    text("--sample-log", &Options::sample_log),
    text("--screenshot", &Options::screenshot),
    decimal("--slice", &Options::slice),
    flag("--forward", &Options::forward),
    flag("--interp", &Options::interp),
    text("--coverage", &Options::coverage_path),
    flag("--selftest", &Options::selftest),
    flag("--videotest", &Options::videotest),
    flag("--fallbacktest", &Options::fallbacktest),
    flag("--windowtest", &Options::windowtest),
    flag("--menutest", &Options::menutest),
    flag("--inputtest", &Options::inputtest),
    flag("--crash-test", &Options::crash_test),
    decimal("--crash-test-frame", &Options::crash_test_frame),
    flag("--crash-test-cpp", &Options::crash_test_cpp),
    text("--dump-fb", &Options::dump_fb),
    flag("--bsp-tap", &Options::bsp_tap),
    flag("--interp-suby", &Options::interp_suby),
    flag("--headless", &Options::headless),
    {"--help", Kind::help},
    {"-h", Kind::help},
};

// Base 0 lets strtoll choose the base from the prefix: "0x1F" gives 31 and "010" gives 8, whereas
// base 10 reads "010" as 10. Characters after the number are ignored, so "12abc" gives 12.
int32_t read_number(const char* text, int base) {
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, base);
    // strtoll leaves end at the start of the text when it finds no digits, which also covers an
    // empty string.
    if (end == text) return 0;
    // strtoll saturates at its own range and reports ERANGE; either way the nearest bound wins.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    // The bounds checks above make this narrowing lossless.
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t read_decimal(const char* text) { return read_number(text, 10); }

int32_t read_any_base(const char* text) { return read_number(text, 0); }

ParseResult parse_command_line(int argc, const char* const* argv) {
    ParseResult result;
    Options& options = result.options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : option_table) {
            if (std::strcmp(candidate.name, argument) == 0) {
                spec = &candidate;
                break;
            }
        }
        // The value is checked for here, before the switch, so argv[++i] below stays within argc.
        // Its content is not inspected: "--rom --play" sets rom_dir to "--play" and leaves play
        // false, and "--steer -5" can pass a negative number.
        const bool takes_value = spec && (spec->kind == Kind::decimal || spec->kind == Kind::any_base ||
                                          spec->kind == Kind::text);
        if (!spec || (takes_value && i + 1 >= argc)) {
            result.status = ParseStatus::unknown;
            result.bad_argument = argument;
            return result;
        }
        switch (spec->kind) {
            // Later arguments are not looked at, so "--help --bogus" reports help while "--bogus
            // --help" reports unknown.
            case Kind::help: result.status = ParseStatus::help; return result;
            case Kind::flag: options.*(spec->flag) = true; break;
            case Kind::decimal: options.*(spec->number) = read_decimal(argv[++i]); break;
            case Kind::any_base: options.*(spec->number) = read_any_base(argv[++i]); break;
            case Kind::text: options.*(spec->text) = argv[++i]; break;
        }
        // Records that the option appeared, which the value cannot show: "--scale 3" equals the
        // default but still sets scale_given.
        if (spec->given) options.*(spec->given) = true;
    }
    return result;
}

std::string usage_text(const char* program) {
    // A null program name falls back to "vornak". The leading std::string makes each + a string
    // concatenation, since two char pointers cannot be added.
    return std::string("usage: ") + (program ? program : "vornak") +
           " [--rom DIR] [--play] [--menu] [--widescreen] [--scale N] [--verbose] [--frames N]"
           " [--auto-start] [--autoplay] [--start-only] [--coin-only] [--coin-frame N] [--push-start]"
           " [--dip-a N] [--dip-b N] [--trace FILE] [--trace-line N] [--dump-ram PREFIX] [--dump-line N]"
           " [--tap-ff0e] [--steer N] [--audio-trace] [--wav FILE] [--sound-log FILE] [--sample-log FILE]"
           " [--screenshot FILE] [--slice N] [--forward] [--interp] [--coverage FILE] [--selftest]"
           " [--videotest] [--fallbacktest] [--windowtest] [--menutest] [--inputtest] [--crash-test]"
           " [--crash-test-frame N] [--crash-test-cpp]\n";
}

}  // namespace vornak

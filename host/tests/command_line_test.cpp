// The option table and the number readers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace vornak {
namespace {

// Puts a program name in front, since the parser gets the same count and pointer array as a real
// main. The vector is a copy, so the caller's list stays as it was. No null pointer closes the
// array, so the parser has to go by the count.
ParseResult parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vornak");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

// Runs each text through both readers, because options differ in which one they use. Both skip
// leading blanks, accept a sign, stop at the first character that is no digit and give 0 when no
// digit was read.
TEST(NumberReaders, DecimalAndAnyBase) {
    struct Case {
        const char* text;
        int32_t decimal;
        int32_t any_base;
    };
    // The columns part where a prefix matters: "0x10" is 0 in decimal, which stops at the x, and
    // 16 in the other reader; "010" is 10 against octal 8. Values outside 32 bits are held at
    // INT32_MIN or INT32_MAX instead of wrapping, so 2147483648 reads as 2147483647.
    const Case cases[] = {
        {"12", 12, 12},
        {"-5", -5, -5},
        {"+7", 7, 7},
        {"  9", 9, 9},
        {"abc", 0, 0},
        {"", 0, 0},
        {"12abc", 12, 12},
        {"0x10", 0, 16},
        {"0X1f", 0, 31},
        {"010", 10, 8},
        {"08", 8, 0},  // octal stops at the 8
        {"2147483647", INT32_MAX, INT32_MAX},
        {"2147483648", INT32_MAX, INT32_MAX},
        {"99999999999999999999999", INT32_MAX, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-99999999999", INT32_MIN, INT32_MIN},
        {"0xFFFFFFFFFF", 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        // The quoted text in the message tells the empty string and the one with leading blanks
        // apart when a row fails.
        EXPECT_EQ(read_decimal(c.text), c.decimal) << '"' << c.text << '"';
        EXPECT_EQ(read_any_base(c.text), c.any_base) << '"' << c.text << '"';
    }
    // A null text counts as 0, like one without digits.
    EXPECT_EQ(read_decimal(nullptr), 0);
}

TEST(CommandLine, DefaultsWithoutOptions) {
    const ParseResult r = parse({});
    // A fatal check, so the defaults below are not judged on a result whose parse failed.
    ASSERT_EQ(r.status, ParseStatus::ok);
    const Options& o = r.options;
    EXPECT_EQ(o.rom_dir, "work/roms");
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.coin_frame, 60);
    EXPECT_EQ(o.dip_a, -1);
    EXPECT_EQ(o.dip_b, -1);
    EXPECT_EQ(o.trace_line, -1);
    EXPECT_EQ(o.dump_line, -1);
    EXPECT_EQ(o.steer, -1);
    EXPECT_EQ(o.slice, 8);
    EXPECT_EQ(o.scale, 3);
    EXPECT_FALSE(o.scale_given);
    EXPECT_EQ(o.crash_test_frame, -1);
    // Four flags share one check: a failure says that at least one of them starts out true, not
    // which.
    EXPECT_FALSE(o.play || o.verbose || o.interp || o.push_start);
}

// Every option reaches its own field.
TEST(CommandLine, EachOptionSetsItsField) {
    // A pointer to member ties each option to the field it must set, so one loop covers the table.
    // A new flag needs just one more row here.
    struct FlagCase {
        const char* option;
        bool Options::*field;
    };
    const FlagCase flags[] = {
        {"--play", &Options::play},
        {"--menu", &Options::menu},
        {"--widescreen", &Options::widescreen},
        {"--verbose", &Options::verbose},
        {"--auto-start", &Options::auto_start},
        {"--autoplay", &Options::autoplay},
        {"--start-only", &Options::start_only},
        {"--coin-only", &Options::coin_only},
        {"--push-start", &Options::push_start},
        {"--tap-ff0e", &Options::tap_ff0e},
        {"--audio-trace", &Options::audio_trace},
        {"--forward", &Options::forward},
        {"--interp", &Options::interp},
        {"--selftest", &Options::selftest},
        {"--videotest", &Options::videotest},
        {"--fallbacktest", &Options::fallbacktest},
        {"--windowtest", &Options::windowtest},
        {"--menutest", &Options::menutest},
        {"--inputtest", &Options::inputtest},
        {"--crash-test", &Options::crash_test},
        {"--crash-test-cpp", &Options::crash_test_cpp},
        {"--bsp-tap", &Options::bsp_tap},
        {"--interp-suby", &Options::interp_suby},
        {"--headless", &Options::headless},
    };
    for (const FlagCase& c : flags) {
        // Each row is parsed alone and starts from fresh defaults, so a flag set by an earlier row
        // cannot make a later one pass.
        const ParseResult r = parse({c.option});
        ASSERT_EQ(r.status, ParseStatus::ok) << c.option;
        EXPECT_TRUE(r.options.*c.field) << c.option;
    }

    // Besides the field, each row fixes which number reader the option uses. "--dip-b 017" is
    // octal, 1 * 8 + 7 = 15, and "--steer 0x100" is 256, while "--frames 0x10" stops at the x and
    // gives 0.
    struct NumberCase {
        const char* option;
        const char* value;
        int32_t Options::*field;
        int32_t expected;
    };
    // Zero and negative values are stored as given: "--slice 0" stays 0, and "--trace-line -3"
    // takes -3 as its value, not as another option.
    const NumberCase numbers[] = {
        {"--scale", "4", &Options::scale, 4},
        {"--frames", "300", &Options::frames, 300},
        {"--coin-frame", "7", &Options::coin_frame, 7},
        {"--dip-a", "0xF0", &Options::dip_a, 0xF0},
        {"--dip-b", "017", &Options::dip_b, 15},
        {"--trace-line", "-3", &Options::trace_line, -3},
        {"--dump-line", "12", &Options::dump_line, 12},
        {"--steer", "0x100", &Options::steer, 256},
        {"--slice", "0", &Options::slice, 0},
        {"--crash-test-frame", "9", &Options::crash_test_frame, 9},
        {"--frames", "0x10", &Options::frames, 0},  // decimal only
    };
    for (const NumberCase& c : numbers) {
        // Option and value go in as two separate arguments, the form the parser expects; the
        // joined form with an equals sign is not tried here.
        const ParseResult r = parse({c.option, c.value});
        ASSERT_EQ(r.status, ParseStatus::ok) << c.option;
        EXPECT_EQ(r.options.*c.field, c.expected) << c.option << " " << c.value;
    }

    struct TextCase {
        const char* option;
        std::string Options::*field;
    };
    const TextCase texts[] = {
        {"--rom", &Options::rom_dir},         {"--trace", &Options::trace_path},
        {"--dump-ram", &Options::dump_prefix}, {"--wav", &Options::wav_path},
        {"--sound-log", &Options::sound_log}, {"--sample-log", &Options::sample_log},
        {"--screenshot", &Options::screenshot}, {"--coverage", &Options::coverage_path},
        {"--dump-fb", &Options::dump_fb},
    };
    for (const TextCase& c : texts) {
        // The path is just text to the parser and need not exist. One value serves all rows
        // because each row has its own result.
        const ParseResult r = parse({c.option, "some/file"});
        ASSERT_EQ(r.status, ParseStatus::ok) << c.option;
        EXPECT_EQ(r.options.*c.field, "some/file") << c.option;
    }
}

// The value 3 equals the default scale, so the number alone cannot show whether the user chose it;
// the separate flag does.
TEST(CommandLine, ScaleRemembersThatItWasGiven) {
    EXPECT_TRUE(parse({"--scale", "3"}).options.scale_given);
    EXPECT_FALSE(parse({"--frames", "3"}).options.scale_given);
}

// The two options are interleaved, so each must keep its own last value: 9 replaces 5 and "b"
// replaces "a", with no error for the repeat.
TEST(CommandLine, LaterOptionsOverrideEarlierOnes) {
    const ParseResult r = parse({"--frames", "5", "--rom", "a", "--frames", "9", "--rom", "b"});
    EXPECT_EQ(r.options.frames, 9);
    EXPECT_EQ(r.options.rom_dir, "b");
}

// Parsing ends at the first argument that decides the outcome. With "--bogus" before "--help" the
// status is unknown, and with "--help" before "--bogus" it is help. Names must match in case and
// with their dashes.
TEST(CommandLine, UnknownArgumentsAndHelp) {
    struct Case {
        std::vector<const char*> args;
        ParseStatus status;
        const char* bad;
    };
    // A value option at the end has nothing to consume, so it is itself reported as the bad
    // argument. In "--rom --help" the second word is consumed as the folder, so no help is asked
    // for. When nothing is wrong the bad argument is empty.
    const Case cases[] = {
        {{"-x"}, ParseStatus::unknown, "-x"},
        {{"--frames", "5", "--bogus", "--help"}, ParseStatus::unknown, "--bogus"},
        {{"--dip-a"}, ParseStatus::unknown, "--dip-a"},      // a value option as the last argument
        {{"--frames", "3", "--rom"}, ParseStatus::unknown, "--rom"},
        {{"frames"}, ParseStatus::unknown, "frames"},
        {{"--FRAMES", "3"}, ParseStatus::unknown, "--FRAMES"},
        {{"-h"}, ParseStatus::help, ""},
        {{"--verbose", "--help", "--bogus"}, ParseStatus::help, ""},
        {{"--rom", "--help"}, ParseStatus::ok, ""},  // the value of --rom, not an option
    };
    for (const Case& c : cases) {
        const ParseResult r = parse(c.args);
        // The first argument labels the row in a failure message; two rows begin with "--frames",
        // so look at the expected status as well.
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.bad_argument, c.bad) << c.args[0];
    }
}

TEST(CommandLine, UsageTextNamesTheProgram) {
    const std::string usage = usage_text("./vornak");
    // A reverse search limited to position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(usage.rfind("usage: ./vornak [--rom DIR] [--play] [--menu] [--widescreen] [--scale N]", 0), 0u);
    EXPECT_NE(usage.find(" [--crash-test] [--crash-test-frame N] [--crash-test-cpp]\n"), std::string::npos);
    EXPECT_EQ(usage.find("--dump-fb"), std::string::npos);  // parsed but not listed
    EXPECT_EQ(usage.back(), '\n');
    // The first newline is also the last character, so the usage text is one single line however
    // many options it lists.
    EXPECT_EQ(usage.find('\n'), usage.size() - 1);
}

// The whole line, byte for byte: every listed option in its place, one blank between them.
TEST(CommandLine, UsageTextIsExact) {
    // Each piece starts with a blank and only the last ends in a newline, so the joined pieces
    // keep one blank between options. A newly listed option must be added here at the same place
    // as in the usage text.
    const std::string options =
        " [--rom DIR] [--play] [--menu] [--widescreen] [--scale N] [--verbose] [--frames N] [--auto-start]"
        " [--autoplay] [--start-only] [--coin-only] [--coin-frame N] [--push-start] [--dip-a N] [--dip-b N]"
        " [--trace FILE] [--trace-line N] [--dump-ram PREFIX] [--dump-line N] [--tap-ff0e] [--steer N]"
        " [--audio-trace] [--wav FILE] [--sound-log FILE] [--sample-log FILE] [--screenshot FILE] [--slice N]"
        " [--forward] [--interp] [--coverage FILE] [--selftest] [--videotest] [--fallbacktest] [--windowtest]"
        " [--menutest] [--inputtest] [--crash-test] [--crash-test-frame N] [--crash-test-cpp]\n";
    // The program name has to appear exactly as passed: folders, backslashes and a blank inside
    // the path are neither cut, quoted nor escaped.
    const char* const programs[] = {"vornak", "./vornak", "C:\\games\\vornak.exe", "/opt/x y/vornak"};
    for (const char* program : programs) {
        EXPECT_EQ(usage_text(program), std::string("usage: ") + program + options) << program;
    }
}

}  // namespace
}  // namespace vornak

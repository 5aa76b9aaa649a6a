// The program's command line: every option with its default, the number readers and the
// usage text.
#pragma once

#include <cstdint>
#include <string>

namespace vornak {

struct Options {
    std::string rom_dir = "work/roms";
    // Where the shipped samples/ and gamecontrollerdb.txt are read: the executable's folder
    // for a start without arguments; empty (the current folder) otherwise. No option sets it.
    std::string shipped_folder;
    bool play = false;
    bool menu = false;
    bool widescreen = false;
    int32_t scale = 3;
    bool scale_given = false;
    bool verbose = false;
    int32_t frames = 0;
    bool auto_start = false;
    bool autoplay = false;
    bool start_only = false;
    bool coin_only = false;
    int32_t coin_frame = 60;
    bool push_start = false;
    int32_t dip_a = -1;
    int32_t dip_b = -1;
    std::string trace_path;
    int32_t trace_line = -1;
    std::string dump_prefix;
    int32_t dump_line = -1;
    bool tap_ff0e = false;
    int32_t steer = -1;
    bool audio_trace = false;
    std::string wav_path;
    std::string sound_log;
    std::string sample_log;
    std::string screenshot;
    int32_t slice = 8;
    bool forward = false;
    bool interp = false;
    std::string coverage_path;
    bool selftest = false;
    bool videotest = false;
    bool fallbacktest = false;
    bool windowtest = false;
    bool menutest = false;
    bool inputtest = false;
    bool crash_test = false;
    int32_t crash_test_frame = -1;
    bool crash_test_cpp = false;
    std::string dump_fb;
    bool bsp_tap = false;
    bool interp_suby = false;
    bool headless = false;
};

enum class ParseStatus { ok, help, unknown };

struct ParseResult {
    ParseStatus status = ParseStatus::ok;
    Options options;
    std::string bad_argument;  // the unknown option (or value option without its value)
};

// Arguments 1 .. argc - 1, first to last; stops at the first help or unknown argument.
ParseResult parse_command_line(int argc, const char* const* argv);

// Decimal: optional blanks and sign, then digits; text that is not a number gives 0 and a
// number beyond the 32-bit range gives the nearest bound.
int32_t read_decimal(const char* text);
// As read_decimal, also accepting 0x-hexadecimal and 0-octal numbers.
int32_t read_any_base(const char* text);

std::string usage_text(const char* program);

}  // namespace vornak

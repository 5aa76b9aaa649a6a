// Start-up in its fixed order: command line, test modes, Machine, ROM images, translated
// tables, options, reset, logs, then the run.
#include "host/entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/audio.h"
#include "board/bus.h"
#include "board/debug_output.h"
#include "board/machine.h"
#include "board/translated.h"
#include "host/command_line.h"
#include "host/crash/crash_report.h"
#include "host/play/frontend.h"
#include "host/headless.h"
#include "host/romprep/rom_prep.h"
#include "host/run_outputs.h"
#include "settings/settings.h"
#include "host/test_modes.h"
#include "menu/self_tests.h"
#include "platform/system/path_text.h"
#include "platform/system/system.h"

namespace vornak {

namespace {

// Takes the program from its arguments to an exit code. vornak_main parses the options, ends early
// for help, bad arguments or a test mode, and otherwise builds one Machine and passes it through
// the helpers here: tables installed, options configured, machine reset, run options applied, then
// a play or headless run. Run options come after the reset, so the reset cannot undo them. Its
// returns go through finish, which flushes both output streams.
struct TableRef {
    const TranslatedEntry* pairs;
    // Held as a pointer, so the number is read at install time; null in either field marks the
    // table as missing.
    const uint64_t* count;
};

// The order of the CPUs: main, sub X, sub Y.
const TableRef cpu_tables[CPU_COUNT] = {
    {translated_main_table, &translated_main_count},
    {translated_subx_table, &translated_subx_count},
    {translated_suby_table, &translated_suby_count},
};

// The test modes in their order; the first one given wins. A mode
// without a runner is not part of this build yet.
struct TestMode {
    const char* option;
    bool (*given)(const Options&);
    // May be null, in which case vornak_main calls not_available with the option's name.
    int (*run)();
};

const TestMode test_modes[] = {
    {"--selftest", [](const Options& o) { return o.selftest; },
     [] { return run_selftest(SELFTEST_IMAGE, linked_test_table(), SELFTEST_PICTURE); }},
    {"--videotest", [](const Options& o) { return o.videotest; }, [] { return run_videotest(VIDEOTEST_PICTURE); }},
    {"--fallbacktest", [](const Options& o) { return o.fallbacktest; },
     [] { return run_fallbacktest(SELFTEST_IMAGE, linked_test_table()); }},
    {"--windowtest", [](const Options& o) { return o.windowtest; }, [] { return run_windowtest(); }},
    {"--menutest", [](const Options& o) { return o.menutest; }, run_menu_test},
    {"--inputtest", [](const Options& o) { return o.inputtest; }, run_input_test},
};

// Returns the failure code, so that it can stand in for a runner's result.
int not_available(const char* what) {
    std::fprintf(stderr, "vornak: %s is not available in this build\n", what);
    return EXIT_FAILURE_RUN;
}

const char* const PROGRAM_TAG = "vornak: ";

// Where the region images come from: the README's steps.
const char* const ROM_FOLDER_HINT =
    "vornak: --rom names the folder of the seven region images (main.bin, subx.bin, suby.bin, ysprite.bin, "
    "bsprite.bin, z80.bin, pcm.bin); \"The ROM set\" in README.md says how to make them\n";

// The stderr lines as a message box shows them: without the program's tag, without the last
// line end.
std::string without_program_tags(const std::string& lines) {
    std::string text;
    for (size_t at = 0; at < lines.size();) {
        const size_t end = std::min(lines.find('\n', at), lines.size());
        std::string line = lines.substr(at, end - at);
        if (line.starts_with(PROGRAM_TAG)) line.erase(0, std::strlen(PROGRAM_TAG));
        text += (text.empty() ? "" : "\n") + line;
        at = end + 1;
    }
    return text;
}

int finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}

}  // namespace

bool install_translated_tables(Machine& machine) {
    bool complete = true;
    for (uint32_t cpu = 0; cpu < CPU_COUNT; ++cpu) {
        const TableRef& table = cpu_tables[cpu];
        if (linked_address(table.pairs) && linked_address(table.count)) {
            install_translated_table(machine, cpu, table.pairs, *table.count);
        } else {
            complete = false;
        }
    }
    return complete;
}

void configure_machine(Machine& machine, const Options& options) {
    if (options.interp) {
        for (uint32_t cpu = 0; cpu < CPU_COUNT; ++cpu) disable_routines(machine, cpu);
    } else if (options.interp_suby) {
        disable_routines(machine, CPU_SUBY);
    }
    machine.reverse_order = options.forward ? 0 : 1;
    machine.slice = options.slice;
    machine.trace_line = options.trace_line;
    machine.dump_line = options.dump_line;
    machine.dump_prefix = options.dump_prefix;
    machine.shipped_folder = options.shipped_folder;
    if (options.widescreen) {
        machine.wide = 1;
        machine.view = 426;
        machine.x0 = -53;
    }
}

void apply_run_options(Machine& machine, const Options& options) {
    if (!options.sound_log.empty() && !open_event_log(machine, options.sound_log)) {
        std::fprintf(stderr, "vornak: cannot open sound log '%s'\n", options.sound_log.c_str());
    }
    if (!options.sample_log.empty() && !open_sample_log(machine, options.sample_log)) {
        std::fprintf(stderr, "vornak: cannot open sample log '%s'\n", options.sample_log.c_str());
    }
    machine.start_gate = options.push_start ? 1 : 0;
    // Dip-switch banks are 8 bits wide; a larger value keeps its low byte.
    if (options.dip_a >= 0) machine.swa = static_cast<uint8_t>(options.dip_a);
    if (options.dip_b >= 0) machine.swb = static_cast<uint8_t>(options.dip_b);
    machine.verbose = (options.verbose || !options.trace_path.empty()) ? 1 : 0;
    machine.audio_trace = options.audio_trace ? 1 : 0;
    if (machine.audio) machine.audio->set_trace(machine.audio_trace != 0);
}

int run_play_mode(Machine& machine, const Options& options) {
    return run_play_mode(machine, options, VirtualVideo::refuse);
}

int run_play_mode(Machine& machine, const Options& options, VirtualVideo virtual_video) {
    Settings settings;
    load_settings(settings, SETTINGS_FILE);  // a missing file keeps the defaults
    if (options.widescreen) settings.aspect = 1;
    if (options.scale_given) settings.scale = options.scale;
    if (options.autoplay) settings.autoplay = 1;
    if (options.verbose) settings.show_fps = 1;
    // The settings' dip switches replace --dip-a and --dip-b.
    machine.swa = settings_swa(settings);
    machine.swb = settings_swb(settings);
    const bool shown = run_frontend(machine, settings, options.frames, true, options.menu, virtual_video);
    print_coverage_summary(machine, options.coverage_path, options.verbose);
    // Without a window there was no play: the frontend has said why.
    return shown ? EXIT_OK : EXIT_FAILURE_RUN;
}

void show_preparation_failure(const std::string& text, ShowBox show_box) {
    watchdog_pause();
    show_box("Vornak", text.c_str());
    watchdog_heartbeat();
}

RomPrepResult prepare_start_without_arguments(const std::string& executable_folder, const std::string& data_folder,
                                              Options& options) {
    if (!executable_folder.empty()) set_current_folder(executable_folder.c_str());
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::absolute(path_from_utf8(data_folder_of(data_folder)), ec);
    const RomPrepResult prepared = prepare_roms(data_folder);
    // Preparation has made the folder where it could; the returned images' folder is absolute.
    if (!ec) set_current_folder(utf8_from_path(data).c_str());
    if (prepared.ok) {
        options.rom_dir = prepared.rom_dir;
        options.shipped_folder = executable_folder;
        options.play = true;
    }
    return prepared;
}

int vornak_main(int argc, const char* const* argv, ShowBox show_box) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "vornak";

    const ParseResult parsed = parse_command_line(argc, argv);
    if (parsed.status == ParseStatus::unknown) {
        std::fprintf(stderr, "unknown option: %s\n", parsed.bad_argument.c_str());
        std::fputs(usage_text(program).c_str(), stdout);
        return finish(EXIT_BAD_ARGUMENTS);
    }
    if (parsed.status == ParseStatus::help) {
        std::fputs(usage_text(program).c_str(), stdout);
        return finish(EXIT_OK);
    }
    Options options = parsed.options;
    // A double-click start has no console: its failures go to a message box as well.
    const bool without_console = argc <= 1;
    const auto fail = [&](const std::string& lines) {
        std::fputs(lines.c_str(), stderr);
        if (without_console) show_preparation_failure(without_program_tags(lines), show_box);
        return finish(EXIT_FAILURE_RUN);
    };
    if (without_console) {
        const std::string folder = executable_folder();
        detach_console();
        const RomPrepResult prepared = prepare_start_without_arguments(folder, start_data_folder(folder), options);
        if (!prepared.ok) {
            show_preparation_failure(prepared.message, show_box);
            return finish(EXIT_FAILURE_RUN);
        }
    }

    if (options.crash_test) crash_test_access_violation();
    if (options.crash_test_cpp) crash_test_uncaught_exception();
    for (const TestMode& mode : test_modes) {
        if (mode.given(options)) return finish(mode.run ? mode.run() : not_available(mode.option));
    }
    if (options.trace_line > LAST_LINE || options.dump_line > LAST_LINE) {
        std::fprintf(stderr, "vornak: --trace-line/--dump-line must be in 0..%d\n", LAST_LINE);
        return finish(EXIT_BAD_ARGUMENTS);
    }
    tap_ff0e = options.tap_ff0e ? 1 : 0;
    bsp_tap = options.bsp_tap ? 1 : 0;

    std::unique_ptr<Machine> machine = make_machine();
    std::string error;
    if (!load_rom_images(*machine, options.rom_dir, error)) return fail("vornak: " + error + "\n" + ROM_FOLDER_HINT);
    // The interpreter runs every instruction itself: it needs none of the tables.
    if (!install_translated_tables(*machine) && !options.interp) {
        return fail("vornak: translated code missing; run tools/recompile.py then rebuild\n");
    }
    configure_machine(*machine, options);
    machine_reset(*machine);
    apply_run_options(*machine, options);

    if (options.play || options.autoplay) return finish(run_play_mode(*machine, options));
    run_headless(*machine, options);
    return finish(EXIT_OK);
}

}  // namespace vornak

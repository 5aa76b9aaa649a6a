// The program's start-up: command line, Machine set-up and the choice of run.
#pragma once

#include <string>

#include "host/romprep/rom_prep.h"
#include "platform/system/system.h"

namespace vornak {

struct Machine;
struct Options;

// Exit codes of the program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILURE_RUN = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The last line of a frame: the highest --trace-line and --dump-line.
constexpr int LAST_LINE = 261;

// Installs the main, sub X and sub Y tables that are linked in; false when any is missing.
bool install_translated_tables(Machine& machine);
// Before machine_reset: interpreter switches and the Machine fields the options set.
void configure_machine(Machine& machine, const Options& options);
// After machine_reset: logs, start gate, dip switches, verbosity and sound traces.
void apply_run_options(Machine& machine, const Options& options);
// The message box of a start that cannot go on.
using ShowBox = bool (*)(const char* title, const char* text);

// The whole program: returns its exit code. A start without arguments shows its failures in
// `show_box` (tests pass one that does not wait for a click).
int vornak_main(int argc, const char* const* argv, ShowBox show_box = show_error_message_box);

// A start without arguments, after the console is let go: ROM preparation in `data_folder`
// (VORNAK_DATA_DIR first, a relative one taken from `executable_folder`), which then becomes
// the current folder, where the settings and mixes/ live. When ready, `options` play from the
// prepared images with the shipped files read from `executable_folder`.
RomPrepResult prepare_start_without_arguments(const std::string& executable_folder, const std::string& data_folder,
                                              Options& options);
// The message box of a start without arguments that cannot go on (failed ROM preparation,
// images that do not load, missing translated code). The user may take any time to read it:
// the hang watchdog is paused until it is closed.
void show_preparation_failure(const std::string& text, ShowBox show_box = show_error_message_box);
// Play mode: the settings file, its overrides and dip switches, then the frontend loop. The
// exit code: 1 when no window could be shown (no display, SDL or window failure). Tests may
// let it run on SDL's virtual video drivers.
enum class VirtualVideo;  // host/play/frontend.h
int run_play_mode(Machine& machine, const Options& options);
int run_play_mode(Machine& machine, const Options& options, VirtualVideo virtual_video);

}  // namespace vornak

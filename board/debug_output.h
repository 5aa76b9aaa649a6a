// Diagnostic files of the board: the event and sample CSV logs, raw dumps of every guest RAM
// and a PPM picture of the current frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornak {

struct Machine;

// Both logs: created (an existing file is replaced) and given their header. False when the
// log is already open (it then keeps going) or the file cannot be created.
bool open_event_log(Machine& machine, const std::string& path);
bool open_sample_log(Machine& machine, const std::string& path);

// One "cmd" or "mark" row of the event log; `value` may be null. Nothing when the log is closed.
void write_event_row(Machine& machine, const char* kind, const char* value);
void log_mark(Machine& machine, const char* text);

// One row of the sample log; nothing when the log is closed.
void write_sample_row(Machine& machine, int32_t voice, int32_t group, uint8_t sample);
// The sound board's voice-start callback; `user` is the Machine.
void sample_log_callback(void* user, int voice, int group, int sample);

// The writers below return false with a one-line `error` naming the file they could not write.
bool dump_region(const std::string& path, const void* bytes, size_t length, std::string& error);
// Eight files: prefix + ".shared", ".main", ".subx", ".suby", ".ysprite", ".bsprite",
// ".rotation", ".palette". Every file is attempted; the error names the first that failed.
bool dump_ram(const Machine& machine, const std::string& prefix, std::string& error);
// Binary PPM of the first `view` columns of the frame, through the palette.
bool write_frame_ppm(const Machine& machine, const std::string& path, std::string& error);

// A 5-bit colour channel as 8 bits, and the three channels of a palette word.
uint8_t channel_5_to_8(uint32_t c5);
void palette_rgb(uint16_t word, uint8_t rgb[3]);

}  // namespace vornak

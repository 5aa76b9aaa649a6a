// Event and sample logs, RAM dumps and the frame picture.
#include "board/debug_output.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "audio/audio.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "platform/system/path_text.h"

namespace vornak {

namespace {

// The columns both logs share: frame, the three guest words and the inputs.
std::string state_columns(const Machine& machine) {
    char text[128];
    std::snprintf(text, sizeof text, "%lld,%u,%u,%u,%u,%u,%u,%u", static_cast<long long>(machine.frame),
                  shared_word(machine, GUEST_MODE_WORD), shared_word(machine, GUEST_CHAR_WORD),
                  shared_word(machine, GUEST_SPEED_WORD), machine.wheel, machine.gas, machine.brake,
                  machine.general);
    return text;
}

bool open_log(std::ofstream& log, const std::string& path, const char* header) {
    if (log.is_open()) return false;
    // Binary, so that rows end in "\n" on every host.
    log.open(path_from_utf8(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!log) {
        log.close();
        return false;
    }
    log << header;
    log.flush();
    return true;
}

// Whether `length` bytes went into the file at `path`, created or emptied first.
bool write_bytes(const std::string& path, const void* bytes, size_t length) {
    std::ofstream out(path_from_utf8(path), std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    if (out) out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool open_event_log(Machine& machine, const std::string& path) {
    // The header must keep the column order of write_event_row: kind, the eight fields of
    // state_columns, then value.
    return open_log(machine.event_csv, path, "kind,frame,mode,char,speed,wheel,gas,brake,general,value\n");
}

bool open_sample_log(Machine& machine, const std::string& path) {
    if (!open_log(machine.sample_csv, path,
                  "kind,frame,mode,char,speed,wheel,gas,brake,general,voice,group,sample\n")) {
        return false;
    }
    // Registered only once the file is open. Without an audio object the log still opens and the
    // call succeeds, but no callback is set. The machine's address comes back as the user pointer,
    // so the machine must not move or go away while the callback is in use.
    if (machine.audio) machine.audio->set_sample_log(sample_log_callback, &machine);
    return true;
}

void write_event_row(Machine& machine, const char* kind, const char* value) {
    if (!machine.event_csv.is_open()) return;
    // The value is written without quoting, so it must contain no comma or line break. A null
    // value leaves the last column empty.
    machine.event_csv << kind << ',' << state_columns(machine) << ',' << (value ? value : "") << '\n';
    machine.event_csv.flush();
}

void log_mark(Machine& machine, const char* text) { write_event_row(machine, "mark", text); }

void write_sample_row(Machine& machine, int32_t voice, int32_t group, uint8_t sample) {
    if (!machine.sample_csv.is_open()) return;
    char tail[48];
    std::snprintf(tail, sizeof tail, ",%d,%d,%02X\n", voice, group, sample);
    machine.sample_csv << "sample," << state_columns(machine) << tail;
    machine.sample_csv.flush();
}

void sample_log_callback(void* user, int voice, int group, int sample) {
    // Only the low eight bits of the sample number are kept, to fit the two hex digits of the row.
    if (user) write_sample_row(*static_cast<Machine*>(user), voice, group, static_cast<uint8_t>(sample));
}

bool dump_region(const std::string& path, const void* bytes, size_t length, std::string& error) {
    if (write_bytes(path, bytes, length)) return true;
    error = "cannot write RAM dump '" + path + "'";
    return false;
}

bool dump_ram(const Machine& machine, const std::string& prefix, std::string& error) {
    // The palette is held in host order; the dump fixes it to little-endian words.
    std::vector<uint8_t> palette(sizeof machine.palette_ram);
    for (size_t i = 0; i < std::size(machine.palette_ram); ++i) {
        palette[2 * i] = static_cast<uint8_t>(machine.palette_ram[i]);
        palette[2 * i + 1] = static_cast<uint8_t>(machine.palette_ram[i] >> 8);
    }
    struct Region {
        const char* suffix;
        const void* bytes;
        size_t length;
    };
    const Region regions[] = {
        {".shared", machine.shared_ram, sizeof machine.shared_ram},
        {".main", machine.main_ram, sizeof machine.main_ram},
        {".subx", machine.subx_ram, 0x4000},
        {".suby", machine.suby_ram, sizeof machine.suby_ram},
        {".ysprite", machine.ysprite_ram, sizeof machine.ysprite_ram},
        {".bsprite", machine.bsprite_ram, sizeof machine.bsprite_ram},
        {".rotation", machine.rotation_ram, sizeof machine.rotation_ram},
        {".palette", palette.data(), palette.size()},
    };
    bool ok = true;
    for (const Region& region : regions) {
        std::string failure;
        // dump_region stands before the ok test so that it runs for every region even after a
        // failure. Only the first failure is kept in error, and the files that could be written
        // remain.
        if (!dump_region(prefix + region.suffix, region.bytes, region.length, failure) && ok) {
            error = failure;
            ok = false;
        }
    }
    return ok;
}

// Scales 0..31 to 0..255 without a division. The factor is just above 255 / 31, so truncation
// still lets 31 reach 255, while 16 gives 131.
uint8_t channel_5_to_8(uint32_t c5) { return static_cast<uint8_t>((c5 * 2156535u) >> 18); }

void palette_rgb(uint16_t word, uint8_t rgb[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        // Rebuilds the five bits from the nibble and the separate low bit: 0x100F gives 31 for
        // channel 0, so rgb becomes 255, 0, 0.
        const uint32_t high = (word >> (4 * channel)) & 0xF;
        const uint32_t low = (word >> (12 + channel)) & 1;
        rgb[channel] = channel_5_to_8(high << 1 | low);
    }
}

bool write_frame_ppm(const Machine& machine, const std::string& path, std::string& error) {
    const int columns = std::clamp(machine.view, 0, VIDEO_PITCH);
    std::string picture = "P6\n" + std::to_string(columns) + " " + std::to_string(VIDEO_LINES) + "\n255\n";
    const size_t header = picture.size();
    picture.resize(header + size_t(columns) * VIDEO_LINES * 3);
    uint8_t* out = reinterpret_cast<uint8_t*>(picture.data() + header);
    for (int y = 0; y < VIDEO_LINES; ++y) {
        for (int x = 0; x < columns; ++x, out += 3) {
            palette_rgb(machine.palette_ram[machine.video.frame[y][x] & 0x3FFF], out);
        }
    }
    if (write_bytes(path, picture.data(), picture.size())) return true;
    error = "cannot write picture '" + path + "'";
    return false;
}

}  // namespace vornak

// Source file and line of a code address from the program's own debug information: the line
// table (.debug_line, DWARF versions 2 to 5) of the executable file, read with plain file
// calls through a fixed window, so that a crash handler can use it. Shared libraries and a
// program without line tables (or with compressed ones) give no lines.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

constexpr size_t WINDOW_BYTES = 64 * 1024;
constexpr size_t NAME_ROOM = 512;
constexpr uint32_t SECTIONS_MAX = 4096;

// The forms and content types a version 5 header's entry formats use.
enum : uint64_t {
    FORM_BLOCK = 0x09,
    FORM_DATA1 = 0x0b,
    FORM_DATA2 = 0x05,
    FORM_DATA4 = 0x06,
    FORM_DATA8 = 0x07,
    FORM_DATA16 = 0x1e,
    FORM_STRING = 0x08,
    FORM_STRP = 0x0e,
    FORM_UDATA = 0x0f,
    FORM_LINE_STRP = 0x1f,
    CONTENT_PATH = 1,
    CONTENT_DIRECTORY_INDEX = 2,
};

// A range of the file read a window at a time. A read past the range's end sets `failed`
// and gives zeros.
struct FileReader {
    int file = -1;
    uint64_t end = 0;             // file offset where the range ends
    uint64_t position = 0;        // file offset of the next byte
    bool failed = false;
    uint64_t window_start = 0;
    size_t window_length = 0;
    uint8_t window[WINDOW_BYTES];

    uint8_t byte() {
        if (position >= end) {
            failed = true;
            return 0;
        }
        if (position < window_start || position >= window_start + window_length) {
            const uint64_t left = end - position;
            const ssize_t n = pread(file, window, left < WINDOW_BYTES ? left : WINDOW_BYTES, static_cast<off_t>(position));
            if (n <= 0) {
                failed = true;
                window_length = 0;
                return 0;
            }
            window_start = position;
            window_length = static_cast<size_t>(n);
        }
        return window[position++ - window_start];
    }
    uint64_t fixed(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint64_t{byte()} << (8 * i);
        return value;
    }
    uint64_t uleb() {
        uint64_t value = 0;
        for (int shift = 0; !failed; shift += 7) {
            const uint8_t b = byte();
            if (shift < 64) value |= uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        return value;
    }
    int64_t sleb() {
        uint64_t value = 0;
        int shift = 0;
        uint8_t b = 0;
        do {
            b = byte();
            if (shift < 64) value |= uint64_t{b & 0x7Fu} << shift;
            shift += 7;
        } while ((b & 0x80) && !failed);
        if (shift < 64 && (b & 0x40)) value |= ~uint64_t{0} << shift;
        return static_cast<int64_t>(value);
    }
    void skip(uint64_t bytes) {
        if (bytes > end - position) failed = true;
        position = failed ? end : position + bytes;
    }
    // Copies a zero-terminated string (cut to fit) into `out`.
    void string(char* out, size_t room) {
        size_t n = 0;
        for (uint8_t c; (c = byte()) != 0 && !failed;) {
            if (n + 1 < room) out[n++] = static_cast<char>(c);
        }
        if (room) out[n] = 0;
    }
};

// The sections and the load address of the executable's line tables.
struct LineSections {
    uint64_t line_offset = 0, line_size = 0;
    uint64_t line_str_offset = 0, line_str_size = 0;
    uint64_t str_offset = 0, str_size = 0;
    uint64_t first_load_address = 0;  // of the segment that maps the file's start
};

// The reader and its window are large: one of them, for the one report of the process.
FileReader reader;

// A string of a string section at `offset`, read straight from the file.
void section_string(int file, uint64_t section, uint64_t size, uint64_t offset, char* out, size_t room) {
    out[0] = 0;
    if (offset >= size || room == 0) return;
    const uint64_t left = size - offset;
    const ssize_t n = pread(file, out, left < room - 1 ? left : room - 1, static_cast<off_t>(section + offset));
    out[n > 0 ? n : 0] = 0;
}

bool find_sections(int file, LineSections& s) {
    Elf64_Ehdr header;
    if (pread(file, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shnum > SECTIONS_MAX || header.e_shstrndx >= header.e_shnum) {
        return false;
    }
    for (uint32_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        const off_t at = static_cast<off_t>(header.e_phoff + uint64_t{i} * header.e_phentsize);
        if (pread(file, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) return false;
        if (segment.p_type == PT_LOAD && segment.p_offset == 0) s.first_load_address = segment.p_vaddr;
    }
    const auto section_header = [&](uint32_t index, Elf64_Shdr& out) {
        const off_t at = static_cast<off_t>(header.e_shoff + uint64_t{index} * header.e_shentsize);
        return pread(file, &out, sizeof out, at) == static_cast<ssize_t>(sizeof out);
    };
    Elf64_Shdr names;
    if (!section_header(header.e_shstrndx, names)) return false;
    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!section_header(i, section)) return false;
        char name[32];
        section_string(file, names.sh_offset, names.sh_size, section.sh_name, name, sizeof name);
        uint64_t* offset = nullptr;
        uint64_t* size = nullptr;
        if (std::strcmp(name, ".debug_line") == 0) offset = &s.line_offset, size = &s.line_size;
        else if (std::strcmp(name, ".debug_line_str") == 0) offset = &s.line_str_offset, size = &s.line_str_size;
        else if (std::strcmp(name, ".debug_str") == 0) offset = &s.str_offset, size = &s.str_size;
        if (!offset) continue;
        if (section.sh_flags & SHF_COMPRESSED) return false;
        *offset = section.sh_offset;
        *size = section.sh_size;
    }
    return s.line_size > 0;
}

// One line table's header, as far as the search needs it.
struct TableHeader {
    uint16_t version;
    int offset_bytes;  // 4 or 8: the 32- or 64-bit format
    uint64_t program_begin, table_end;
    uint8_t minimum_instruction_length, line_range, opcode_base;
    int8_t line_base;
    uint8_t standard_lengths[256];
    uint64_t tables_begin;  // the directory and file tables
};

bool read_header(FileReader& r, TableHeader& h) {
    uint64_t length = r.fixed(4);
    h.offset_bytes = 4;
    if (length == 0xFFFFFFFF) {
        length = r.fixed(8);
        h.offset_bytes = 8;
    }
    if (r.failed || length > r.end - r.position) return false;
    h.table_end = r.position + length;
    h.version = static_cast<uint16_t>(r.fixed(2));
    if (h.version < 2 || h.version > 5) return false;
    if (h.version >= 5) r.skip(2);  // address and segment selector sizes
    const uint64_t header_length = r.fixed(h.offset_bytes);
    h.program_begin = r.position + header_length;
    h.minimum_instruction_length = r.byte();
    if (h.version >= 4) r.byte();  // operations per instruction
    r.byte();                      // default is_stmt
    h.line_base = static_cast<int8_t>(r.byte());
    h.line_range = r.byte();
    h.opcode_base = r.byte();
    for (int i = 1; i < h.opcode_base; ++i) h.standard_lengths[i] = r.byte();
    h.tables_begin = r.position;
    return !r.failed && h.line_range != 0 && h.opcode_base != 0 && h.program_begin <= h.table_end;
}

// Reads one attribute of a version 5 entry: a number, or a string into `text`.
uint64_t read_form(FileReader& r, const TableHeader& h, const LineSections& s, uint64_t form, char* text,
                   size_t room) {
    if (room) text[0] = 0;
    switch (form) {
        case FORM_STRING: r.string(text, room); return 0;
        case FORM_LINE_STRP:
        case FORM_STRP: {
            const uint64_t offset = r.fixed(h.offset_bytes);
            if (form == FORM_LINE_STRP) section_string(r.file, s.line_str_offset, s.line_str_size, offset, text, room);
            else section_string(r.file, s.str_offset, s.str_size, offset, text, room);
            return 0;
        }
        case FORM_UDATA: return r.uleb();
        case FORM_DATA1: return r.fixed(1);
        case FORM_DATA2: return r.fixed(2);
        case FORM_DATA4: return r.fixed(4);
        case FORM_DATA8: return r.fixed(8);
        case FORM_DATA16: r.skip(16); return 0;
        case FORM_BLOCK: r.skip(r.uleb()); return 0;
        default: r.failed = true; return 0;
    }
}

// Entry `wanted` of a version 5 directory or file table (the reader stands at its formats);
// its path and directory index. Leaves the reader after the table.
void read_entry_table(FileReader& r, const TableHeader& h, const LineSections& s, uint64_t wanted, char* path,
                      size_t room, uint64_t& directory) {
    uint64_t formats[32][2];
    const uint8_t format_count = r.byte();
    if (format_count > 32) {
        r.failed = true;
        return;
    }
    for (uint8_t i = 0; i < format_count; ++i) {
        formats[i][0] = r.uleb();
        formats[i][1] = r.uleb();
    }
    const uint64_t count = r.uleb();
    for (uint64_t entry = 0; entry < count && !r.failed; ++entry) {
        for (uint8_t i = 0; i < format_count; ++i) {
            char text[NAME_ROOM];
            const uint64_t value = read_form(r, h, s, formats[i][1], text, sizeof text);
            if (entry != wanted) continue;
            if (formats[i][0] == CONTENT_PATH) {
                std::strncpy(path, text, room - 1);
                path[room - 1] = 0;
            }
            if (formats[i][0] == CONTENT_DIRECTORY_INDEX) directory = value;
        }
    }
}

// "<directory>/<name>" of file `index` of the table whose header is `h`; a name that is a
// path of its own stays as it is.
void file_name(FileReader& r, const TableHeader& h, const LineSections& s, uint64_t index, char* out, size_t room) {
    char name[NAME_ROOM] = "";
    char folder[NAME_ROOM] = "";
    uint64_t directory = 0;
    r.position = h.tables_begin;
    if (h.version >= 5) {
        // The file table comes after the directory table: read that first, then the folder.
        uint64_t unused = 0;
        const uint64_t directories_at = r.position;
        read_entry_table(r, h, s, ~uint64_t{0}, folder, sizeof folder, unused);
        read_entry_table(r, h, s, index, name, sizeof name, directory);
        r.position = directories_at;
        read_entry_table(r, h, s, directory, folder, sizeof folder, unused);
    } else {
        // Directories from 1 and files from 1, both as strings ending with an empty one.
        for (;;) {
            char text[NAME_ROOM];
            r.string(text, sizeof text);
            if (!text[0] || r.failed) break;
        }
        for (uint64_t i = 1;; ++i) {
            char text[NAME_ROOM];
            r.string(text, sizeof text);
            if (!text[0] || r.failed) break;
            const uint64_t dir = r.uleb();
            r.uleb();
            r.uleb();
            if (i == index) {
                std::memcpy(name, text, sizeof name);
                directory = dir;
            }
        }
        if (directory > 0) {
            r.position = h.tables_begin;
            for (uint64_t i = 1; i <= directory; ++i) r.string(folder, sizeof folder);
        }
    }
    if (name[0] == '/' || !folder[0]) format_string(out, room, "%s", name);
    else format_string(out, room, "%s/%s", folder, name);
}

// Runs the line program of the table at the reader's position; true with the file index and
// line of the row that covers `pc`.
bool run_program(FileReader& r, const TableHeader& h, uint64_t pc, uint64_t& file, uint32_t& line) {
    struct Row {
        uint64_t address, file;
        int64_t line;
    };
    const Row initial{0, 1, 1};
    Row state = initial;
    Row previous{};
    bool have_previous = false;
    // A row ends the one before it in the same sequence: that one covers [its address, this one's).
    const auto emit = [&](bool end_of_sequence) {
        if (have_previous && previous.address <= pc && pc < state.address) {
            file = previous.file;
            line = static_cast<uint32_t>(previous.line);
            return true;
        }
        previous = state;
        have_previous = !end_of_sequence;
        return false;
    };
    r.position = h.program_begin;
    r.end = h.table_end;
    while (r.position < h.table_end && !r.failed) {
        const uint8_t opcode = r.byte();
        if (opcode >= h.opcode_base) {
            const uint8_t adjusted = static_cast<uint8_t>(opcode - h.opcode_base);
            state.address += static_cast<uint64_t>(adjusted / h.line_range) * h.minimum_instruction_length;
            state.line += h.line_base + adjusted % h.line_range;
            if (emit(false)) return true;
            continue;
        }
        switch (opcode) {
            case 0: {
                const uint64_t length = r.uleb();
                const uint64_t next = r.position + length;
                const uint8_t sub = length ? r.byte() : 0;
                if (sub == 1) {
                    if (emit(true)) return true;
                    state = initial;
                } else if (sub == 2) {
                    state.address = r.fixed(static_cast<int>(length - 1 < 8 ? length - 1 : 8));
                }
                r.position = next;
                break;
            }
            case 1:
                if (emit(false)) return true;
                break;
            case 2: state.address += r.uleb() * h.minimum_instruction_length; break;
            case 3: state.line += r.sleb(); break;
            case 4: state.file = r.uleb(); break;
            case 8:
                state.address += static_cast<uint64_t>((255u - h.opcode_base) / h.line_range) * h.minimum_instruction_length;
                break;
            case 9: state.address += r.fixed(2); break;
            default:
                for (int i = 0; i < h.standard_lengths[opcode]; ++i) r.uleb();
                break;
        }
    }
    return false;
}

}  // namespace

bool find_source_line(uint64_t address, char* file, size_t room, uint32_t& line) {
    if (room > 0) file[0] = 0;
    line = 0;
    if (room == 0) return false;
    // Only the program's own file carries our debug information.
    char executable[NAME_ROOM];
    ModuleInfo module;
    if (!module_file_name(executable, sizeof executable) || !find_module(address, module) ||
        std::strcmp(module.path, executable) != 0) {
        return false;
    }
    const int descriptor = open(executable, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool found = false;
    LineSections sections;
    if (find_sections(descriptor, sections)) {
        const uint64_t pc = address - module.base + sections.first_load_address;
        FileReader& r = reader;
        r.file = descriptor;
        r.window_length = 0;
        uint64_t table = sections.line_offset;
        const uint64_t section_end = sections.line_offset + sections.line_size;
        while (!found && table < section_end) {
            r.end = section_end;
            r.position = table;
            r.failed = false;
            TableHeader header;
            if (!read_header(r, header)) break;
            uint64_t index = 0;
            if (run_program(r, header, pc, index, line)) {
                r.end = header.table_end;
                r.failed = false;
                file_name(r, header, sections, index, file, room);
                found = !r.failed && file[0] != 0;
            }
            table = header.table_end;
        }
    }
    close(descriptor);
    if (!found) line = 0;
    return found;
}

}  // namespace vornak

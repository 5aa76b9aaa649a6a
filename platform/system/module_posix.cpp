// The executable's own path and the mapped file that holds a code address, both read from
// /proc with plain reads so that a crash handler can use them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

uint64_t parse_hex(const char*& p, const char* end) {
    uint64_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        uint64_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        else break;
        value = value * 16 + digit;
    }
    return value;
}

void skip_field(const char*& p, const char* end) {
    while (p < end && *p != ' ') ++p;
    while (p < end && *p == ' ') ++p;
}

// One line of the map: "start-end perms offset dev inode   path".
struct MapLine {
    uint64_t start, end, offset;
    const char* path;
    size_t path_length;
};

bool parse_map_line(const char* p, const char* end, MapLine& line) {
    line.start = parse_hex(p, end);
    if (p >= end || *p != '-') return false;
    ++p;
    line.end = parse_hex(p, end);
    skip_field(p, end);  // rest of the range
    skip_field(p, end);  // permissions
    line.offset = parse_hex(p, end);
    skip_field(p, end);  // offset
    skip_field(p, end);  // device
    skip_field(p, end);  // inode
    line.path = p;
    line.path_length = static_cast<size_t>(end - p);
    return true;
}

void copy_path(char* out, size_t room, const char* path, size_t length) {
    if (room == 0) return;
    if (length >= room) length = room - 1;
    std::memcpy(out, path, length);
    out[length] = 0;
}

}  // namespace

bool module_file_name(char* out, size_t room) {
    if (room == 0) return false;
    const ssize_t n = readlink("/proc/self/exe", out, room - 1);
    if (n <= 0) {
        out[0] = 0;
        return false;
    }
    out[n] = 0;
    return true;
}

size_t folder_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) : 0;
}

bool find_module(uint64_t address, ModuleInfo& module) {
    module.path[0] = 0;
    module.base = 0;
    const int file = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;

    // The map lists each file's segments by rising address, its first segment (offset 0)
    // first; that segment's start is the module's base.
    char base_path[sizeof module.path] = {};
    uint64_t base = 0;
    bool found = false;

    char buffer[4096];
    size_t used = 0;
    bool at_end = false;
    while (!found && !at_end) {
        const ssize_t n = read(file, buffer + used, sizeof buffer - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) at_end = true;
        else used += static_cast<size_t>(n);

        size_t begin = 0;
        for (;;) {
            const char* newline = static_cast<const char*>(std::memchr(buffer + begin, '\n', used - begin));
            const char* line_end = newline;
            if (!newline) {
                if (!at_end || begin == used) break;
                line_end = buffer + used;  // a last line without its line end
            }
            MapLine line{};
            if (parse_map_line(buffer + begin, line_end, line) && line.path_length > 0 && line.path[0] == '/') {
                char path[sizeof module.path];
                copy_path(path, sizeof path, line.path, line.path_length);
                if (line.offset == 0) {
                    std::memcpy(base_path, path, sizeof path);
                    base = line.start;
                }
                if (address >= line.start && address < line.end) {
                    std::memcpy(module.path, path, sizeof path);
                    module.base = std::strcmp(base_path, path) == 0 ? base : line.start - line.offset;
                    found = true;
                    break;
                }
            }
            begin = static_cast<size_t>(line_end - buffer) + (newline ? 1 : 0);
            if (!newline) break;
        }
        // Keep the unfinished line; a line longer than the buffer is dropped.
        if (begin == 0 && used == sizeof buffer) used = 0;
        else {
            std::memmove(buffer, buffer + begin, used - begin);
            used -= begin;
        }
    }
    close(file);
    return found;
}

}  // namespace vornak

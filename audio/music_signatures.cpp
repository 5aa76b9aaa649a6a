#include "audio/music_signatures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/system/input_file.h"

namespace vornak {

uint32_t fnv1a(const uint8_t* bytes, size_t count) {
    uint32_t hash = 0x811C9DC5u;
    // The multiplication is meant to wrap at 32 bits. An empty input returns the starting value.
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Stored signatures match only while these 28 bytes, 4 for the channel and 24 for the operators,
// keep their choice and order.
uint32_t opm_signature(int ch, const uint8_t kc[8], const uint8_t kf[8], const uint8_t regs[256]) {
    uint8_t bytes[28];
    size_t n = 0;
    bytes[n++] = static_cast<uint8_t>(ch);
    bytes[n++] = kc[ch];
    bytes[n++] = kf[ch];
    bytes[n++] = regs[0x20 + ch];
    static constexpr int OPERATOR_BASES[] = {0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0};
    for (int k = 0; k < 4; ++k) {
        for (int base : OPERATOR_BASES) bytes[n++] = regs[base + 4 * ch + k];
    }
    return fnv1a(bytes, n);
}

namespace {

// strtoul in base 16, but refusing a minus sign and anything above 32 bits on every platform
// (strtoul would wrap "-1" to all ones, and a 64-bit long accepts more than 8 digits).
bool parse_signature(const std::string& line, uint32_t& value) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i < line.size() && line[i] == '-') return false;
    const char* begin = line.c_str() + i;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(begin, &end, 16);
    // Text after the number is ignored, and a number too big even for strtoull comes back as its
    // maximum, which this limit also refuses.
    if (end == begin || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

}  // namespace

bool load_music_signatures(const std::string& path, std::vector<uint32_t>& out) {
    out.clear();
    // Nine bytes per signature line: a few thousand signatures and their comments.
    constexpr uint64_t SIGNATURES_FILE_MAX_BYTES = 256 * 1024;
    std::string content, error;
    const InputFileStatus status = read_input_file(path, SIGNATURES_FILE_MAX_BYTES, content, error);
    if (status != InputFileStatus::ok && status != InputFileStatus::absent) {
        std::fprintf(stderr, "[audio] %s\n", error.c_str());
    }
    if (status == InputFileStatus::ok) {
        std::istringstream in(content);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            uint32_t value = 0;
            if (parse_signature(line, value)) out.push_back(value);
        }
    }
    std::sort(out.begin(), out.end());
    return !out.empty();
}

}  // namespace vornak

/*
 * Parses a binary vector file into cases, reading little-endian numbers through a bounds-checked
 * cursor. read_file checks the file header, then walks the case blocks, calling read_state for the
 * initial and the final state. A wrong magic number or a short read is carried along as a flag and
 * turned into an error message at the end of the block.
 */
#include "reference_cases.h"

#include <fstream>
#include <iterator>

namespace refcase {
namespace {

constexpr uint32_t FILE_MAGIC = 0x1A3F5D71, CASE_MAGIC = 0xABC12367, NAME_MAGIC = 0x89ABCDEF,
                   STATE_MAGIC = 0x01234567, TRANSACTIONS_MAGIC = 0x456789AB;

struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    bool ok = true;

    // A failure is sticky: once ok is false, later reads return 0 and leave pos where it is, so
    // callers can read several fields and test ok once.
    bool need(size_t n) {
        if (pos + n > data.size()) ok = false;
        return ok;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        // The top byte is widened to unsigned before the shift, since as an int a value of 0x80 or
        // more would reach the sign bit.
        uint32_t v = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t{data[pos + 3]} << 24;
        pos += 4;
        return v;
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        // Stored low byte first like every other number in the file.
        uint16_t v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return data[pos++];
    }
};

bool read_state(Reader& r, State& s) {
    r.u32();
    if (r.u32() != STATE_MAGIC) return false;
    for (uint32_t& reg : s.regs) reg = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t count = r.u32();
    // Testing ok ends the loop at the end of the data even if count is corrupt.
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        uint32_t address = r.u32();
        uint16_t word = r.u16();
        s.words.emplace_back(address, word);
    }
    return r.ok;
}

}  // namespace

bool read_file(const std::string& path, std::vector<Case>& cases, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader r{data};
    if (r.u32() != FILE_MAGIC) {
        error = path + ": not a reference vector file";
        return false;
    }
    uint32_t count = r.u32();
    for (uint32_t i = 0; i < count; ++i) {
        // Taken before the size field is read, because size counts its own four bytes too.
        size_t start = r.pos;
        uint32_t size = r.u32();
        Case c;
        bool good = r.u32() == CASE_MAGIC;
        r.u32();
        good = good && r.u32() == NAME_MAGIC;
        uint32_t length = r.u32();
        if (good && r.need(length)) {
            c.name.assign(reinterpret_cast<const char*>(data.data() + r.pos), length);
            r.pos += length;
        }
        good = good && read_state(r, c.initial) && read_state(r, c.final);
        r.u32();
        good = good && r.u32() == TRANSACTIONS_MAGIC;
        c.clocks = r.u32();
        uint32_t transactions = r.u32();
        for (uint32_t t = 0; good && t < transactions && r.ok; ++t) {
            uint8_t kind = r.u8();
            r.u32();
            // A record of kind 0 is 5 bytes long; other kinds carry five more words, 25 bytes in
            // all.
            if (kind != 0)
                for (int k = 0; k < 5; ++k) r.u32();
            if (kind == 4 || kind == 5) c.address_error = true;
        }
        if (!good || !r.ok || r.pos != start + size) {
            error = path + ": case " + std::to_string(i) + " is malformed";
            return false;
        }
        // Cases are appended, so those read before a malformed one stay in the caller's vector.
        cases.push_back(std::move(c));
    }
    return true;
}

}  // namespace refcase

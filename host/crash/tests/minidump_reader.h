// A small minidump reader for the tests, written from the published format and independent of
// the writer's records: it checks that every stream, string, context and memory block lies
// inside the file, and gives the streams the crash dump writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vornak::minidump_test {

constexpr uint32_t THREAD_LIST = 3, MODULE_LIST = 4, MEMORY_LIST = 5, EXCEPTION = 6, SYSTEM_INFO = 7;
constexpr uint32_t LINUX_PROC_STATUS = 0x47670004, LINUX_CMD_LINE = 0x47670006, LINUX_AUXV = 0x47670008,
                   LINUX_MAPS = 0x47670009;

// Offsets into the x64 CONTEXT record.
constexpr uint32_t CONTEXT_SIZE = 1232;
constexpr uint32_t CTX_FLAGS = 0x30, CTX_CS = 0x38, CTX_DS = 0x3A, CTX_ES = 0x3C, CTX_FS = 0x3E, CTX_GS = 0x40,
                   CTX_SS = 0x42, CTX_EFLAGS = 0x44, CTX_RAX = 0x78, CTX_RCX = 0x80, CTX_RDX = 0x88,
                   CTX_RBX = 0x90, CTX_RSP = 0x98, CTX_RBP = 0xA0, CTX_RSI = 0xA8, CTX_RDI = 0xB0, CTX_R8 = 0xB8,
                   CTX_R9 = 0xC0, CTX_R10 = 0xC8, CTX_R11 = 0xD0, CTX_R12 = 0xD8, CTX_R13 = 0xE0,
                   CTX_R14 = 0xE8, CTX_R15 = 0xF0, CTX_RIP = 0xF8;

struct Stream {
    uint32_t type, size, rva;
};

struct Block {
    uint32_t size = 0, rva = 0;
};

struct Thread {
    uint32_t id = 0;
    uint64_t stack_start = 0;
    Block stack, context;
};

struct Module {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
    uint32_t codeview_signature = 0;
    std::string codeview_data;  // the record after its signature
};

struct Exception {
    uint32_t thread_id = 0, code = 0, flags = 0;
    uint64_t address = 0;
    uint32_t parameter_count = 0;
    uint64_t parameters[15] = {};
    Block context;
};

struct SystemInfo {
    uint16_t architecture = 0;
    uint8_t processors = 0;
    uint32_t major = 0, minor = 0, build = 0, platform = 0;
    std::string csd_version;
};

struct MemoryRange {
    uint64_t start = 0;
    Block memory;
};

struct Minidump {
    std::string bytes;
    std::string error;  // empty when the file is well formed
    uint32_t version = 0, time_stamp = 0;
    uint64_t flags = 0;
    std::vector<Stream> streams;
    std::vector<Thread> threads;
    std::vector<Module> modules;
    std::vector<MemoryRange> memory;
    std::optional<Exception> exception;
    std::optional<SystemInfo> system;

    bool valid() const { return error.empty(); }

    const Stream* stream(uint32_t type) const {
        for (const Stream& s : streams) {
            if (s.type == type) return &s;
        }
        return nullptr;
    }
    std::string stream_text(uint32_t type) const {
        const Stream* s = stream(type);
        return s ? bytes.substr(s->rva, s->size) : std::string();
    }
    const Thread* thread(uint32_t id) const {
        for (const Thread& t : threads) {
            if (t.id == id) return &t;
        }
        return nullptr;
    }
    template <typename T>
    T at(uint64_t offset) const {
        T value{};
        if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    template <typename T>
    T context_field(const Block& context, uint32_t offset) const {
        return at<T>(uint64_t{context.rva} + offset);
    }
    // The bytes the memory list holds for [address, address + size), if it holds them all.
    std::optional<std::string> read_memory(uint64_t address, size_t size) const {
        for (const MemoryRange& r : memory) {
            if (address >= r.start && address + size <= r.start + r.memory.size) {
                return bytes.substr(r.memory.rva + (address - r.start), size);
            }
        }
        return std::nullopt;
    }
};

inline bool in_file(const Minidump& d, uint64_t rva, uint64_t size) { return rva + size <= d.bytes.size(); }

// UTF-16 string at `rva` as UTF-8; false when it does not fit in the file.
inline bool read_string(const Minidump& d, uint32_t rva, std::string& out) {
    if (!in_file(d, rva, 4)) return false;
    const uint32_t length = d.at<uint32_t>(rva);
    if (length % 2 || !in_file(d, uint64_t{rva} + 4, length + 2ull)) return false;
    out.clear();
    for (uint32_t i = 0; i < length; i += 2) {
        uint32_t c = d.at<uint16_t>(uint64_t{rva} + 4 + i);
        if (c >= 0xD800 && c < 0xDC00 && i + 2 < length) {
            c = 0x10000 + ((c - 0xD800) << 10) + (d.at<uint16_t>(uint64_t{rva} + 6 + i) - 0xDC00u);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return d.at<uint16_t>(uint64_t{rva} + 4 + length) == 0;
}

inline Minidump parse_minidump(std::string bytes) {
    Minidump d;
    d.bytes = std::move(bytes);
    const auto fail = [&d](const std::string& why) {
        d.error = why;
        return d;
    };
    if (d.bytes.size() < 32 || d.at<uint32_t>(0) != 0x504D444D) return fail("no MDMP signature");
    d.version = d.at<uint32_t>(4);
    const uint32_t count = d.at<uint32_t>(8);
    const uint32_t directory = d.at<uint32_t>(12);
    d.time_stamp = d.at<uint32_t>(20);
    d.flags = d.at<uint64_t>(24);
    if (!in_file(d, directory, 12ull * count)) return fail("directory outside the file");
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = directory + 12ull * i;
        const Stream s{d.at<uint32_t>(e), d.at<uint32_t>(e + 4), d.at<uint32_t>(e + 8)};
        if (!in_file(d, s.rva, s.size)) return fail("stream " + std::to_string(s.type) + " outside the file");
        if (d.stream(s.type)) return fail("stream " + std::to_string(s.type) + " twice");
        d.streams.push_back(s);
    }
    const auto block_in_file = [&d](const Block& b) { return in_file(d, b.rva, b.size); };

    if (const Stream* s = d.stream(THREAD_LIST)) {
        const uint32_t n = d.at<uint32_t>(s->rva);
        if (4 + 48ull * n > s->size) return fail("thread list longer than its stream");
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t r = s->rva + 4 + 48ull * i;
            Thread t;
            t.id = d.at<uint32_t>(r);
            t.stack_start = d.at<uint64_t>(r + 24);
            t.stack = {d.at<uint32_t>(r + 32), d.at<uint32_t>(r + 36)};
            t.context = {d.at<uint32_t>(r + 40), d.at<uint32_t>(r + 44)};
            if (!block_in_file(t.stack) || !block_in_file(t.context)) return fail("thread data outside the file");
            if (t.context.size != CONTEXT_SIZE) return fail("thread context not an x64 CONTEXT");
            d.threads.push_back(t);
        }
    }
    if (const Stream* s = d.stream(MEMORY_LIST)) {
        const uint32_t n = d.at<uint32_t>(s->rva);
        if (4 + 16ull * n > s->size) return fail("memory list longer than its stream");
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t r = s->rva + 4 + 16ull * i;
            MemoryRange m{d.at<uint64_t>(r), {d.at<uint32_t>(r + 8), d.at<uint32_t>(r + 12)}};
            if (!block_in_file(m.memory)) return fail("memory range outside the file");
            d.memory.push_back(m);
        }
    }
    if (const Stream* s = d.stream(MODULE_LIST)) {
        const uint32_t n = d.at<uint32_t>(s->rva);
        if (4 + 108ull * n > s->size) return fail("module list longer than its stream");
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t r = s->rva + 4 + 108ull * i;
            Module m;
            m.base = d.at<uint64_t>(r);
            m.size = d.at<uint32_t>(r + 8);
            if (!read_string(d, d.at<uint32_t>(r + 20), m.name)) return fail("module name outside the file");
            const Block cv{d.at<uint32_t>(r + 76), d.at<uint32_t>(r + 80)};
            if (!block_in_file(cv)) return fail("CodeView record outside the file");
            if (cv.size >= 4) {
                m.codeview_signature = d.at<uint32_t>(cv.rva);
                m.codeview_data = d.bytes.substr(cv.rva + 4, cv.size - 4);
            }
            d.modules.push_back(m);
        }
    }
    if (const Stream* s = d.stream(EXCEPTION)) {
        if (s->size < 168) return fail("exception stream too short");
        Exception e;
        e.thread_id = d.at<uint32_t>(s->rva);
        e.code = d.at<uint32_t>(s->rva + 8);
        e.flags = d.at<uint32_t>(s->rva + 12);
        e.address = d.at<uint64_t>(s->rva + 24);
        e.parameter_count = d.at<uint32_t>(s->rva + 32);
        for (int i = 0; i < 15; ++i) e.parameters[i] = d.at<uint64_t>(s->rva + 40 + 8ull * i);
        e.context = {d.at<uint32_t>(s->rva + 160), d.at<uint32_t>(s->rva + 164)};
        if (!block_in_file(e.context)) return fail("exception context outside the file");
        d.exception = e;
    }
    if (const Stream* s = d.stream(SYSTEM_INFO)) {
        if (s->size < 56) return fail("system info stream too short");
        SystemInfo i;
        i.architecture = d.at<uint16_t>(s->rva);
        i.processors = d.at<uint8_t>(s->rva + 6);
        i.major = d.at<uint32_t>(s->rva + 8);
        i.minor = d.at<uint32_t>(s->rva + 12);
        i.build = d.at<uint32_t>(s->rva + 16);
        i.platform = d.at<uint32_t>(s->rva + 20);
        if (!read_string(d, d.at<uint32_t>(s->rva + 24), i.csd_version)) return fail("CSD version outside the file");
        d.system = i;
    }
    return d;
}

}  // namespace vornak::minidump_test

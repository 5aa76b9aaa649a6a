// Stack capture through the C runtime's unwinder and symbols from the exported symbol table,
// demangled by our own reader.
#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

constexpr int CAPTURE_MAX = 128;
constexpr size_t DEMANGLED_ROOM = 1024;

}  // namespace

void prepare_stack_capture() {
    // The first capture loads the unwinder library, which allocates; do it now.
    void* frames[4];
    backtrace(frames, 4);
}

int capture_stack(uint64_t* frames, int max) {
    void* raw[CAPTURE_MAX];
    if (max > CAPTURE_MAX) max = CAPTURE_MAX;
    if (max <= 0) return 0;
    const int count = backtrace(raw, max);
    for (int i = 0; i < count; ++i) frames[i] = reinterpret_cast<uint64_t>(raw[i]);
    return count;
}

bool find_symbol(uint64_t address, char* name, size_t room, uint64_t& displacement) {
    if (room == 0) return false;
    name[0] = 0;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname || !info.dli_saddr) return false;
    char readable[DEMANGLED_ROOM];
    const char* text = demangle_symbol(info.dli_sname, readable, sizeof readable) ? readable : info.dli_sname;
    const size_t length = std::strlen(text);
    const size_t kept = length < room ? length : room - 1;
    std::memcpy(name, text, kept);
    name[kept] = 0;
    displacement = address - reinterpret_cast<uint64_t>(info.dli_saddr);
    return true;
}

// The unwinder runs through the signal frame, so the caller's own capture already holds the
// faulting frames: nothing to walk here.
int walk_fault_stack(const FaultPointers&, uint64_t*, int) { return 0; }

}  // namespace vornak

// Processor count, page size and architecture, and the kernel's memory counters.
#include <unistd.h>

#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

// The value in kB of `key` ("MemTotal:") in the text of /proc/meminfo; false when absent.
bool meminfo_value(const char* text, const char* key, uint64_t& kilobytes) {
    const char* p = std::strstr(text, key);
    if (!p) return false;
    p += std::strlen(key);
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    kilobytes = value;
    return true;
}

}  // namespace

SystemInfo system_info() {
    SystemInfo info{};
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long page = sysconf(_SC_PAGESIZE);
    info.processors = processors > 0 ? static_cast<uint32_t>(processors) : 0;
    info.page_size = page > 0 ? static_cast<uint32_t>(page) : 0;
#if defined(__x86_64__)
    info.architecture = 9;
#elif defined(__aarch64__)
    info.architecture = 12;
#elif defined(__i386__)
    info.architecture = 0;
#else
    info.architecture = 0xFFFF;
#endif
    return info;
}

bool memory_status(MemoryStatus& status) {
    status = {};
    char text[4096];
    if (file_read_text("/proc/meminfo", text, sizeof text) <= 0) return false;
    uint64_t total = 0;
    uint64_t available = 0;
    if (!meminfo_value(text, "MemTotal:", total) || total == 0) return false;
    if (!meminfo_value(text, "MemAvailable:", available) && !meminfo_value(text, "MemFree:", available)) {
        return false;
    }
    if (available > total) available = total;
    status.total_bytes = total * 1024;
    status.available_bytes = available * 1024;
    status.load_percent = static_cast<uint32_t>((total - available) * 100 / total);
    return true;
}

}  // namespace vornak

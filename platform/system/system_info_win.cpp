// Processor count, page size and architecture, and the memory counters, from Windows.
#include <windows.h>

#include "platform/system/system.h"

namespace vornak {

SystemInfo system_info() {
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    SystemInfo info{};
    info.processors = native.dwNumberOfProcessors;
    info.page_size = native.dwPageSize;
    info.architecture = native.wProcessorArchitecture;
    return info;
}

bool memory_status(MemoryStatus& status) {
    status = {};
    MEMORYSTATUSEX native{};
    native.dwLength = sizeof native;
    if (!GlobalMemoryStatusEx(&native)) return false;
    status.available_bytes = native.ullAvailPhys;
    status.total_bytes = native.ullTotalPhys;
    status.load_percent = native.dwMemoryLoad;
    return true;
}

}  // namespace vornak

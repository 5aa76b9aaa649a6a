// The executable's own path and the module that holds a code address, from the loader.
#include <windows.h>

#include "platform/system/system.h"
#include "platform/system/win_text.h"

namespace vornak {

namespace {

// The file name of `module` (null: the executable) as UTF-8; false when it cannot be read,
// is cut by the system's buffer or does not fit in `room`.
bool module_path(HMODULE module, char* out, size_t room) {
    if (room == 0) return false;
    out[0] = 0;
    wchar_t wide[WIDE_PATH_ROOM];
    const DWORD n = GetModuleFileNameW(module, wide, WIDE_PATH_ROOM);
    if (n == 0 || n >= WIDE_PATH_ROOM) return false;
    return narrow(wide, static_cast<int>(n), out, room);
}

}  // namespace

bool module_file_name(char* out, size_t room) { return module_path(nullptr, out, room); }

size_t folder_length(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == '\\' || path[i] == '/') length = i;
    }
    return length;
}

bool find_module(uint64_t address, ModuleInfo& module) {
    module.path[0] = 0;
    module.base = 0;
    // Address 0 would name the executable itself.
    if (address == 0) return false;
    HMODULE handle = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &handle) ||
        !handle) {
        return false;
    }
    module.base = reinterpret_cast<uint64_t>(handle);
    module_path(handle, module.path, sizeof module.path);
    return true;
}

}  // namespace vornak

// Threads, process and thread ids, the process's end and its command line on Windows.
#include <windows.h>

#include "platform/system/system.h"
#include "platform/system/win_text.h"

namespace vornak {

namespace {

DWORD WINAPI thread_trampoline(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

}  // namespace

bool start_detached_thread(void (*body)()) {
    const HANDLE thread = CreateThread(nullptr, 0, thread_trampoline, reinterpret_cast<void*>(body), 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

uint64_t current_process_id() { return GetCurrentProcessId(); }

uint64_t current_thread_id() { return GetCurrentThreadId(); }

bool process_running(uint64_t id) {
    if (id == 0 || id > 0xFFFFFFFFu) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // No such process gives an invalid parameter; any other refusal is a process we may not see.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

void terminate_process(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached: TerminateProcess does not return for itself
}

uint32_t last_error() { return GetLastError(); }

void read_command_line(char* out, size_t room) {
    if (room == 0) return;
    out[0] = 0;
    const wchar_t* line = GetCommandLineW();
    if (!line) return;
    // Cut to fit: convert fewer characters until the UTF-8 text fits.
    int length = lstrlenW(line);
    while (length > 0 && !narrow(line, length, out, room)) {
        length = length > 64 ? length - length / 8 : length - 1;
    }
}

}  // namespace vornak

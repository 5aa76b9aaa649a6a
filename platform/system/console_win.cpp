// The console of a GUI program: attached to the parent's console when started from one, so
// that test verdicts, usage text and headless lines reach it; let go of on a start without
// arguments.
#include <windows.h>

#include <cstdio>

#include "platform/system/system.h"

namespace vornak {

namespace {

// A handle that already leads somewhere (a file, a pipe, a console) is kept: a test runner or
// a shell's redirection put it there.
bool leads_somewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    return GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void reopen_on_console(DWORD which, FILE* stream) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    SetStdHandle(which, console);
    if (std::freopen("CONOUT$", "w", stream)) std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

void attach_parent_console() {
    const bool out_kept = leads_somewhere(STD_OUTPUT_HANDLE);
    const bool err_kept = leads_somewhere(STD_ERROR_HANDLE);
    if (out_kept && err_kept) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // no parent console, or one already
    // Unbuffered, as the console itself is: the lines keep their order across both streams.
    if (!out_kept) reopen_on_console(STD_OUTPUT_HANDLE, stdout);
    if (!err_kept) reopen_on_console(STD_ERROR_HANDLE, stderr);
}

void detach_console() { FreeConsole(); }

}  // namespace vornak

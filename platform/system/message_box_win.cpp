// The error message box on Windows, with standard error as the fallback when no box can be
// shown.
#include <windows.h>

#include <cstring>

#include "platform/system/system.h"
#include "platform/system/win_text.h"

namespace vornak {

namespace {

constexpr size_t MESSAGE_ROOM = 8192;

}  // namespace

bool show_error_message_box(const char* title, const char* text) {
    wchar_t wide_title[256];
    wchar_t wide_text[MESSAGE_ROOM];
    if (widen(title, wide_title, 256) && widen(text, wide_text, MESSAGE_ROOM) &&
        MessageBoxW(nullptr, wide_text, wide_title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0) {
        return true;
    }
    write_stderr(title, std::strlen(title));
    write_stderr(": ", 2);
    write_stderr(text, std::strlen(text));
    write_stderr("\n", 1);
    return false;
}

}  // namespace vornak

// The error message box, with standard error as the fallback when no display is available.
#include <SDL.h>

#include <cstring>

#include "platform/system/system.h"

namespace vornak {

bool show_error_message_box(const char* title, const char* text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0) return true;
    write_stderr(title, std::strlen(title));
    write_stderr(": ", 2);
    write_stderr(text, std::strlen(text));
    write_stderr("\n", 1);
    return false;
}

}  // namespace vornak

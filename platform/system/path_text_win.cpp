// Windows paths are UTF-16: the text goes through the wide-character form both ways.
#include "platform/system/path_text.h"

#include <windows.h>

namespace vornak {

std::filesystem::path path_from_utf8(std::string_view text) {
    if (text.empty()) return std::filesystem::path();
    const int size = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS a stray byte becomes U+FFFD instead of failing the whole text.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return std::filesystem::path(wide);
}

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace vornak

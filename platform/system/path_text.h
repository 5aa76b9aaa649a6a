// The program's paths are UTF-8 text; the standard library's paths are the system's own form.
// These two convert between them, so that a folder named outside ASCII survives the trip: on
// Windows through the wide-character form (a path built from narrow text would be read in
// the ANSI code page), on POSIX byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vornak {

// `text` as a path. On Windows a byte sequence that is not UTF-8 becomes U+FFFD, a name no
// file has, never an empty path.
std::filesystem::path path_from_utf8(std::string_view text);
// `path` as UTF-8 text.
std::string utf8_from_path(const std::filesystem::path& path);
// The file `relative` of `folder` as UTF-8 text; `relative` itself when `folder` is empty.
std::string path_in_folder(std::string_view folder, std::string_view relative);

}  // namespace vornak

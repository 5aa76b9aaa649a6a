// Paths joined on the system's side of the conversion.
#include "platform/system/path_text.h"

namespace vornak {

std::string path_in_folder(std::string_view folder, std::string_view relative) {
    return utf8_from_path(path_from_utf8(folder) / path_from_utf8(relative));
}

}  // namespace vornak

// Finding the archive, trusting or renewing the prepared folder, and the roms folder's own
// files (README, hand-placed images).
#include "host/romprep/rom_prep.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/system/input_file.h"
#include "platform/system/path_text.h"
#include "platform/system/system.h"

namespace vornak {

namespace fs = std::filesystem;

namespace {

// A usable folder of region images.
RomPrepResult found(const fs::path& folder) {
    RomPrepResult result;
    result.ok = true;
    result.rom_dir = utf8_from_path(folder);
    return result;
}

const char* const REQUIRED_SET = "skarvel (World, Rev A)";
const char* const REQUIRED_SET_SENTENCE = "\n\nVornak requires the skarvel set (World, Rev A).";

// What a build without the set's digests can use instead of the archive, and where the user
// learns how to make it.
const char* const REGION_IMAGES =
    "the seven region images (main.bin, subx.bin, suby.bin, ysprite.bin, bsprite.bin, z80.bin, pcm.bin)";
const char* const REGION_IMAGES_SECTION = "\"The ROM set\" in the program's README.md";

std::string readme_text(bool verifies_archives) {
    const std::string program = program_file_name();
    if (!verifies_archives) {
        return "Vornak\n\nPut " + std::string(REGION_IMAGES) + " in this folder, then run\n" + program + ". " +
               REGION_IMAGES_SECTION + " says how to make them.\n";
    }
    return "Vornak\n\nPut your skarvel.zip (World, Rev A) in this folder, then run\n" + program +
           ". The game checks the ROM and prepares it\n"
           "automatically on first launch; other revisions are rejected.\n";
}

std::string put_message(bool verifies_archives, const fs::path& roms) {
    const std::string tail = "\n\nThen run " + program_file_name() + " again.";
    if (!verifies_archives) {
        return "Put " + std::string(REGION_IMAGES) + " in:\n" + utf8_from_path(roms) + tail + "\n" +
               REGION_IMAGES_SECTION + " says how to make them.";
    }
    return "Put your skarvel.zip (World, Rev A) in:\n" + utf8_from_path(roms) + tail;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string current_folder() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : utf8_from_path(here);
}

// The part of a file name from its last "." on; none when the only "." is the first character.
std::string extension_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(dot);
}

// The archive choice among names: the exact "skarvel.zip" (any case) wins at once; else the
// last name containing "skarvel"; else the first ".zip".
struct ArchiveChoice {
    fs::path path;
    bool exact = false;

    void offer(const fs::path& entry, const std::string& lower_name) {
        if (exact) return;
        if (lower_name == "skarvel.zip") {
            path = entry;
            exact = true;
        } else if (lower_name.find("skarvel") != std::string::npos || path.empty()) {
            path = entry;
        }
    }
};

struct ArchiveSearch {
    ArchiveChoice archive;  // among the regular files
    ArchiveChoice refused;  // among the zip names that are no regular file (folder, FIFO, device)
};

ArchiveSearch find_archive(const fs::path& roms) {
    ArchiveSearch search;
    std::error_code ec;
    fs::directory_iterator it(roms, ec);
    if (ec) return search;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const bool regular = it->is_regular_file(ec);
        if (ec) break;
        const std::string name = utf8_from_path(it->path().filename());
        if (lower_ascii(extension_of(name)) != ".zip") continue;
        (regular ? search.archive : search.refused).offer(it->path(), lower_ascii(name));
        if (search.archive.exact) break;
    }
    return search;
}

// What sits at a zip path instead of a file, in the user's words.
struct NotAFile {
    fs::file_type type;
    const char* words;
};
constexpr NotAFile NOT_A_FILE[] = {
    {fs::file_type::directory, "a folder"}, {fs::file_type::fifo, "a FIFO (named pipe)"},
    {fs::file_type::character, "a device"}, {fs::file_type::block, "a device"},
    {fs::file_type::socket, "a socket"},
};

std::string not_a_file_message(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    const char* what = "a special file";
    for (const NotAFile& entry : NOT_A_FILE) {
        if (entry.type == type) what = entry.words;
    }
    return utf8_from_path(path) + " is " + what + ", not a zip archive file.\n\n";
}

// A stamp is one short line per field; anything that is no regular file of a stamp's size
// (a FIFO would block the start) is no valid stamp.
bool stamp_matches(const fs::path& prepared, const std::string& stamp) {
    constexpr uint64_t STAMP_FILE_MAX_BYTES = 4096;
    std::string text, error;
    return read_input_file(utf8_from_path(prepared / STAMP_FILE), STAMP_FILE_MAX_BYTES, text, error) ==
               InputFileStatus::ok &&
           text == stamp;
}

// Written only when absent; a README the user edited stays as it is.
void write_readme(const fs::path& roms, bool verifies_archives) {
    const fs::path path = roms / ROMS_README_FILE;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return;
    const int file = file_create_new(utf8_from_path(path).c_str());
    if (file == -1) return;
    const std::string text = readme_text(verifies_archives);
    file_write(file, text.data(), text.size());
    file_close(file);
}

}  // namespace

std::string program_file_name() {
    char path[MODULE_PATH_LIMIT + 1] = {};
    if (!module_file_name(path, sizeof path)) return PROGRAM_FILE_NAME;
    const std::string name = utf8_from_path(path_from_utf8(path).filename());
    return name.empty() ? std::string(PROGRAM_FILE_NAME) : name;
}

std::string executable_folder_from(bool read_ok, const std::string& path) {
    if (!read_ok || path.empty() || path.size() >= MODULE_PATH_LIMIT) return current_folder();
    return utf8_from_path(path_from_utf8(path).parent_path());
}

std::string executable_folder() {
    // One byte more than the limit, so that a path that reaches the limit is seen as such.
    char path[MODULE_PATH_LIMIT + 1] = {};
    const bool ok = module_file_name(path, sizeof path);
    return executable_folder_from(ok, path);
}

std::string start_data_folder_for(const std::string& executable_folder, bool writable, const char* xdg_data_home,
                                  const char* home) {
    if (writable) return executable_folder;
    if (xdg_data_home && xdg_data_home[0] == '/') return utf8_from_path(path_from_utf8(xdg_data_home) / "vornak");
    if (home && home[0]) return utf8_from_path(path_from_utf8(home) / ".local" / "share" / "vornak");
    return executable_folder;  // nowhere better: preparation reports what it cannot create
}

std::string start_data_folder(const std::string& executable_folder) {
    const bool writable = !data_belongs_in_user_folder(executable_folder.c_str());
    return start_data_folder_for(executable_folder, writable, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string make_stamp_text(const std::string& archive_path) {
    uint64_t size = 0;
    int64_t time = 0;
    if (!file_size_and_write_time(archive_path.c_str(), size, time)) {
        size = 0;
        time = 0;
    }
    return "romprep=1\nsize=" + std::to_string(size) + "\ntime=" + std::to_string(time) + "\n";
}

bool has_all_regions(const std::string& folder) { return has_all_regions(rom_manifest(), folder); }

bool has_all_regions(const RomManifest& manifest, const std::string& folder) {
    for (const RomRegion& region : manifest.regions) {
        const fs::path path = path_from_utf8(folder) / (region.name + ".bin");
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || ec) return false;
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size != region.size) return false;
    }
    return true;
}

RomPrepResult prepare_roms(const std::string& data_folder) { return prepare_roms(rom_manifest(), data_folder); }

std::string data_folder_of(const std::string& given) {
    const char* override_dir = std::getenv(DATA_DIR_VARIABLE);
    return override_dir && override_dir[0] ? std::string(override_dir) : given;
}

RomPrepResult prepare_roms(const RomManifest& manifest, const std::string& data_folder) {
    RomPrepResult result;
    // Absolute, so that the folder handed back and named to the user does not depend on the
    // current folder any more.
    std::error_code ec;
    fs::path data = path_from_utf8(data_folder_of(data_folder));
    if (fs::path full = fs::absolute(data, ec); !ec) data = full;
    const fs::path roms = data / ROMS_FOLDER;
    const fs::path prepared = roms / PREPARED_FOLDER;
    const std::string roms_text = utf8_from_path(roms);
    const std::string prepared_text = utf8_from_path(prepared);
    fs::create_directories(roms, ec);
    if (ec || !fs::is_directory(roms, ec)) {
        result.message = "could not create " + roms_text;
        return result;
    }

    const ArchiveSearch search = find_archive(roms);
    if (!search.archive.path.empty()) {
        const std::string archive = utf8_from_path(search.archive.path);
        const std::string stamp = make_stamp_text(archive);
        if (stamp_matches(prepared, stamp) && has_all_regions(manifest, prepared_text)) return found(prepared);
        std::string why;
        if (assemble_regions(manifest, archive, roms_text, prepared_text, why)) return found(prepared);
        if (has_all_regions(manifest, roms_text)) return found(roms);
        result.message = why;
        if (why.find(REQUIRED_SET) == std::string::npos) result.message += REQUIRED_SET_SENTENCE;
        return result;
    }

    if (has_all_regions(manifest, prepared_text)) return found(prepared);
    if (has_all_regions(manifest, roms_text)) return found(roms);
    const bool verifies = manifest_verifies_archives(manifest);
    write_readme(roms, verifies);
    result.message = put_message(verifies, roms);
    if (!search.refused.path.empty()) result.message = not_a_file_message(search.refused.path) + result.message;
    return result;
}

}  // namespace vornak

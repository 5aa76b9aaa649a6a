// Finding the archive, trusting or renewing the prepared folder, and the roms folder's own
// files (README, hand-placed images).
#include "host/rom_prep.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/system/input_file.h"
#include "platform/system/system.h"

namespace vornak {

namespace fs = std::filesystem;

namespace {

// A usable folder of region images.
RomPrepResult found(const std::filesystem::path& folder) {
    RomPrepResult result;
    result.ok = true;
    result.rom_dir = folder.string();
    return result;
}

std::string readme_text() {
    return std::string("Vornak\n\nPut your skarvel.zip (World, Rev A) in this folder, then run\n") +
           PROGRAM_FILE_NAME +
           ". The game checks the ROM and prepares it\n"
           "automatically on first launch; other revisions are rejected.\n";
}

const char* const REQUIRED_SET = "skarvel (World, Rev A)";
const char* const REQUIRED_SET_SENTENCE = "\n\nVornak requires the skarvel set (World, Rev A).";

// Changes A-Z alone and ignores the locale, so bytes of non-ASCII file names pass through as they
// are.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The error_code overload keeps a deleted or unreadable current folder from throwing; the caller
// gets an empty string instead.
std::string current_folder() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

// The part of a file name from its last "." on; none when the only "." is the first character.
std::string extension_of(const std::string& name) {
    // "a.b.zip" gives ".zip", while a file named just ".zip" has no extension and so is not taken
    // for an archive.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(dot);
}

// The exact "skarvel.zip" (any case) wins at once; else the last name containing "skarvel";
// else the first ".zip".
std::string find_archive(const fs::path& roms) {
    std::string candidate;
    std::error_code ec;
    // A folder that cannot be opened gives an empty result, the same as a folder without archives.
    fs::directory_iterator it(roms, ec);
    if (ec) return candidate;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // Links are followed here. An error on one entry ends the scan, and the best candidate so
        // far is still returned.
        const bool regular = it->is_regular_file(ec);
        if (ec) break;
        if (!regular) continue;
        const std::string name = it->path().filename().string();
        if (lower_ascii(extension_of(name)) != ".zip") continue;
        const std::string lower = lower_ascii(name);
        if (lower == "skarvel.zip") return it->path().string();
        // Directory order is unspecified, so the rank must not depend on it: with a.zip,
        // skarvel1.zip, b.zip the first is replaced by the second, and the third changes nothing
        // because a candidate exists.
        if (lower.find("skarvel") != std::string::npos) candidate = it->path().string();
        else if (candidate.empty()) candidate = it->path().string();
    }
    return candidate;
}

// A stamp is one short line per field; anything that is no regular file of a stamp's size
// (a FIFO would block the start) is no valid stamp.
bool stamp_matches(const fs::path& prepared, const std::string& stamp) {
    constexpr uint64_t STAMP_FILE_MAX_BYTES = 4096;
    std::string text, error;
    return read_input_file((prepared / STAMP_FILE).string(), STAMP_FILE_MAX_BYTES, text, error) ==
               InputFileStatus::ok &&
           text == stamp;
}

// Written only when absent; a README the user edited stays as it is.
void write_readme(const fs::path& roms) {
    const fs::path path = roms / ROMS_README_FILE;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return;
    std::FILE* file = std::fopen(path.string().c_str(), "wbx");
    if (!file) return;
    std::fputs(readme_text().c_str(), file);
    std::fclose(file);
}

}  // namespace

std::string executable_folder_from(bool read_ok, const std::string& path) {
    // The length is tested as well as `read_ok`, since a path that fills the buffer may have been
    // cut short.
    if (!read_ok || path.empty() || path.size() >= MODULE_PATH_LIMIT) return current_folder();
    return fs::path(path).parent_path().string();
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
    if (xdg_data_home && xdg_data_home[0] == '/') return (fs::path(xdg_data_home) / "vornak").string();
    if (home && home[0]) return (fs::path(home) / ".local" / "share" / "vornak").string();
    return executable_folder;  // nowhere better: preparation reports what it cannot create
}

std::string start_data_folder(const std::string& executable_folder) {
#ifdef _WIN32
    return executable_folder;
#else
    const bool writable = ::access(executable_folder.c_str(), W_OK) == 0;
    return start_data_folder_for(executable_folder, writable, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
#endif
}

namespace {

// The file's length and last-write time in nanoseconds since 1970; false when unreadable.
bool size_and_write_time(const std::string& path, uint64_t& size, int64_t& time) {
#if defined(_WIN32)
    // The system's own record, in 100 ns steps since 1601 (stat would give whole seconds).
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length) != length) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
    size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    const uint64_t ticks =
        static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    constexpr int64_t TICKS_1601_TO_1970 = 116444736000000000;
    time = (static_cast<int64_t>(ticks) - TICKS_1601_TO_1970) * 100;
    return true;
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    time = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
#endif
}

}  // namespace

std::string make_stamp_text(const std::string& archive_path) {
    uint64_t size = 0;
    int64_t time = 0;
    if (!size_and_write_time(archive_path, size, time)) {
        size = 0;
        time = 0;
    }
    return "romprep=1\nsize=" + std::to_string(size) + "\ntime=" + std::to_string(time) + "\n";
}

bool has_all_regions(const std::string& folder) { return has_all_regions(rom_manifest(), folder); }

bool has_all_regions(const RomManifest& manifest, const std::string& folder) {
    for (const RomRegion& region : manifest.regions) {
        const fs::path path = fs::path(folder) / (region.name + ".bin");
        std::error_code ec;
        // Images are judged by presence and exact size, not by content. A manifest without regions
        // passes.
        if (!fs::is_regular_file(path, ec) || ec) return false;
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size != region.size) return false;
    }
    return true;
}

RomPrepResult prepare_roms(const std::string& data_folder) { return prepare_roms(rom_manifest(), data_folder); }

RomPrepResult prepare_roms(const RomManifest& manifest, const std::string& data_folder) {
    RomPrepResult result;
    std::string data = data_folder;
    const char* override_dir = std::getenv(DATA_DIR_VARIABLE);
    if (override_dir && override_dir[0]) data = override_dir;

    const fs::path roms = fs::path(data) / ROMS_FOLDER;
    const fs::path prepared = roms / PREPARED_FOLDER;
    std::error_code ec;
    fs::create_directories(roms, ec);
    if (ec || !fs::is_directory(roms, ec)) {
        result.message = "could not create " + roms.string();
        return result;
    }

    const std::string archive = find_archive(roms);
    if (!archive.empty()) {
        const std::string stamp = make_stamp_text(archive);
        if (stamp_matches(prepared, stamp) && has_all_regions(manifest, prepared.string())) return found(prepared);
        std::string why;
        if (assemble_regions(manifest, archive, roms.string(), prepared.string(), why)) return found(prepared);
        if (has_all_regions(manifest, roms.string())) return found(roms);
        result.message = why;
        if (why.find(REQUIRED_SET) == std::string::npos) result.message += REQUIRED_SET_SENTENCE;
        return result;
    }

    if (has_all_regions(manifest, prepared.string())) return found(prepared);
    if (has_all_regions(manifest, roms.string())) return found(roms);
    write_readme(roms);
    result.message = "Put your skarvel.zip (World, Rev A) in:\n" + roms.string() + "\n\nThen run " +
                     PROGRAM_FILE_NAME + " again.";
    return result;
}

}  // namespace vornak

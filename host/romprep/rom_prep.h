// ROM preparation: finding the user's archive, checking a prepared folder against it and
// assembling the seven region images from it.
#pragma once

#include <string>

#include "host/romprep/rom_manifest.h"
#include "platform/system/system.h"

namespace vornak {

struct RomPrepResult {
    bool ok = false;
    std::string rom_dir;  // when ok: the folder to load the region images from
    std::string message;  // when not ok: the text for the user, lines separated by "\n"
};

constexpr const char* ROMS_FOLDER = "roms";
constexpr const char* PREPARED_FOLDER = ".prepared";
constexpr const char* STAGING_FOLDER = ".prepared.tmp";
// Where the previous prepared folder waits while the new one takes its place.
constexpr const char* RETIRED_FOLDER = ".prepared.old";
constexpr const char* STAMP_FILE = "stamp.txt";
constexpr const char* ROMS_README_FILE = "README.txt";
constexpr const char* DATA_DIR_VARIABLE = "VORNAK_DATA_DIR";

// The program's file name where the running executable's path cannot be read.
inline const std::string PROGRAM_FILE_NAME = std::string("vornak") + EXECUTABLE_SUFFIX;

// The running executable's file name (the fixture program's differs from the game's), as the
// messages for the user name it; PROGRAM_FILE_NAME when the path cannot be read.
std::string program_file_name();

// The folder of the running executable; the current folder when the executable's path cannot
// be read or is MODULE_PATH_LIMIT characters or longer; empty when neither can be read.
std::string executable_folder();
// The same rule on a path already read (`read_ok` false: the read failed).
std::string executable_folder_from(bool read_ok, const std::string& path);

// The data folder of a start without arguments (VORNAK_DATA_DIR still comes first, in
// prepare_roms): the executable's folder, unless the user may not write there, as for an
// installed program on Linux; then the per-user data folder, $XDG_DATA_HOME/vornak or
// ~/.local/share/vornak. Windows keeps the executable's folder.
std::string start_data_folder(const std::string& executable_folder);
// The same rule on what was already found out (null or empty variables count as unset; a
// relative $XDG_DATA_HOME is ignored, as the XDG rules say).
std::string start_data_folder_for(const std::string& executable_folder, bool writable, const char* xdg_data_home,
                                  const char* home);

// The data folder for `given`: VORNAK_DATA_DIR when set and not empty (a relative value taken
// from the current folder), else `given`.
std::string data_folder_of(const std::string& given);

// Finds the archive in the data folder's roms folder (or VORNAK_DATA_DIR's) and returns the
// folder with the seven region images, assembling them first when needed. The folders it
// returns and names are absolute (a relative data folder is taken from the current folder).
RomPrepResult prepare_roms(const std::string& data_folder);
RomPrepResult prepare_roms(const RomManifest& manifest, const std::string& data_folder);

// "romprep=1\nsize=N\ntime=T\n" for the archive's size and last-write time (ns since 1970).
std::string make_stamp_text(const std::string& archive_path);

// True when folder/<region>.bin exists for every region with exactly the region's size.
bool has_all_regions(const std::string& folder);
bool has_all_regions(const RomManifest& manifest, const std::string& folder);

// Builds the region images from the archive in the staging folder and makes them the prepared
// folder; false with `message` set when the archive does not hold a verified set.
bool assemble_regions(const std::string& archive_path, const std::string& roms_folder,
                      const std::string& prepared_folder, std::string& message);
bool assemble_regions(const RomManifest& manifest, const std::string& archive_path, const std::string& roms_folder,
                      const std::string& prepared_folder, std::string& message);

}  // namespace vornak

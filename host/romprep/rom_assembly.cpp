// Region assembly: every file of the archive into memory, each chip file checked by size,
// CRC-32 and SHA-1, the region images written to the staging folder, which then takes the
// prepared folder's place.
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "host/romprep/rom_prep.h"
#include "host/romprep/sha1.h"
#include "host/romprep/zip_reader.h"
#include "platform/system/path_text.h"
#include "platform/system/system.h"

namespace vornak {

namespace fs = std::filesystem;

namespace {

const char* const REJECTED_SET_MESSAGE =
    "This looks like the skarvela (World) set, which uses different sub Y ROMs. "
    "Vornak requires skarvel (World, Rev A).";

// One archive file. A file that no row can use as it is (a named chip of the wrong size, a
// chip of the refused revision) keeps only its size.
struct ArchiveFile {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
};

using EntryMap = std::map<std::string, ArchiveFile>;

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The stored name without any folder part, lower-cased.
std::string entry_key(const std::string& stored_name) {
    const size_t cut = stored_name.find_last_of("/\\");
    return lower_ascii(cut == std::string::npos ? stored_name : stored_name.substr(cut + 1));
}

// What assembly can use of an archive: the files named like a row or a refused chip, and the
// files of a row's size, which may be a chip stored under another name. Everything else is
// skipped unread, and what is kept is bounded, so that an archive of many files cannot
// exhaust memory.
struct KeepRule {
    std::set<std::string> names;  // every row's and refused chip's name, lower-cased
    std::set<uint64_t> sizes;     // every row's size
    uint64_t limit = 0;           // bytes kept at most
};

// Room for the set itself several times over, as in an archive that also holds other
// revisions' chips.
constexpr uint64_t KEEP_LIMIT_SETS = 4;

KeepRule keep_rule(const RomManifest& manifest) {
    KeepRule rule;
    uint64_t set_bytes = 0;
    for (const RomRegion& region : manifest.regions) {
        for (const RomFile& file : region.files) {
            if (!file.name.empty()) rule.names.insert(lower_ascii(file.name));
            rule.sizes.insert(file.size);
            set_bytes += file.size;
        }
    }
    for (const std::string& name : manifest.rejected_files) {
        if (!name.empty()) rule.names.insert(lower_ascii(name));
    }
    rule.limit = KEEP_LIMIT_SETS * set_bytes;
    return rule;
}

// The bytes worth extracting for an entry: all of a file of a row's size, none of another file
// with a row's name (its size is enough for the check's message); -1 skips the entry.
int64_t bytes_to_keep(const KeepRule& rule, const std::string& key, uint64_t size) {
    if (rule.sizes.count(size)) return static_cast<int64_t>(size);
    return rule.names.count(key) ? 0 : -1;
}

bool read_archive(const RomManifest& manifest, const std::string& archive_path, EntryMap& entries,
                  std::string& message) {
    ZipReader reader;
    std::string why;
    if (!zip_reader_open(reader, archive_path, why)) {
        message = why.empty() ? "could not open " + archive_path : why;
        return false;
    }
    const KeepRule rule = keep_rule(manifest);
    uint64_t kept = 0;
    const uint64_t count = zip_reader_entry_count(reader);
    for (uint64_t index = 0; index < count; ++index) {
        if (zip_reader_is_folder(reader, index)) continue;
        ZipEntryStat stat;
        if (!zip_reader_stat(reader, index, stat)) continue;
        const std::string key = entry_key(stat.name);
        if (key.empty()) continue;
        const int64_t keep = bytes_to_keep(rule, key, stat.size);
        if (keep < 0) continue;
        const auto earlier = entries.find(key);
        const uint64_t replaced = earlier != entries.end() ? earlier->second.bytes.size() : 0;
        if (kept - replaced + static_cast<uint64_t>(keep) > rule.limit) {
            zip_reader_close(reader);
            message = archive_path + " holds more than " + std::to_string(rule.limit) +
                      " bytes of files of ROM chip sizes: too many to be a ROM set";
            return false;
        }
        ArchiveFile file;
        file.size = stat.size;
        if (keep > 0) {
            file.bytes.assign(static_cast<size_t>(keep), 0);
            if (!zip_reader_extract(reader, index, file.bytes.data(), file.bytes.size())) {
                zip_reader_close(reader);
                message = "could not extract " + key + " from " + archive_path;
                return false;
            }
        }
        kept = kept - replaced + file.bytes.size();
        entries[key] = std::move(file);
    }
    zip_reader_close(reader);
    return true;
}

const ArchiveFile* find_file(const EntryMap& entries, const RomFile& row) {
    const auto named = entries.find(lower_ascii(row.name));
    if (named != entries.end()) return &named->second;
    for (const auto& [key, file] : entries) {
        if (file.size == row.size && file.bytes.size() == row.size &&
            crc32_of(file.bytes.data(), file.bytes.size()) == row.crc32) {
            return &file;
        }
    }
    return nullptr;
}

bool check_file(const RomRegion& region, const RomFile& row, const EntryMap& entries, const ArchiveFile*& found,
                std::string& message) {
    if (row.name.empty()) {
        message = region.name +
                  ": the chip names and digests of the ROM set are not built into this program, "
                  "so the archive cannot be verified";
        return false;
    }
    found = find_file(entries, row);
    if (!found) {
        message = region.name + ": missing file " + row.name;
        return false;
    }
    if (found->size != row.size || found->bytes.size() != row.size) {
        message = row.name + ": expected " + std::to_string(row.size) + " bytes, got " + std::to_string(found->size);
        return false;
    }
    const uint32_t crc = crc32_of(found->bytes.data(), found->bytes.size());
    if (crc != row.crc32) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: CRC-32 %08X, expected %08X", row.name.c_str(), crc, row.crc32);
        message = text;
        return false;
    }
    const std::string digest = sha1_hex(found->bytes.data(), found->bytes.size());
    if (row.sha1.size() != 40 || row.sha1 != digest) {
        message = row.name + ": SHA-1 " + digest + ", expected " + row.sha1;
        return false;
    }
    return true;
}

bool place_file(const RomRegion& region, const RomFile& row, const std::vector<uint8_t>& bytes,
                std::vector<uint8_t>& image, std::string& message) {
    const uint64_t size = bytes.size();
    const uint64_t region_size = image.size();
    switch (region.interleave) {
        case INTERLEAVE_LINEAR:
            for (uint64_t k = 0; k < row.repeat; ++k) {
                const uint64_t at = row.offset + k * size;
                if (at + size > region_size) {
                    message = region.name + ": copy past region end";
                    return false;
                }
                std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
            }
            return true;
        case INTERLEAVE_2:
        case INTERLEAVE_8: {
            const uint64_t step = region.interleave == INTERLEAVE_2 ? 2 : 8;
            if ((row.offset & ~(step - 1)) + step * size > region_size) {
                message = region.name + ": file past region end";
                return false;
            }
            for (uint64_t j = 0; j < size; ++j) image[row.offset + step * j] = bytes[j];
            return true;
        }
        default:
            return true;  // an unknown layout places nothing
    }
}

bool write_image(const fs::path& path, const std::vector<uint8_t>& image, std::string& message) {
    const std::string text = utf8_from_path(path);
    const int file = file_create(text.c_str());
    if (file == -1) {
        message = "could not create " + text;
        return false;
    }
    const bool ok = file_write(file, image.data(), image.size());
    file_close(file);
    if (!ok) message = "could not write " + text;
    return ok;
}

bool write_stamp(const fs::path& path, const std::string& stamp, std::string& message) {
    const std::string text = utf8_from_path(path);
    const int file = file_create(text.c_str());
    if (file == -1) {
        message = "could not write " + text;
        return false;
    }
    // A stamp that fails to reach the disk only makes the next start assemble again.
    file_write(file, stamp.data(), stamp.size());
    file_close(file);
    return true;
}

bool build_regions(const RomManifest& manifest, const EntryMap& entries, const fs::path& staging,
                   std::string& message) {
    for (const RomRegion& region : manifest.regions) {
        std::vector<uint8_t> image(region.size, region.fill);
        for (const RomFile& row : region.files) {
            const ArchiveFile* file = nullptr;
            if (!check_file(region, row, entries, file, message)) return false;
            if (!place_file(region, row, file->bytes, image, message)) return false;
        }
        if (!write_image(staging / (region.name + ".bin"), image, message)) return false;
    }
    return true;
}

// The old prepared folder steps aside until the new one is in its place, and comes back when
// the new one cannot be put there.
bool activate(const fs::path& staging, const fs::path& prepared, const fs::path& retired, std::string& message) {
    std::error_code ec;
    fs::remove_all(retired, ec);
    const bool had_prepared = fs::symlink_status(prepared, ec).type() != fs::file_type::not_found && !ec;
    if (had_prepared) {
        fs::rename(prepared, retired, ec);
        if (ec) {
            message = "could not activate prepared ROMs: " + ec.message();
            return false;
        }
    }
    fs::rename(staging, prepared, ec);
    if (ec) {
        message = "could not activate prepared ROMs: " + ec.message();
        std::error_code back;
        if (had_prepared) fs::rename(retired, prepared, back);
        return false;
    }
    fs::remove_all(retired, ec);
    return true;
}

}  // namespace

bool assemble_regions(const std::string& archive_path, const std::string& roms_folder,
                      const std::string& prepared_folder, std::string& message) {
    return assemble_regions(rom_manifest(), archive_path, roms_folder, prepared_folder, message);
}

bool assemble_regions(const RomManifest& manifest, const std::string& archive_path, const std::string& roms_folder,
                      const std::string& prepared_folder, std::string& message) {
    const fs::path roms = path_from_utf8(roms_folder);
    const fs::path staging = roms / STAGING_FOLDER;
    std::error_code ec;
    fs::remove_all(staging, ec);  // a leftover of an interrupted run
    if (!ec) fs::create_directories(staging, ec);
    if (ec || !fs::is_directory(fs::symlink_status(staging, ec))) {
        message = "could not create " + utf8_from_path(staging);
        return false;
    }

    std::string why;
    EntryMap entries;
    bool ok = read_archive(manifest, archive_path, entries, why);
    if (ok) {
        const std::string& first = manifest.rejected_files[0];
        const std::string& second = manifest.rejected_files[1];
        if (!first.empty() && !second.empty() && entries.count(lower_ascii(first)) &&
            entries.count(lower_ascii(second))) {
            why = REJECTED_SET_MESSAGE;
            ok = false;
        }
    }
    if (ok) ok = build_regions(manifest, entries, staging, why);
    entries.clear();
    if (ok) ok = write_stamp(staging / STAMP_FILE, make_stamp_text(archive_path), why);
    if (ok) ok = activate(staging, path_from_utf8(prepared_folder), roms / RETIRED_FOLDER, why);
    if (!ok) {
        fs::remove_all(staging, ec);
        message = why;
    }
    return ok;
}

}  // namespace vornak

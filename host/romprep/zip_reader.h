// Reading the user's zip archive: the few operations ROM preparation needs, and the
// zip-standard CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornak {

struct ZipReader {
    void* archive = nullptr;  // the library's archive handle while open
};

struct ZipEntryStat {
    std::string name;           // the name as stored, folders included
    uint64_t size = 0;          // uncompressed size in bytes
};

// The largest archive opened: a ROM set holds a few megabytes of chips.
constexpr uint64_t ZIP_ARCHIVE_MAX_BYTES = 64ull << 20;

// Opens `path` for reading; false when it is not a readable zip archive. `error` names what is
// wrong with the file: "<path>: not a regular file", "<path>: larger than N bytes", "<path>:
// not a readable zip archive; it may be truncated or damaged (<the zip library's reason>)";
// it is empty when the file cannot be opened at all.
bool zip_reader_open(ZipReader& reader, const std::string& path, std::string& error);
uint64_t zip_reader_entry_count(const ZipReader& reader);
bool zip_reader_is_folder(const ZipReader& reader, uint64_t index);
// False when the entry's statistics cannot be read; `stat` is reset first.
bool zip_reader_stat(const ZipReader& reader, uint64_t index, ZipEntryStat& stat);
// Extracts the whole entry into `buffer`, which holds exactly `size` bytes; false when the
// entry cannot be read, is not `size` bytes long or fails its stored CRC-32.
bool zip_reader_extract(const ZipReader& reader, uint64_t index, void* buffer, size_t size);
void zip_reader_close(ZipReader& reader);

// CRC-32 (initial value 0) of `size` bytes.
uint32_t crc32_of(const void* data, size_t size);

}  // namespace vornak

// The zip reader over libzip, and zlib's CRC-32.
#include "host/romprep/zip_reader.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>

#include "platform/system/input_file.h"

namespace vornak {

namespace {

zip_t* handle(const ZipReader& reader) { return static_cast<zip_t*>(reader.archive); }

constexpr uint32_t DOS_FOLDER_ATTRIBUTE = 0x10;

}  // namespace

bool zip_reader_open(ZipReader& reader, const std::string& path, std::string& error) {
    zip_reader_close(reader);
    error.clear();
    // Opened by us first, so that only a regular file of an archive's size reaches the library.
    InputFileStatus status = InputFileStatus::ok;
    std::string why;
    const int file = open_input_file(path, ZIP_ARCHIVE_MAX_BYTES, status, why);
    if (file < 0) {
        if (status == InputFileStatus::not_regular || status == InputFileStatus::too_large) error = why;
        return false;
    }
    int zip_error = 0;
    reader.archive = zip_fdopen(file, 0, &zip_error);
    if (reader.archive) return true;
    close(file);  // the library owns the descriptor only on success
    zip_error_t reason;
    zip_error_init_with_code(&reason, zip_error);
    error = path + ": not a readable zip archive; it may be truncated or damaged (" + zip_error_strerror(&reason) +
            ")";
    zip_error_fini(&reason);
    return false;
}

uint64_t zip_reader_entry_count(const ZipReader& reader) {
    if (!handle(reader)) return 0;
    const zip_int64_t count = zip_get_num_entries(handle(reader), 0);
    return count > 0 ? static_cast<uint64_t>(count) : 0;
}

bool zip_reader_is_folder(const ZipReader& reader, uint64_t index) {
    if (!handle(reader)) return false;
    const char* name = zip_get_name(handle(reader), index, 0);
    if (name && name[0] && name[std::char_traits<char>::length(name) - 1] == '/') return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle(reader), index, 0, &system, &attributes) != 0) return false;
    return (attributes & DOS_FOLDER_ATTRIBUTE) != 0;
}

bool zip_reader_stat(const ZipReader& reader, uint64_t index, ZipEntryStat& stat) {
    stat = ZipEntryStat{};
    if (!handle(reader)) return false;
    zip_stat_t entry;
    zip_stat_init(&entry);
    if (zip_stat_index(handle(reader), index, 0, &entry) != 0) return false;
    if (!(entry.valid & ZIP_STAT_NAME) || !(entry.valid & ZIP_STAT_SIZE) || !entry.name) return false;
    stat.name = entry.name;
    stat.size = entry.size;
    return true;
}

bool zip_reader_extract(const ZipReader& reader, uint64_t index, void* buffer, size_t size) {
    if (!handle(reader)) return false;
    zip_file_t* file = zip_fopen_index(handle(reader), index, 0);
    if (!file) return false;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const zip_int64_t n = zip_fread(file, out + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // One more read reaches the end of the entry, where the library checks its CRC-32; any
    // byte beyond the stated size is an error too.
    if (ok) {
        char extra = 0;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    if (zip_fclose(file) != 0) ok = false;
    return ok;
}

void zip_reader_close(ZipReader& reader) {
    if (handle(reader)) zip_discard(handle(reader));
    reader.archive = nullptr;
}

uint32_t crc32_of(const void* data, size_t size) {
    const Bytef* bytes = static_cast<const Bytef*>(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const size_t chunk = std::min<size_t>(size, 0x40000000);
        crc = crc32(crc, bytes, static_cast<uInt>(chunk));
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace vornak

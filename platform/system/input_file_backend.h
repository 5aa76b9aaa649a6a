// The operating-system half of input_file.cpp: opening, describing, renaming and listing
// files, one back end per platform (input_file_posix.cpp, input_file_win.cpp). Private to
// platform/system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vornak::input_file_backend {

// What an open is for: reading an outside file, creating a file that is not there yet, or
// rewriting an existing one.
enum class OpenFor { read, create_new, write_existing };

// A descriptor for `path` (binary, not inherited by child processes; a read never waits for a
// FIFO's writer), or -1 with errno set.
int open_path(const std::string& path, OpenFor purpose);

// The facts of an open file that the reader checks.
struct FileFacts {
    bool regular = false;  // a plain file, not a folder, FIFO, device or socket
    uint64_t size = 0;     // its length in bytes when opened
};
bool facts_of(int file, FileFacts& facts);

// The descriptor calls the shared half uses: bytes moved (-1 with errno), 0 on success.
int64_t read_some(int file, void* buffer, size_t size);
int64_t write_some(int file, const void* data, size_t size);
int close_file(int file);

// Renames `from` over an existing `to`; false with errno set.
bool replace_path(const std::string& from, const std::string& to);
void remove_path(const std::string& path);
// Clears the non-blocking flag the read open set, where it sets one.
void make_blocking(int file);
// True for a folder at `path` where a folder does not open as a file at all.
bool is_folder(const std::string& path);
int truncate_to_zero(int file);
// The file a save replaces: `path`, or where the symbolic links at it lead; false with errno
// set for a chain of links that does not end.
bool save_target(const std::string& path, std::string& target);
// Calls `found` with the name of every entry of `folder` (empty: the current folder) that
// begins with `prefix`.
void for_each_entry(const std::string& folder, const std::string& prefix,
                    const std::function<void(const std::string&)>& found);

}  // namespace vornak::input_file_backend

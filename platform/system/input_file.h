// Files that come from outside the program (settings, sound configuration, ROM images, the
// user's archive) and the files the program writes back over them. A reader takes only a
// regular file, never more than a cap that fits what the file holds, and never blocks on a
// FIFO or a device placed at the path. A writer replaces a file through a temporary file of
// its own beside it, so that a reader never sees half of a file and two writers never share
// one temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornak {

enum class InputFileStatus {
    ok,
    absent,       // nothing at the path
    unreadable,   // there, but it cannot be opened or read
    not_regular,  // a folder, FIFO, device or socket
    too_large,    // more than the cap
};

// Opens `path` for reading when it is a regular file of at most `max_bytes`; the descriptor
// (blocking, close-on-exec), or -1 with `status` and `error` set: "<path>: not a regular
// file", "<path>: larger than N bytes", or "cannot open <path>". The open itself never waits
// for a FIFO's writer.
int open_input_file(const std::string& path, uint64_t max_bytes, InputFileStatus& status, std::string& error);

// What a read of `path` under the same rules would find, without reading it: ok, or the
// status and error a read would give.
InputFileStatus check_input_file(const std::string& path, uint64_t max_bytes, std::string& error);

// The whole file under the same rules. `content` is replaced only by a complete read (a file
// that grows past the cap while it is read counts as too large).
InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::string& content,
                                std::string& error);
InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& content,
                                std::string& error);

// How a save makes its temporary file: creates `path` for writing when nothing is there yet;
// the descriptor, or -1 with errno set. A parameter of the save, so that a test can stand in
// for a disk that is full.
using CreateExclusive = int (*)(const std::string& path);
int create_exclusive(const std::string& path);

// Replaces the contents of `path` with `content`: written to a temporary file created
// exclusively beside it (path + ".tmp-" + process id + "-" + a counter), then renamed over it.
// A symbolic link at `path` stays: the file it leads to is replaced. Temporary files that
// killed saves of the same file left are removed first (never one whose process still runs).
// Only where the folder refuses a new file to this user (permission) but `path` is an existing
// regular file is the file rewritten in place; a full disk or quota, or an I/O error, leaves
// the old file as it was. False with `error` set when nothing could be written; a temporary
// file never outlives the call.
bool replace_file_contents(const std::string& path, std::string_view content, std::string& error,
                           CreateExclusive create = create_exclusive);

}  // namespace vornak

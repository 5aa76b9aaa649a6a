// Reading outside files without blocking or unbounded memory, and replacing files whole; the
// system calls behind them are in input_file_backend.h.
#include "platform/system/input_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/system/input_file_backend.h"
#include "platform/system/system.h"

namespace vornak {

using namespace input_file_backend;

namespace {

std::string larger_than(const std::string& path, uint64_t max_bytes) {
    return path + ": larger than " + std::to_string(max_bytes) + " bytes";
}

std::string system_text(int error) { return std::strerror(error); }

bool write_all(int file, std::string_view content) {
    const char* at = content.data();
    size_t left = content.size();
    while (left > 0) {
        const int64_t n = write_some(file, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Reads to the end of the file, at most max_bytes; false for a read error or more bytes.
template <typename Bytes>
InputFileStatus read_to_end(int file, const std::string& path, uint64_t max_bytes, Bytes& out, std::string& error) {
    Bytes data;
    char buffer[65536];
    for (;;) {
        const int64_t n = read_some(file, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + system_text(errno);
            return InputFileStatus::unreadable;
        }
        if (n == 0) break;
        if (data.size() + static_cast<uint64_t>(n) > max_bytes) {
            error = larger_than(path, max_bytes);
            return InputFileStatus::too_large;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    out = std::move(data);
    return InputFileStatus::ok;
}

template <typename Bytes>
InputFileStatus read_whole(const std::string& path, uint64_t max_bytes, Bytes& content, std::string& error) {
    InputFileStatus status = InputFileStatus::ok;
    const int file = open_input_file(path, max_bytes, status, error);
    if (file < 0) return status;
    status = read_to_end(file, path, max_bytes, content, error);
    close_file(file);
    return status;
}

// What the names of the temporary files of saves of `name` begin with; each is
// "<name>.tmp-<process id>-<count>".
std::string temporary_prefix(const std::string& name) { return name + ".tmp-"; }

// A name that no other save uses: this process's id and a count of its saves.
std::string temporary_name(const std::string& path) {
    static std::atomic<uint64_t> saves{0};
    return temporary_prefix(path) + std::to_string(current_process_id()) + "-" + std::to_string(saves.fetch_add(1));
}

// The process id in a temporary file's name of a save of `name`; false for any other name.
bool temporary_owner(const std::string& entry, const std::string& name, uint64_t& owner) {
    const std::string prefix = temporary_prefix(name);
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    const char* at = entry.c_str() + prefix.size();
    char* end = nullptr;
    if (*at < '0' || *at > '9') return false;
    owner = std::strtoull(at, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
    for (at = end + 1; *at >= '0' && *at <= '9';) ++at;
    return *at == 0;
}

// Removes the temporary files that saves of `target` left when their process was killed. A
// temporary file whose process still runs (this one included) may belong to a save in
// progress and stays.
void remove_leftover_temporaries(const std::string& target) {
    const size_t split = folder_length(target.c_str());
    const bool in_folder = split > 0 || (!target.empty() && (target[0] == '/' || target[0] == PATH_SEPARATOR));
    const std::string folder = in_folder ? target.substr(0, split == 0 ? 1 : split) : std::string();
    const std::string name = in_folder ? target.substr(split + 1) : target;
    const uint64_t self = current_process_id();
    for_each_entry(folder, temporary_prefix(name), [&](const std::string& entry) {
        uint64_t owner = 0;
        if (!temporary_owner(entry, name, owner) || owner == self || process_running(owner)) return;
        remove_path(in_folder ? target.substr(0, split + 1) + entry : entry);
    });
}

// Creates a temporary file beside `path` that did not exist before; -1 with errno when the
// folder does not allow one.
int create_temporary(const std::string& path, std::string& name, CreateExclusive create) {
    constexpr int ATTEMPTS = 16;  // a leftover of a crashed run may hold a name
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        name = temporary_name(path);
        int file;
        do {
            file = create(name);
        } while (file < 0 && errno == EINTR);
        if (file >= 0 || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return -1;
}

// Only a folder that refuses new files to this user leaves the in-place rewrite: a full disk,
// a used-up quota or an I/O error would end it with the old file half written.
bool folder_refuses_new_files(int error) { return error == EACCES || error == EPERM; }

// The fallback where no temporary file can be made: the existing regular file is truncated and
// written in place.
bool rewrite_in_place(const std::string& target, std::string_view content, int temp_error, std::string& error,
                      const std::string& path) {
    const int file = open_path(target, OpenFor::write_existing);
    FileFacts facts;
    if (file < 0 || !facts_of(file, facts) || !facts.regular) {
        if (file >= 0) close_file(file);
        error = "cannot write " + path + ": " + system_text(temp_error);
        return false;
    }
    bool ok = truncate_to_zero(file) == 0 && write_all(file, content);
    const int write_error = errno;
    if (close_file(file) != 0) ok = false;
    if (!ok) error = "cannot write " + path + ": " + system_text(write_error != 0 ? write_error : EIO);
    return ok;
}

}  // namespace

int open_input_file(const std::string& path, uint64_t max_bytes, InputFileStatus& status, std::string& error) {
    int file;
    do {
        file = open_path(path, OpenFor::read);
    } while (file < 0 && errno == EINTR);
    // Every refusal closes what was opened and says why.
    const auto refuse = [&](InputFileStatus why, std::string text) {
        if (file >= 0) close_file(file);
        status = why;
        error = std::move(text);
        return -1;
    };
    if (file < 0) {
        const int open_error = errno;
        if (is_folder(path)) return refuse(InputFileStatus::not_regular, path + ": not a regular file");
        const bool missing = open_error == ENOENT || open_error == ENOTDIR;
        return refuse(missing ? InputFileStatus::absent : InputFileStatus::unreadable, "cannot open " + path);
    }
    FileFacts facts;
    if (!facts_of(file, facts)) return refuse(InputFileStatus::unreadable, "cannot open " + path);
    if (!facts.regular) return refuse(InputFileStatus::not_regular, path + ": not a regular file");
    if (facts.size > max_bytes) return refuse(InputFileStatus::too_large, larger_than(path, max_bytes));
    make_blocking(file);
    status = InputFileStatus::ok;
    return file;
}

InputFileStatus check_input_file(const std::string& path, uint64_t max_bytes, std::string& error) {
    InputFileStatus status = InputFileStatus::ok;
    const int file = open_input_file(path, max_bytes, status, error);
    if (file >= 0) close_file(file);
    return status;
}

InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::string& content,
                                std::string& error) {
    return read_whole(path, max_bytes, content, error);
}

InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& content,
                                std::string& error) {
    return read_whole(path, max_bytes, content, error);
}

int create_exclusive(const std::string& path) { return open_path(path, OpenFor::create_new); }

bool replace_file_contents(const std::string& path, std::string_view content, std::string& error,
                           CreateExclusive create) {
    std::string target;
    if (!save_target(path, target)) {
        error = "cannot write " + path + ": " + system_text(errno);
        return false;
    }
    remove_leftover_temporaries(target);
    std::string temp;
    const int file = create_temporary(target, temp, create);
    if (file < 0) {
        const int create_error = errno;
        if (folder_refuses_new_files(create_error)) return rewrite_in_place(target, content, create_error, error, path);
        error = "cannot write " + path + ": " + system_text(create_error);
        return false;
    }
    bool ok = write_all(file, content);
    int failure = ok ? 0 : (errno != 0 ? errno : EIO);
    if (close_file(file) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && !replace_path(temp, target)) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        remove_path(temp);
        error = "cannot write " + path + ": " + system_text(failure);
    }
    return ok;
}

}  // namespace vornak

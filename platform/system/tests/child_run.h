// Runs a piece of a test in a child process with a time limit and a memory limit, so that a
// reader that blocks or grows without end fails the test instead of hanging or exhausting the
// machine. Also for tests that need another user's rights or a file-size limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <filesystem>

#include "platform/testing/test_folder.h"
#else
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vornak {

struct ChildResult {
    int code = -1;    // the exit code, or 128 + the signal that ended the child
    std::string err;  // what the child wrote to standard error
};

#if defined(_WIN32)

// Windows has no fork: the body runs in this process with its standard error caught in a
// file. What the POSIX tests guard against (a FIFO or a device at a plain path) does not exist
// there, so no time or memory limit is needed.
inline ChildResult run_in_child(const std::function<int()>& body, unsigned = 10, uint64_t = 0) {
    ChildResult result;
    const std::filesystem::path path =
        vornak::test::process_folder() / "child_err.txt";
    std::FILE* capture = _wfopen(path.c_str(), L"w+b");
    if (!capture) return result;
    std::fflush(stderr);
    const int saved = _dup(_fileno(stderr));
    _dup2(_fileno(capture), _fileno(stderr));
    result.code = body();
    std::fflush(stderr);
    _dup2(saved, _fileno(stderr));
    _close(saved);
    std::rewind(capture);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) result.err.append(buffer, n);
    std::fclose(capture);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return result;
}

// No superuser passes file permissions on Windows: nothing to give up.
inline bool drop_superuser() { return true; }

#else

// The address space the process holds now, in bytes (0 when it cannot be read).
inline uint64_t current_address_space() {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// `body`'s result is the child's exit code. The child ends by SIGALRM after `seconds` and
// cannot grow its address space by more than `extra_memory` bytes.
inline ChildResult run_in_child(const std::function<int()>& body, unsigned seconds = 10,
                                uint64_t extra_memory = 512ull << 20) {
    std::fflush(stdout);
    std::fflush(stderr);
    int err_pipe[2];
    ChildResult result;
    if (pipe(err_pipe) != 0) return result;
    const uint64_t limit = current_address_space() + extra_memory;
    const pid_t pid = fork();
    if (pid == 0) {
        close(err_pipe[0]);
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[1]);
        const rlimit memory{limit, limit};
        setrlimit(RLIMIT_AS, &memory);
        alarm(seconds);
        const int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    close(err_pipe[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) result.code = 128 + WTERMSIG(status);
    }
    return result;
}

// Gives up the rights of the superuser in a child (to the "nobody" user), so that file
// permissions apply to it; does nothing for an ordinary user. False when that fails.
inline bool drop_superuser() {
    if (geteuid() != 0) return true;
    constexpr uid_t NOBODY = 65534;
    return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

#endif

}  // namespace vornak

// Crashes in a child process for the tests: fork, the child's standard error and report pipe,
// its exit, and the crash files beside the test executable. POSIX only.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/system.h"

namespace vornak::crash_child {

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string executable_folder() {
    char path[4096];
    if (!module_file_name(path, sizeof path)) return ".";
    return std::string(path, folder_length(path));
}

// The crash files of the test executable's folder, removed before and after each child.
struct CrashFiles {
    std::string folder = executable_folder();
    std::string log = folder + "/crash.log";
    std::string dump = folder + "/crash.dmp";

    void remove_all() const {
        std::remove(log.c_str());
        std::remove(dump.c_str());
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.starts_with("crash-") && (name.ends_with(".log") || name.ends_with(".log.dmp"))) {
                    std::remove((folder + "/" + name).c_str());
                }
            }
            closedir(dir);
        }
    }
};

struct Child {
    int status = 0;
    std::string err;   // the child's standard error
    std::string pipe;  // what the child wrote to its report pipe
    double seconds = 0;
};

inline int child_pipe = -1;  // the child's end of its report pipe

// Runs `body` in a child with its standard error captured; `env` pairs are set there first.
inline Child run_child(void (*body)(), std::vector<std::pair<const char*, const char*>> env = {}) {
    int err_fds[2];
    int report_fds[2];
    EXPECT_EQ(pipe(err_fds), 0);
    EXPECT_EQ(pipe(report_fds), 0);
    const uint64_t start = tick_count_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        close(err_fds[0]);
        close(report_fds[0]);
        dup2(err_fds[1], STDERR_FILENO);
        child_pipe = report_fds[1];
        unsetenv("VORNAK_HANG_TIMEOUT");
        unsetenv("VORNAK_NO_WATCHDOG");
        for (const auto& [name, value] : env) setenv(name, value, 1);
        body();
        _exit(80);
    }
    close(err_fds[1]);
    close(report_fds[1]);
    Child child;
    char buffer[4096];
    for (ssize_t n; (n = read(err_fds[0], buffer, sizeof buffer)) > 0;) child.err.append(buffer, static_cast<size_t>(n));
    for (ssize_t n; (n = read(report_fds[0], buffer, sizeof buffer)) > 0;) {
        child.pipe.append(buffer, static_cast<size_t>(n));
    }
    close(err_fds[0]);
    close(report_fds[0]);
    waitpid(pid, &child.status, 0);
    child.seconds = static_cast<double>(tick_count_ms() - start) / 1000.0;
    return child;
}

inline void tell_parent(const std::string& text) { file_write(child_pipe, text.data(), text.size()); }

inline int exit_code(const Child& c) { return WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1; }

// A test whose crash files are removed before and after it.
class CrashChild : public ::testing::Test {
protected:
    void SetUp() override { files.remove_all(); }
    void TearDown() override { files.remove_all(); }
    CrashFiles files;
};

}  // namespace vornak::crash_child

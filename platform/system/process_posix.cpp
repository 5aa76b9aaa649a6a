// Threads, process and thread ids, the process's end and its command line.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/system.h"

namespace vornak {

namespace {

void* thread_trampoline(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
}

}  // namespace

bool start_detached_thread(void (*body)()) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_trampoline, reinterpret_cast<void*>(body)) != 0) return false;
    pthread_detach(thread);
    return true;
}

uint64_t current_process_id() { return static_cast<uint64_t>(getpid()); }

uint64_t current_thread_id() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

bool process_running(uint64_t id) {
    const pid_t pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<uint64_t>(pid) != id) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

void terminate_process(int code) { _exit(code); }

uint32_t last_error() { return static_cast<uint32_t>(errno); }

void read_command_line(char* out, size_t room) {
    if (room == 0) return;
    const long n = file_read_text("/proc/self/cmdline", out, room);
    if (n <= 0) {
        out[0] = 0;
        return;
    }
    // Arguments are zero-separated; the last one ends with a zero too.
    long end = n;
    while (end > 0 && out[end - 1] == 0) --end;
    for (long i = 0; i < end; ++i) {
        if (out[i] == 0) out[i] = ' ';
    }
    out[end] = 0;
}

}  // namespace vornak

// Outside files: only regular files within their cap are read, nothing blocks; files are
// replaced whole through a temporary file of each save's own.
#include "platform/system/input_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

class InputFiles : public test::FolderTest {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}));
    }
};

TEST_F(InputFiles, ReadsRegularFilesWithinTheirCap) {
    const std::string exact = write("exact", "0123456789");
    const std::string empty = write("empty", "");
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        uint64_t cap;
        InputFileStatus status;
        std::string content;  // after the read, starting from "old"
        std::string error;
    };
    const Case cases[] = {
        {exact, 10, InputFileStatus::ok, "0123456789", ""},
        {exact, 9, InputFileStatus::too_large, "old", exact + ": larger than 9 bytes"},
        {empty, 0, InputFileStatus::ok, "", ""},
        {path("absent"), 10, InputFileStatus::absent, "old", "cannot open " + path("absent")},
        {path("absent/below"), 10, InputFileStatus::absent, "old", "cannot open " + path("absent/below")},
        {exact + "/below", 10, InputFileStatus::absent, "old", "cannot open " + exact + "/below"},
        {dir_.string(), 10, InputFileStatus::not_regular, "old", dir_.string() + ": not a regular file"},
        {fifo, 10, InputFileStatus::not_regular, "old", fifo + ": not a regular file"},
        {"/dev/zero", 10, InputFileStatus::not_regular, "old", "/dev/zero: not a regular file"},
        {"/dev/null", 10, InputFileStatus::not_regular, "old", "/dev/null: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // In a child, so that a read that blocks or never ends fails instead of hanging.
        const ChildResult child = run_in_child([&] {
            std::string content = "old";
            std::string error;
            const InputFileStatus status = read_input_file(c.path, c.cap, content, error);
            std::fprintf(stderr, "%d|%s|%s", static_cast<int>(status), content.c_str(), error.c_str());
            return 0;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, std::to_string(static_cast<int>(c.status)) + "|" + c.content + "|" + c.error);
    }
}

// A file whose size the system reports as 0 is read to its end, still within the cap.
TEST_F(InputFiles, ReportedSizeIsNotTrusted) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(read_input_file("/proc/self/status", 1 << 20, bytes, error), InputFileStatus::ok) << error;
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_EQ(read_input_file("/proc/self/status", 16, bytes, error), InputFileStatus::too_large);
    EXPECT_EQ(error, "/proc/self/status: larger than 16 bytes");
}

TEST_F(InputFiles, OpenedFileReadsBlocking) {
    const std::string file = write("data", "abc");
    InputFileStatus status = InputFileStatus::absent;
    std::string error;
    const int fd = open_input_file(file, 3, status, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(status, InputFileStatus::ok);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char text[4] = {};
    EXPECT_EQ(::read(fd, text, 3), 3);
    EXPECT_STREQ(text, "abc");
    close(fd);
    EXPECT_LT(open_input_file(file, 2, status, error), 0);
    EXPECT_EQ(status, InputFileStatus::too_large);
}

TEST_F(InputFiles, ReplaceWritesWholeAndLeavesNoTemporary) {
    const std::string file = write("settings.cfg", "an older and much longer text\n");
    std::string error;
    ASSERT_TRUE(replace_file_contents(file, "new\n", error)) << error;
    EXPECT_EQ(read("settings.cfg"), "new\n");
    ASSERT_TRUE(replace_file_contents(path("fresh.cfg"), "made\n", error)) << error;
    EXPECT_EQ(read("fresh.cfg"), "made\n");
    EXPECT_EQ(entries(), 2u);
}

// The old fixed name "<path>.tmp" taken by anything (here a folder) does not stop a save.
TEST_F(InputFiles, ReplaceUsesANameOfItsOwn) {
    const std::string file = write("settings.cfg", "old\n");
    fs::create_directory(file + ".tmp");
    fs::create_hard_link(file, path("old-link"));
    std::string error;
    ASSERT_TRUE(replace_file_contents(file, "new\n", error)) << error;
    EXPECT_EQ(read("settings.cfg"), "new\n");
    EXPECT_EQ(read("old-link"), "old\n") << "replaced by a new file, not rewritten in place";
    EXPECT_EQ(entries(), 3u);
}

// Two processes saving the same file at once: a reader always sees one whole file or the
// other, never an empty or mixed one.
TEST_F(InputFiles, SavesAtOnceNeverMix) {
    const std::string file = path("settings.cfg");
    const std::string a = std::string(3000, 'a') + "\n";
    const std::string b = std::string(5000, 'b') + "\n";
    std::string error;
    ASSERT_TRUE(replace_file_contents(file, a, error));
    std::vector<pid_t> writers;
    for (const std::string* text : {&a, &b}) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string e;
            for (int i = 0; i < 400; ++i) {
                if (!replace_file_contents(file, *text, e)) _exit(1);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    int bad = 0, reads = 0;
    for (bool running = true; running;) {
        const std::string seen = read("settings.cfg");
        ++reads;
        if (seen != a && seen != b) ++bad;
        running = false;
        for (pid_t pid : writers) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) running = true;
        }
    }
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_EQ(entries(), 1u);
}

// Two threads of one process saving the same file at once, each into a file that does not
// exist yet: every save has a temporary file of its own, so every one lands whole through a
// rename (a shared temporary name would send one of them to the in-place rewrite, which fails
// for a file not there), and no temporary is left.
TEST_F(InputFiles, SavesFromTwoThreadsAtOnceNeverShareATemporary) {
    const std::string file = path("settings.cfg");
    const std::string a = std::string(200000, 'a') + "\n";
    const std::string b = std::string(300000, 'b') + "\n";
    constexpr int ROUNDS = 200;
    int failed = 0, mixed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        fs::remove(file);
        std::atomic<int> waiting{2};
        auto save = [&](const std::string& text, bool& ok) {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            std::string error;
            ok = replace_file_contents(file, text, error);
        };
        bool ok_a = false, ok_b = false;
        std::thread first(save, std::cref(a), std::ref(ok_a));
        std::thread second(save, std::cref(b), std::ref(ok_b));
        first.join();
        second.join();
        failed += !ok_a + !ok_b;
        const std::string seen = read("settings.cfg");
        mixed += seen != a && seen != b;
    }
    EXPECT_EQ(failed, 0) << "of " << 2 * ROUNDS << " saves";
    EXPECT_EQ(mixed, 0) << "of " << ROUNDS << " rounds";
    EXPECT_EQ(entries(), 1u);
}

// A folder the user may not write to, holding a file the user may write: the file is
// rewritten in place. Neither writable: nothing changes and the save reports it.
TEST_F(InputFiles, ReplaceFallsBackToWritingInPlace) {
    const std::string writable = write("writable.cfg", "an older and much longer text\n");
    const std::string locked = write("locked.cfg", "old\n");
    fs::permissions(writable, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ChildResult child = run_in_child([&] {
        if (!drop_superuser()) return 10;
        std::string error;
        if (!replace_file_contents(writable, "new\n", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (replace_file_contents(locked, "new\n", error)) return 2;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    });
    EXPECT_EQ(child.code, 0) << child.err;
    EXPECT_EQ(child.err, "cannot write " + locked + ": Permission denied\n");
    EXPECT_EQ(read("writable.cfg"), "new\n");
    EXPECT_EQ(read("locked.cfg"), "old\n");
    EXPECT_EQ(entries(), 2u);
}

// A save that fails after its temporary file was made (here the file-size limit) removes it
// and leaves the old file as it was.
TEST_F(InputFiles, FailedReplaceRemovesItsTemporary) {
    const std::string file = write("settings.cfg", "old\n");
    const ChildResult child = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{8, 8};
        setrlimit(RLIMIT_FSIZE, &size);
        std::string error;
        if (replace_file_contents(file, std::string(100, 'x'), error)) return 1;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.err, "cannot write " + file + ": File too large\n");
    EXPECT_EQ(read("settings.cfg"), "old\n");
    EXPECT_EQ(entries(), 1u);
}

// A temporary file that cannot be made for want of room (disk, inodes or quota full) or for an
// I/O error leaves the old file byte for byte and says why; only a folder that refuses new
// files to the user (permission) leads to the rewrite in place.
int refuse_create_with(int error) {
    errno = error;
    return -1;
}
template <int Error>
int refuse_create(const std::string&) {
    return refuse_create_with(Error);
}

TEST_F(InputFiles, ReplaceRewritesInPlaceOnlyWhenTheFolderRefusesPermission) {
    struct Case {
        CreateExclusive create;
        bool replaced;
        std::string reason;  // the error's system text when not replaced
    };
    const Case cases[] = {
        {refuse_create<ENOSPC>, false, "No space left on device"},
        {refuse_create<EDQUOT>, false, "Disk quota exceeded"},
        {refuse_create<EIO>, false, "Input/output error"},
        {refuse_create<EROFS>, false, "Read-only file system"},
        {refuse_create<EACCES>, true, ""},
        {refuse_create<EPERM>, true, ""},
    };
    const std::string old_text = "coin_a=5\nvolume=77\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.empty() ? "permission" : c.reason);
        const std::string file = write("settings.cfg", old_text);
        std::string error;
        EXPECT_EQ(replace_file_contents(file, "new\n", error, c.create), c.replaced);
        EXPECT_EQ(read("settings.cfg"), c.replaced ? "new\n" : old_text);
        EXPECT_EQ(error, c.replaced ? "" : "cannot write " + file + ": " + c.reason);
        EXPECT_EQ(entries(), 1u);
    }
}

// The same on a real file system whose inodes are used up (a small tmpfs in a mount namespace
// of the child's own; skipped where the user may not mount one).
TEST_F(InputFiles, ReplaceOnAFullFileSystemKeepsTheOldFile) {
    constexpr int SKIP = 77;
    const std::string old_text = "coin_a=5\nvolume=77\n";
    const ChildResult child = run_in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("vornak-full", dir_.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8") != 0) {
            return SKIP;
        }
        const std::string file = write("settings.cfg", old_text);
        for (int i = 0; i < 100; ++i) {
            const int fd = open(path("fill" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) break;
            close(fd);
        }
        std::string error;
        if (replace_file_contents(file, "new\n", error)) return 1;
        std::fprintf(stderr, "%s|%s", error.c_str(), read("settings.cfg").c_str());
        return 0;
    });
    if (child.code == SKIP) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.err, "cannot write " + path("settings.cfg") + ": No space left on device|" + old_text);
}

// A symbolic link at the path stays a link: the file it leads to (through a chain of links,
// relative ones from their own folder) is the one replaced, and a link to nothing yet gets its
// file made. A chain of links that never ends is refused.
TEST_F(InputFiles, ReplaceThroughSymbolicLinksUpdatesTheirTarget) {
    fs::create_directory(dir_ / "real");
    const std::string target = write("real/settings.cfg", "old\n");
    fs::create_symlink("real/settings.cfg", dir_ / "link.cfg");
    fs::create_symlink(dir_ / "link.cfg", dir_ / "link-to-link.cfg");
    fs::create_symlink("real/later.cfg", dir_ / "dangling.cfg");
    fs::create_symlink("loop-b.cfg", dir_ / "loop-a.cfg");
    fs::create_symlink("loop-a.cfg", dir_ / "loop-b.cfg");
    struct Case {
        std::string link;
        std::string target;  // "" when the save is refused
    };
    const Case cases[] = {
        {"link.cfg", "real/settings.cfg"},
        {"link-to-link.cfg", "real/settings.cfg"},
        {"dangling.cfg", "real/later.cfg"},
        {"loop-a.cfg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = "saved through " + c.link + "\n";
        std::string error;
        EXPECT_EQ(replace_file_contents(path(c.link), text, error), !c.target.empty()) << error;
        EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
        if (c.target.empty()) {
            EXPECT_EQ(error, "cannot write " + path(c.link) + ": Too many levels of symbolic links");
        } else {
            EXPECT_EQ(read(c.target), text);
        }
    }
    EXPECT_EQ(entries(), 6u) << "nothing new beside the links";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator{}), 2)
        << "no temporary file left beside the targets";
}

// Temporary files of killed saves of the same file go at the next save; those of a process
// that still runs (it may be saving now, this process included) and every other name stay.
TEST_F(InputFiles, ReplaceRemovesTheLeftoversOfKilledSaves) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    const std::string file = write("settings.cfg", "old\n");
    const std::vector<std::string> removed = {
        "settings.cfg.tmp-" + dead + "-0",
        "settings.cfg.tmp-" + dead + "-12",
    };
    const std::vector<std::string> kept = {
        "settings.cfg.tmp-" + self + "-7",    // this process's own
        "settings.cfg.tmp-" + parent + "-0",  // a running process's
        "settings.cfg.tmp-" + dead,           // not a name a save makes
        "settings.cfg.tmp-" + dead + "-",
        "settings.cfg.tmp-" + dead + "-1x",
        "settings.cfg.tmp--1",
        "other.cfg.tmp-" + dead + "-0",       // another file's
        "settings.cfg.bak",
    };
    for (const auto* names : {&removed, &kept}) {
        for (const std::string& name : *names) write(name, "partial");
    }
    std::string error;
    ASSERT_TRUE(replace_file_contents(file, "new\n", error)) << error;
    EXPECT_EQ(read("settings.cfg"), "new\n");
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(path(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(read(name), "partial") << name;
    EXPECT_EQ(entries(), 1 + kept.size());
}

}  // namespace
}  // namespace vornak

// ROM preparation over scratch folders: the executable's folder, the stamp, the image check,
// the archive search and the choice between prepared folder, assembly and roms folder.
#include <gtest/gtest.h>
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <functional>

#include "host/romprep/rom_prep.h"
#include "platform/system/tests/child_run.h"
#include "rom_fixture.h"

namespace vornak {
namespace {

using namespace rom_fixture;

// The running test's own path, read without the code under test.
fs::path own_executable() {
#if defined(_WIN32)
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
#else
    return fs::canonical("/proc/self/exe");
#endif
}

// The messages name the running program by its own file name: here the test program's.
const std::string PROGRAM = own_executable().filename().string();

const std::string README =
    "Vornak\n\nPut your skarvel.zip (World, Rev A) in this folder, then run\n" + PROGRAM +
    ". The game checks the ROM and prepares it\nautomatically on first launch; other revisions are rejected.\n";
const std::string REQUIRED = "\n\nVornak requires the skarvel set (World, Rev A).";

std::string put_message(const fs::path& roms) {
    return "Put your skarvel.zip (World, Rev A) in:\n" + roms.string() + "\n\nThen run " + PROGRAM + " again.";
}

// What the zip library makes of a file that is no archive.
std::string damaged_message(const fs::path& archive) {
    return archive.string() + ": not a readable zip archive; it may be truncated or damaged (Not a zip archive)";
}

void set_mtime(const fs::path& path, int64_t seconds, long nanoseconds) {
#if defined(_WIN32)
    // Windows keeps file times in 100 ns steps since 1601.
    const uint64_t ticks = static_cast<uint64_t>(116444736000000000 + seconds * 10000000 + nanoseconds / 100);
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE file = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const bool set = SetFileTime(file, nullptr, &time, &time);
    CloseHandle(file);
    ASSERT_TRUE(set);
#else
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

TEST(ExecutableFolder, FromThePath) {
    std::error_code ec;
    const std::string here = fs::current_path(ec).string();
    // Paths one short of the platform's limit and at it: 260 characters on Windows, 4096 here.
    const std::string longest = "/" + std::string(MODULE_PATH_LIMIT - 9, 'd') + "/vornak";
    const std::string too_long = "/" + std::string(MODULE_PATH_LIMIT - 8, 'd') + "/vornak";
    struct Case {
        bool read_ok;
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {true, "/games/vornak/vornak", "/games/vornak"},
        {true, "/vornak", "/"},
#if !defined(_WIN32)
        {true, "/" + std::string(252, 'd') + "/vornak", "/" + std::string(252, 'd')},  // Windows' limit
#endif
        {true, longest, "/" + std::string(MODULE_PATH_LIMIT - 9, 'd')},
        {true, too_long, here},
        {true, "", here},
        {false, "/games/vornak/vornak", here},
    };
    for (const Case& c : cases) EXPECT_EQ(executable_folder_from(c.read_ok, c.path), c.folder) << c.path.size();

    const fs::path self = own_executable();
    if (self.string().size() < 260) {
        EXPECT_EQ(executable_folder(), self.parent_path().string());
    }
}

#if !defined(_WIN32)  // the per-user data folder is the Linux side's
// An installed program's folder is closed to its user: ROM preparation then uses the per-user
// data folder.
TEST(StartDataFolder, ExecutableFolderOrPerUserFolder) {
    struct Case {
        bool writable;
        const char* xdg_data_home;
        const char* home;
        std::string folder;
    };
    const Case cases[] = {
        {true, "/data", "/home/u", "/opt/vornak"},
        {false, "/data", "/home/u", "/data/vornak"},
        {false, nullptr, "/home/u", "/home/u/.local/share/vornak"},
        {false, "", "/home/u", "/home/u/.local/share/vornak"},
        {false, "relative/data", "/home/u", "/home/u/.local/share/vornak"},
        {false, nullptr, nullptr, "/opt/vornak"},
        {false, nullptr, "", "/opt/vornak"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_data_folder_for("/opt/vornak", c.writable, c.xdg_data_home, c.home), c.folder)
            << c.writable << " " << (c.xdg_data_home ? c.xdg_data_home : "(unset)");
    }
}
#endif

// The real check, as a user who may not write to the folder (the superuser may write anywhere).
class StartDataFolderOnDisk : public ScratchFolder {};

#if !defined(_WIN32)  // the per-user data folder and folder permissions are the Linux side's
TEST_F(StartDataFolderOnDisk, FollowsTheFolderPermissions) {
    const fs::path installed = dir_ / "installed";
    const fs::path open = dir_ / "open";
    fs::create_directories(installed);
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ChildResult child = run_in_child([&] {
        if (!drop_superuser()) return 10;
        setenv("XDG_DATA_HOME", "/per-user/data", 1);
        std::fprintf(stderr, "%s\n%s\n", start_data_folder(installed.string()).c_str(),
                     start_data_folder(open.string()).c_str());
        return 0;
    });
    fs::permissions(installed, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.err, "/per-user/data/vornak\n" + open.string() + "\n");
}
#endif

class RomPrep : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        data_dir_unset_ = std::make_unique<ScopedVariable>("VORNAK_DATA_DIR", nullptr);
        roms_ = dir_ / "roms";
        prepared_ = roms_ / ".prepared";
        manifest_ = named_manifest(small_layout(), chips_);
    }
    void TearDown() override {
        data_dir_unset_.reset();
        ScratchFolder::TearDown();
    }

    // A complete image set of the small manifest in `folder`, every byte `value`.
    void write_images(const fs::path& folder, uint8_t value) {
        fs::create_directories(folder);
        for (const RomRegion& region : manifest_.regions) {
            write_file(folder / (region.name + ".bin"), Bytes(region.size, value));
        }
    }

    RomPrepResult prepare() { return prepare_roms(manifest_, dir_.string()); }

    std::unique_ptr<ScopedVariable> data_dir_unset_;
    fs::path roms_, prepared_;
    std::vector<ZipItem> chips_;
    RomManifest manifest_;
};

TEST_F(RomPrep, StampText) {
    const fs::path file = dir_ / "a.zip";
    write_text(file, "12345");
    struct Case {
        int64_t seconds;
        long nanoseconds;
        std::string time;
    };
    const Case cases[] = {
#if defined(_WIN32)
        {1600000000, 123456700, "1600000000123456700"},  // the system's smallest step is 100 ns
#else
        {1600000000, 123456789, "1600000000123456789"},
#endif
        {0, 0, "0"},
#if defined(_WIN32)
        {0, 500, "500"},
#else
        {0, 5, "5"},
#endif
        {-2, 500000000, "-1500000000"},
        {4102444800, 0, "4102444800000000000"},
    };
    for (const Case& c : cases) {
        set_mtime(file, c.seconds, c.nanoseconds);
        EXPECT_EQ(make_stamp_text(file.string()), "romprep=1\nsize=5\ntime=" + c.time + "\n") << c.time;
    }
    EXPECT_EQ(make_stamp_text((dir_ / "absent.zip").string()), "romprep=1\nsize=0\ntime=0\n");
}

TEST_F(RomPrep, HasAllRegions) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& folder);
        bool complete;
    };
    const Case cases[] = {
        {"all exact", [](const fs::path&) {}, true},
        {"one missing", [](const fs::path& f) { fs::remove(f / "ysprite.bin"); }, false},
        {"one short", [](const fs::path& f) { fs::resize_file(f / "pcm.bin", 63); }, false},
        {"one long", [](const fs::path& f) { fs::resize_file(f / "main.bin", 33); }, false},
        {"one a folder",
         [](const fs::path& f) {
             fs::remove(f / "main.bin");
             fs::create_directory(f / "main.bin");
         },
         false},
#if !defined(_WIN32)
        // Windows makes symbolic links only with a privilege that a test cannot count on.
        {"a link to an exact file",
         [](const fs::path& f) {
             fs::rename(f / "pcm.bin", f / "real.pcm");
             fs::create_symlink(f / "real.pcm", f / "pcm.bin");
         },
         true},
        {"a dangling link",
         [](const fs::path& f) {
             fs::remove(f / "pcm.bin");
             fs::create_symlink(f / "nowhere", f / "pcm.bin");
         },
         false},
#endif
    };
    for (const Case& c : cases) {
        const fs::path folder = dir_ / "images";
        fs::remove_all(folder);
        write_images(folder, 0);
        c.spoil(folder);
        EXPECT_EQ(has_all_regions(manifest_, folder.string()), c.complete) << c.what;
    }
    EXPECT_FALSE(has_all_regions(manifest_, (dir_ / "absent").string()));
    // The built-in manifest wants the full sizes.
    EXPECT_FALSE(has_all_regions((dir_ / "images").string()));
}

// Which file of the roms folder is taken as the archive. None of them is a real archive, so
// the message names the one that was opened.
TEST_F(RomPrep, ArchiveSearch) {
    struct Case {
        std::vector<std::string> files;  // a name ending in "/" is a folder
        // The expected choice: a name, or "first" / "last" among `among` in listing order,
        // or empty for none.
        std::string choice;
        std::vector<std::string> among;
    };
    const Case cases[] = {
        {{"skarvel.zip"}, "skarvel.zip", {}},
        {{"SKARVEL.ZIP", "a.zip"}, "SKARVEL.ZIP", {}},
        {{"Skarvel.Zip", "my_skarvel_copy.zip", "b.zip"}, "Skarvel.Zip", {}},
        {{"a.zip", "my_skarvel.zip"}, "my_skarvel.zip", {}},
        {{"a.ZIP", "b.txt"}, "a.ZIP", {}},
        {{"x_skarvel.zip", "y_SKARVEL.zip", "plain.zip"}, "last", {"x_skarvel.zip", "y_SKARVEL.zip"}},
        {{"a.zip", "b.zip"}, "first", {"a.zip", "b.zip"}},
        {{"skarvel.zip/", "b.zip"}, "b.zip", {}},
        {{".zip"}, "", {}},
        {{"skarvel.zip.bak", "skarvel.rar", "skarvel"}, "", {}},
        {{"..zip"}, "..zip", {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(roms_);
        fs::create_directories(roms_);
        for (const std::string& name : c.files) {
            if (name.back() == '/') fs::create_directory(roms_ / name.substr(0, name.size() - 1));
            else write_text(roms_ / name, "not an archive");
        }
        std::string chosen = c.choice;
        if (chosen == "first" || chosen == "last") {
            std::vector<std::string> listed;
            for (const auto& entry : fs::directory_iterator(roms_)) {
                const std::string name = entry.path().filename().string();
                if (std::find(c.among.begin(), c.among.end(), name) != c.among.end()) listed.push_back(name);
            }
            ASSERT_EQ(listed.size(), c.among.size());
            chosen = chosen == "first" ? listed.front() : listed.back();
        }
        const RomPrepResult result = prepare();
        EXPECT_FALSE(result.ok);
        const std::string expected =
            chosen.empty() ? put_message(roms_) : damaged_message(roms_ / chosen) + REQUIRED;
        EXPECT_EQ(result.message, expected) << c.files.front();
    }
}

// A zip name on something that is no file is not taken, and the message says what is there
// before it asks for the archive.
TEST_F(RomPrep, ZipNameOnSomethingElse) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes roms/skarvel.zip
        std::string is;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
#if !defined(_WIN32)  // FIFOs and devices at plain paths are POSIX's
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a FIFO (named pipe)"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "a device"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(roms_);
        fs::create_directories(roms_);
        const fs::path zip = roms_ / "skarvel.zip";
        c.make(zip);
        const ChildResult child = run_in_child([&] {
            std::fputs(prepare().message.c_str(), stderr);
            return 0;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, zip.string() + " is " + c.is + ", not a zip archive file.\n\n" + put_message(roms_));
    }
}

// A build that cannot verify an archive (no chip names and digests) asks for the region
// images in the message and the README; with the digests the archive is asked for, as above.
TEST_F(RomPrep, BuildWithoutDigestsAsksForTheImages) {
    EXPECT_TRUE(manifest_verifies_archives(manifest_));
    EXPECT_FALSE(manifest_verifies_archives(small_layout()));
    EXPECT_FALSE(manifest_verifies_archives(rom_manifest()));
    const std::string images =
        "the seven region images (main.bin, subx.bin, suby.bin, ysprite.bin, bsprite.bin, z80.bin, pcm.bin)";
    const std::string section = "\"The ROM set\" in the program's README.md says how to make them.";
    const RomPrepResult result = prepare_roms(small_layout(), dir_.string());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Put " + images + " in:\n" + roms_.string() + "\n\nThen run " + PROGRAM + " again.\n" +
                                  section);
    EXPECT_EQ(read_text(roms_ / "README.txt"), "Vornak\n\nPut " + images + " in this folder, then run\n" + PROGRAM +
                                                   ". " + section + "\n");
}

TEST_F(RomPrep, NothingThereWritesTheReadmeOnce) {
    RomPrepResult result = prepare();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.rom_dir, "");
    EXPECT_EQ(result.message, put_message(roms_));
    EXPECT_EQ(read_text(roms_ / "README.txt"), README);

    write_text(roms_ / "README.txt", "my own notes\r\n");
    result = prepare();
    EXPECT_EQ(result.message, put_message(roms_));
    EXPECT_EQ(read_text(roms_ / "README.txt"), "my own notes\r\n");
}

TEST_F(RomPrep, WithoutArchive) {
    struct Case {
        const char* what;
        bool prepared_complete;
        bool roms_complete;
        bool ok;
        bool from_prepared;
    };
    const Case cases[] = {
        {"prepared folder complete", true, false, true, true},
        {"both complete", true, true, true, true},
        {"roms folder complete", false, true, true, false},
        {"neither", false, false, false, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(roms_);
        fs::create_directories(roms_);
        if (c.prepared_complete) write_images(prepared_, 1);  // no stamp at all
        if (c.roms_complete) write_images(roms_, 2);
        const RomPrepResult result = prepare();
        EXPECT_EQ(result.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(result.rom_dir, (c.from_prepared ? prepared_ : roms_).string()) << c.what;
            EXPECT_EQ(result.message, "") << c.what;
            EXPECT_FALSE(fs::exists(roms_ / "README.txt")) << c.what;
        } else {
            EXPECT_EQ(result.message, put_message(roms_)) << c.what;
        }
    }
}

TEST_F(RomPrep, ArchiveAssembledOnceThenTrusted) {
    fs::create_directories(roms_);
    const fs::path archive = roms_ / "skarvel.zip";
    write_zip(archive, chips_);
    set_mtime(archive, 1700000000, 1);

    RomPrepResult result = prepare();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.rom_dir, prepared_.string());
    EXPECT_EQ(read_text(prepared_ / "stamp.txt"), make_stamp_text(archive.string()));
    const Bytes assembled = read_file(prepared_ / "main.bin");

    // A matching stamp: the prepared folder is used as it is.
    write_file(prepared_ / "main.bin", Bytes(32, 0xAB));
    result = prepare();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(read_file(prepared_ / "main.bin"), Bytes(32, 0xAB));

    // A stamp with carriage returns does not match: assembled again, the stamp written anew.
    std::string crlf = read_text(prepared_ / "stamp.txt");
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    write_text(prepared_ / "stamp.txt", crlf);
    result = prepare();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(read_file(prepared_ / "main.bin"), assembled);
    EXPECT_EQ(read_text(prepared_ / "stamp.txt"), make_stamp_text(archive.string()));

    // A touched archive (new last-write time) is assembled again.
    write_file(prepared_ / "main.bin", Bytes(32, 0xAB));
    set_mtime(archive, 1700000001, 1);
    result = prepare();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(read_file(prepared_ / "main.bin"), assembled);

    // A prepared image of the wrong size is not trusted either.
    fs::resize_file(prepared_ / "pcm.bin", 10);
    result = prepare();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(fs::file_size(prepared_ / "pcm.bin"), 64u);

    // Without the archive the prepared folder serves without a stamp check.
    fs::remove(archive);
    write_text(prepared_ / "stamp.txt", "anything");
    result = prepare();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.rom_dir, prepared_.string());
    EXPECT_FALSE(fs::exists(roms_ / "README.txt"));
}

// Only a small regular file can be a stamp: a huge one (here sparse) is not read into memory
// but counts as no match, so the images are assembled again and the stamp written anew.
TEST_F(RomPrep, OversizedStampIsNoMatch) {
    fs::create_directories(roms_);
    const fs::path archive = roms_ / "skarvel.zip";
    write_zip(archive, chips_);
    ASSERT_TRUE(prepare().ok);
    const std::string stamp = read_text(prepared_ / "stamp.txt");
    fs::resize_file(prepared_ / "stamp.txt", 8ull << 30);
    const ChildResult child = run_in_child([&] {
        const RomPrepResult result = prepare();
        return result.ok && result.rom_dir == prepared_.string() ? 0 : 1;
    });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(read_text(prepared_ / "stamp.txt"), stamp);
}

TEST_F(RomPrep, FailedAssembly) {
    struct Case {
        const char* what;
        bool rejected;        // the archive holds the refused revision's files
        bool roms_complete;   // images placed by hand
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {"hand-placed images serve", false, true, true, ""},
        {"missing file", false, false, false, "main: missing file chip00.main" + REQUIRED},
        {"rejected set", true, false, false,
         "This looks like the skarvela (World) set, which uses different sub Y ROMs. Vornak requires skarvel "
         "(World, Rev A)."},
        {"rejected set, hand-placed images", true, true, true, ""},
    };
    manifest_.rejected_files[0] = "old1.bin";
    manifest_.rejected_files[1] = "old2.bin";
    for (const Case& c : cases) {
        fs::remove_all(roms_);
        fs::create_directories(roms_);
        std::vector<ZipItem> items(chips_.begin() + 1, chips_.end());
        if (c.rejected) {
            items = chips_;
            items.push_back({"old1.bin", {1}});
            items.push_back({"old2.bin", {2}});
        }
        write_zip(roms_ / "skarvel.zip", items);
        if (c.roms_complete) write_images(roms_, 3);
        const RomPrepResult result = prepare();
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(result.rom_dir, c.ok ? roms_.string() : "") << c.what;
        EXPECT_FALSE(fs::exists(prepared_)) << c.what;
        EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp")) << c.what;
    }
}

TEST_F(RomPrep, DataFolder) {
    const fs::path other = dir_ / "other";
    struct Case {
        const char* value;  // VORNAK_DATA_DIR, null when unset
        fs::path roms;
    };
    const std::string other_text = other.string();
    const Case cases[] = {
        {nullptr, roms_},
        {"", roms_},
        {other_text.c_str(), other / "roms"},
    };
    for (const Case& c : cases) {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", c.value);
        const RomPrepResult result = prepare();
        EXPECT_EQ(result.message, put_message(c.roms)) << (c.value ? c.value : "(unset)");
        EXPECT_TRUE(fs::is_directory(c.roms));
    }

    // A relative value is taken from the current folder.
    const fs::path start = fs::current_path();
    fs::current_path(dir_);
    RomPrepResult relative;
    {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", "rel/data");
        relative = prepare_roms(manifest_, "/nonexistent-ignored");
    }
    fs::current_path(start);
    EXPECT_EQ(relative.message, put_message(dir_ / "rel" / "data" / "roms"));
    EXPECT_TRUE(fs::exists(dir_ / "rel" / "data" / "roms" / "README.txt"));
}

TEST_F(RomPrep, RomsFolderCannotBeMade) {
    write_text(dir_ / "file", "not a folder");
    const RomPrepResult result = prepare_roms(manifest_, (dir_ / "file").string());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "could not create " + (dir_ / "file" / "roms").string());
}

}  // namespace
}  // namespace vornak

// Region assembly over synthetic archives and a small manifest of the same kinds of region.
#include <gtest/gtest.h>
#ifdef __linux__
#include <dlfcn.h>
#endif

#include <cerrno>
#include <cstdio>
#include <functional>

#include "host/romprep/rom_prep.h"
#include "rom_fixture.h"

#ifdef __linux__
namespace {

// This test program's own rename, in front of the C library's (which std::filesystem::rename
// calls): once armed with n, the nth call from then on fails as a rename across file systems
// does. Only the activation test arms it.
int renames_until_failure = 0;

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (renames_until_failure > 0 && --renames_until_failure == 0) {
        errno = EXDEV;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}
#endif

namespace vornak {
namespace {

using namespace rom_fixture;

class RomAssembly : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        roms_ = dir_ / "roms";
        fs::create_directories(roms_);
        prepared_ = roms_ / ".prepared";
        archive_ = roms_ / "set.zip";
        manifest_ = named_manifest(small_layout(), chips_);
    }

    // A previous preparation with a marker file, to see whether it survives.
    void make_previous_preparation() {
        fs::create_directories(prepared_);
        write_text(prepared_ / "marker", "old");
    }

    bool assemble(std::string& message) {
        return assemble_regions(manifest_, archive_.string(), roms_.string(), prepared_.string(), message);
    }

    fs::path roms_, prepared_, archive_;
    std::vector<ZipItem> chips_;  // in manifest order: 8 main, 16 ysprite, 3 pcm files
    RomManifest manifest_;
};

TEST_F(RomAssembly, PlacesEveryKindOfRow) {
    write_zip(archive_, chips_);
    make_previous_preparation();
    fs::create_directories(roms_ / ".prepared.tmp");
    write_text(roms_ / ".prepared.tmp" / "stray", "left over");

    std::string message = "untouched";
    ASSERT_TRUE(assemble(message)) << message;
    EXPECT_EQ(message, "untouched");

    const Bytes main = read_file(prepared_ / "main.bin");
    const Bytes ysprite = read_file(prepared_ / "ysprite.bin");
    const Bytes pcm = read_file(prepared_ / "pcm.bin");
    ASSERT_EQ(main.size(), 32u);
    ASSERT_EQ(ysprite.size(), 64u);
    ASSERT_EQ(pcm.size(), 64u);
    auto chip = [&](size_t row) -> const Bytes& { return chips_[row].bytes; };
    // main: rows 0 and 1 give the even and odd bytes of the first half, rows 2 and 3 the second.
    for (size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(main[2 * j], chip(0)[j]);
        EXPECT_EQ(main[2 * j + 1], chip(1)[j]);
        EXPECT_EQ(main[16 + 2 * j], chip(2)[j]);
        EXPECT_EQ(main[17 + 2 * j], chip(3)[j]);
    }
    // ysprite: row k gives byte k mod 8 of every 8-byte group of block k / 8.
    for (size_t k = 0; k < 16; ++k) {
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(ysprite[(k / 8) * 32 + 8 * j + (k % 8)], chip(4 + k)[j]) << k;
    }
    // pcm: one whole file, four copies of the second, two of the third, the rest fill.
    const Bytes& first = chip(20);
    const Bytes& second = chip(21);
    const Bytes& third = chip(22);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), pcm.begin()));
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::equal(second.begin(), second.end(), pcm.begin() + 16 + 4 * k));
    for (size_t k = 0; k < 2; ++k) EXPECT_TRUE(std::equal(third.begin(), third.end(), pcm.begin() + 32 + 4 * k));
    for (size_t i = 40; i < 64; ++i) EXPECT_EQ(pcm[i], 0xFF) << i;

    EXPECT_EQ(read_text(prepared_ / "stamp.txt"), make_stamp_text(archive_.string()));
    EXPECT_FALSE(fs::exists(prepared_ / "marker")) << "the old preparation is replaced";
    EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp"));
    EXPECT_FALSE(fs::exists(roms_ / ".prepared.old"));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(prepared_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4u) << "three images and the stamp, no stray file of the old staging folder";
}

// How the archive is changed from the good set, and what assembly says then.
struct Case {
    const char* what;
    std::function<void(std::vector<ZipItem>&, RomManifest&)> change;
    bool ok;
    std::string message;  // for CRC-32 and SHA-1 failures, made from the case
};

TEST_F(RomAssembly, ChecksAndMessages) {
    const Bytes zeros(8, 0);
    const Case cases[] = {
        {"good set", [](auto&, auto&) {}, true, ""},
        {"folders and capitals",
         [](auto& items, auto&) {
             items.insert(items.begin(), ZipItem{"Set/", {}});
             for (ZipItem& item : items) {
                 if (item.name.back() == '/') continue;
                 std::string upper = item.name;
                 for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 item.name = "Set/" + upper;
             }
         },
         true, ""},
        {"backslash folders", [](auto& items, auto&) { items[3].name = "a\\b\\" + items[3].name; }, true, ""},
        {"stored under another name", [](auto& items, auto&) { items[5].name = "renamed.bin"; }, true, ""},
        {"no entries", [](auto& items, auto&) { items.clear(); }, false, "main: missing file chip00.main"},
        {"absent by name and contents", [](auto& items, auto&) { items.erase(items.begin() + 21); }, false,
         "pcm: missing file chip21.pcm"},
        {"one byte short", [](auto& items, auto&) { items[1].bytes.pop_back(); }, false,
         "chip01.main: expected 8 bytes, got 7"},
        {"one byte long", [](auto& items, auto&) { items[1].bytes.push_back(0); }, false,
         "chip01.main: expected 8 bytes, got 9"},
        {"far too large", [](auto& items, auto&) { items[2].bytes.resize(100000); }, false,
         "chip02.main: expected 8 bytes, got 100000"},
        {"other contents",
         [&](auto& items, auto&) { items[0].bytes = zeros; }, false, ""},  // message built below
        {"SHA-1 differs",
         [](auto&, RomManifest& m) { m.regions[1].files[3].sha1[0] = m.regions[1].files[3].sha1[0] == '0' ? '1' : '0'; },
         false, ""},
        {"SHA-1 in capitals", [](auto&, RomManifest& m) {
             for (char& c : m.regions[2].files[0].sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         false, ""},
        {"SHA-1 too short", [](auto&, RomManifest& m) { m.regions[2].files[1].sha1.pop_back(); }, false, ""},
        {"later entry replaces earlier",
         [&](auto& items, auto&) { items.insert(items.begin(), ZipItem{"old/chip00.main", zeros}); }, true, ""},
        {"later bad entry replaces good one",
         [&](auto& items, auto&) { items.push_back(ZipItem{"old/chip00.main", zeros}); }, false, ""},
        {"rejected set",
         [](auto& items, RomManifest& m) {
             m.rejected_files[0] = "old1.bin";
             m.rejected_files[1] = "old2.bin";
             items.push_back({"OLD1.BIN", {1}});
             items.push_back({"x/old2.bin", {2}});
         },
         false,
         "This looks like the skarvela (World) set, which uses different sub Y ROMs. Vornak requires skarvel "
         "(World, Rev A)."},
        {"one rejected file alone",
         [](auto& items, RomManifest& m) {
             m.rejected_files[0] = "old1.bin";
             m.rejected_files[1] = "old2.bin";
             items.push_back({"old1.bin", {1}});
         },
         true, ""},
        {"copy past region end", [](auto&, RomManifest& m) { m.regions[2].files[2].repeat = 9; }, false,
         "pcm: copy past region end"},
        {"zero repeats place nothing", [](auto&, RomManifest& m) { m.regions[2].files[2].repeat = 0; }, true, ""},
        {"interleaved past region end", [](auto&, RomManifest& m) { m.regions[0].files[3].offset = 19; }, false,
         "main: file past region end"},
        {"eight-byte interleave past region end", [](auto&, RomManifest& m) { m.regions[1].files[15].offset = 40; },
         false, "ysprite: file past region end"},
        // Only files a row can use are kept, and no more than four sets' worth of them (480 bytes
        // here): files of no row's size and name are skipped unread however many there are.
        {"many files no row can use",
         [](auto& items, auto&) {
             for (int i = 0; i < 1000; ++i) items.push_back({"extra" + std::to_string(i) + ".txt", pattern(5, i)});
         },
         true, ""},
        {"files of chip sizes up to the bound",
         [](auto& items, auto&) {
             for (int i = 0; i < 45; ++i) items.push_back({"decoy" + std::to_string(i) + ".bin", pattern(8, 500 + i)});
         },
         true, ""},
        {"files of chip sizes past the bound",
         [](auto& items, auto&) {
             for (int i = 0; i < 46; ++i) items.push_back({"decoy" + std::to_string(i) + ".bin", pattern(8, 500 + i)});
         },
         false, archive_.string() + " holds more than 480 bytes of files of ROM chip sizes: too many to be a ROM set"},
        // A file that replaces a same-named earlier one takes that one's place in the bound.
        {"same-named files at the bound count once",
         [](auto& items, auto&) {
             for (int i = 0; i < 45; ++i) items.push_back({"decoy" + std::to_string(i) + ".bin", pattern(8, 500 + i)});
             for (int i = 0; i < 10; ++i) items.push_back({"copy" + std::to_string(i) + "/decoy0.bin", pattern(8, 500)});
         },
         true, ""},
        {"chip data not built in", [](auto&, RomManifest& m) { m.regions[1].files[2] = small_layout().regions[1].files[2]; },
         false,
         "ysprite: the chip names and digests of the ROM set are not built into this program, so the archive cannot "
         "be verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipItem> items = chips_;
        RomManifest manifest = manifest_;
        c.change(items, manifest);
        fs::remove_all(roms_);
        fs::create_directories(roms_);
        write_zip(archive_, items);
        make_previous_preparation();

        std::string expected = c.message;
        if (std::string(c.what) == "other contents" || std::string(c.what).find("bad entry") != std::string::npos) {
            char text[128];
            std::snprintf(text, sizeof text, "chip00.main: CRC-32 %08X, expected %08X", crc32_of(zeros.data(), 8),
                          manifest.regions[0].files[0].crc32);
            expected = text;
        }
        if (std::string(c.what).rfind("SHA-1", 0) == 0) {
            const RomFile& row = c.what == std::string("SHA-1 differs") ? manifest.regions[1].files[3]
                                 : c.what == std::string("SHA-1 in capitals") ? manifest.regions[2].files[0]
                                                                                : manifest.regions[2].files[1];
            const Bytes* bytes = nullptr;
            for (const ZipItem& item : chips_) {
                if (item.name == row.name) bytes = &item.bytes;
            }
            ASSERT_NE(bytes, nullptr);
            expected = row.name + ": SHA-1 " + sha1_hex(bytes->data(), bytes->size()) + ", expected " + row.sha1;
        }

        std::string message = "before";
        const bool ok = assemble_regions(manifest, archive_.string(), roms_.string(), prepared_.string(), message);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.ok ? "before" : expected);
        EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp"));
        EXPECT_FALSE(fs::exists(roms_ / ".prepared.old"));
        EXPECT_EQ(fs::exists(prepared_ / "marker"), !c.ok) << "a failure leaves the previous preparation as it was";
        EXPECT_EQ(has_all_regions(manifest, prepared_.string()), c.ok);
    }
}

TEST_F(RomAssembly, NotAnArchive) {
    write_text(archive_, "PK but not really");
    make_previous_preparation();
    std::string message;
    EXPECT_FALSE(assemble(message));
    const std::string damaged = archive_.string() + ": not a readable zip archive; it may be truncated or damaged (";
    EXPECT_EQ(message, damaged + "Not a zip archive)");
    // An archive cut short (an interrupted download) is no zip either, and said to be so.
    write_zip(archive_, chips_);
    fs::resize_file(archive_, fs::file_size(archive_) / 2);
    EXPECT_FALSE(assemble(message));
    EXPECT_TRUE(message.starts_with(damaged)) << message;
    EXPECT_FALSE(assemble_regions(manifest_, (roms_ / "absent.zip").string(), roms_.string(), prepared_.string(),
                                  message));
    EXPECT_EQ(message, "could not open " + (roms_ / "absent.zip").string());
    EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp"));
    EXPECT_TRUE(fs::exists(prepared_ / "marker"));

    // Far larger than any ROM set: refused with its size, before the library reads it.
    write_zip(archive_, chips_);
    fs::resize_file(archive_, ZIP_ARCHIVE_MAX_BYTES + 1);
    EXPECT_FALSE(assemble(message));
    EXPECT_EQ(message, archive_.string() + ": larger than 67108864 bytes");
    EXPECT_TRUE(fs::exists(prepared_ / "marker"));
}

TEST_F(RomAssembly, DamagedEntryCannotBeExtracted) {
    write_zip(archive_, chips_);
    Bytes archive = read_file(archive_);
    const Bytes& target = chips_[20].bytes;  // the 16-byte pcm file
    const auto at = std::search(archive.begin(), archive.end(), target.begin(), target.end());
    ASSERT_NE(at, archive.end());
    at[3] ^= 0xFF;
    write_file(archive_, archive);
    make_previous_preparation();
    std::string message;
    EXPECT_FALSE(assemble(message));
    EXPECT_EQ(message, "could not extract chip20.pcm from " + archive_.string());
    EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp"));
    EXPECT_TRUE(fs::exists(prepared_ / "marker"));
}

TEST_F(RomAssembly, StagingFolderCannotBeMade) {
    write_zip(archive_, chips_);
    write_text(roms_ / "blocker", "a file where a folder would go");
    std::string message;
    EXPECT_FALSE(assemble_regions(manifest_, archive_.string(), (roms_ / "blocker").string(), prepared_.string(),
                                  message));
    EXPECT_EQ(message, "could not create " + (roms_ / "blocker" / ".prepared.tmp").string());
}

TEST_F(RomAssembly, FailedActivationLeavesNoStaging) {
    write_zip(archive_, chips_);
    const fs::path unreachable = dir_ / "no" / "such" / ".prepared";
    std::string message;
    EXPECT_FALSE(assemble_regions(manifest_, archive_.string(), roms_.string(), unreachable.string(), message));
    EXPECT_EQ(message.rfind("could not activate prepared ROMs: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("could not activate prepared ROMs: ").size());
    EXPECT_FALSE(fs::exists(roms_ / ".prepared.tmp"));
}

#ifdef __linux__
// The old preparation steps aside, the new one cannot take its place: the old one comes back
// with its files, and neither the staging nor the retired folder is left behind.
TEST_F(RomAssembly, FailedActivationBringsTheOldPreparationBack) {
    write_zip(archive_, chips_);
    make_previous_preparation();
    std::string message;
    renames_until_failure = 2;  // the first rename moves the old folder aside, the second fails
    const bool ok = assemble(message);
    const int left = renames_until_failure;
    renames_until_failure = 0;
    EXPECT_FALSE(ok);
    EXPECT_EQ(left, 0) << "the failing rename was never reached";
    EXPECT_EQ(message.rfind("could not activate prepared ROMs: ", 0), 0u) << message;
    EXPECT_EQ(read_text(prepared_ / "marker"), "old");
    EXPECT_FALSE(fs::exists(prepared_ / "main.bin")) << "the new images did not take the old folder's place";
    EXPECT_FALSE(fs::exists(roms_ / RETIRED_FOLDER));
    EXPECT_FALSE(fs::exists(roms_ / STAGING_FOLDER));
}
#endif

// Entry names are reduced to their last part; a name that climbs out of a folder writes
// nothing outside the staging and prepared folders.
TEST_F(RomAssembly, EntryNamesNeverBecomePaths) {
    std::vector<ZipItem> items = chips_;
    items[0].name = "../../" + items[0].name;
    items[1].name = "/" + items[1].name;
    items.push_back({"../escaped.bin", {1, 2, 3}});
    write_zip(archive_, items);
    std::string message;
    ASSERT_TRUE(assemble(message)) << message;
    EXPECT_FALSE(fs::exists(dir_ / "escaped.bin"));
    EXPECT_FALSE(fs::exists(roms_ / "escaped.bin"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escaped.bin"));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 5u) << "the archive, three images and the stamp";
}

}  // namespace
}  // namespace vornak

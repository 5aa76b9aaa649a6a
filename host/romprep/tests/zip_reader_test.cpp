// The zip reader over archives made by the test, and the CRC-32.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/system/tests/child_run.h"
#include "rom_fixture.h"

namespace vornak {
namespace {

using namespace rom_fixture;

TEST(Crc32, KnownValues) {
    struct Case {
        std::string text;
        uint32_t crc;
    };
    const Case cases[] = {{"", 0x00000000}, {"123456789", 0xCBF43926}, {"a", 0xE8B7BE43}};
    for (const Case& c : cases) EXPECT_EQ(crc32_of(c.text.data(), c.text.size()), c.crc) << c.text;
}

class ZipReaderTest : public ScratchFolder {};

TEST_F(ZipReaderTest, ListsStatsAndExtracts) {
    const std::vector<ZipItem> items = {
        {"first.bin", pattern(100, 1)},
        {"set/", {}},
        {"set/Second.BIN", pattern(3000, 2)},
        {"empty.bin", {}},
    };
    const fs::path path = dir_ / "a.zip";
    write_zip(path, items);

    ZipReader reader;
    std::string error;
    ASSERT_TRUE(zip_reader_open(reader, path.string(), error));
    EXPECT_EQ(error, "");
    ASSERT_EQ(zip_reader_entry_count(reader), items.size());
    for (uint64_t i = 0; i < items.size(); ++i) {
        const ZipItem& item = items[i];
        const bool folder = item.name.back() == '/';
        EXPECT_EQ(zip_reader_is_folder(reader, i), folder) << item.name;
        ZipEntryStat stat;
        ASSERT_TRUE(zip_reader_stat(reader, i, stat)) << item.name;
        EXPECT_EQ(stat.name, item.name);
        EXPECT_EQ(stat.size, item.bytes.size()) << item.name;
        if (folder) continue;
        Bytes out(item.bytes.size() + 1, 0xAA);
        ASSERT_TRUE(zip_reader_extract(reader, i, out.data(), item.bytes.size())) << item.name;
        EXPECT_EQ(Bytes(out.begin(), out.end() - 1), item.bytes) << item.name;
        EXPECT_EQ(out.back(), 0xAA) << "nothing written past the buffer";
        if (!item.bytes.empty()) {
            EXPECT_FALSE(zip_reader_extract(reader, i, out.data(), item.bytes.size() - 1)) << "shorter buffer";
        }
    }
    ZipEntryStat stat;
    EXPECT_FALSE(zip_reader_stat(reader, items.size(), stat));
    zip_reader_close(reader);
    EXPECT_EQ(zip_reader_entry_count(reader), 0u);
}

TEST_F(ZipReaderTest, RefusesWhatIsNoArchive) {
    write_text(dir_ / "text.zip", "this is not a zip archive");
    write_text(dir_ / "empty.zip", "");
    write_zip(dir_ / "cut.zip", {{"chip.bin", pattern(4096, 3)}});
    fs::resize_file(dir_ / "cut.zip", fs::file_size(dir_ / "cut.zip") - 10);
    write_zip(dir_ / "huge.zip", {{"chip.bin", pattern(64, 1)}});
    // Sparse: an archive-sized file the library would have to search from its end.
    fs::resize_file(dir_ / "huge.zip", ZIP_ARCHIVE_MAX_BYTES + 1);
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo((dir_ / "fifo.zip").c_str(), 0644), 0);
#endif
    struct Case {
        fs::path path;
        std::string error;  // empty: nothing could be opened
    };
    const auto damaged = [](const fs::path& path, const char* reason) {
        return path.string() + ": not a readable zip archive; it may be truncated or damaged (" + reason + ")";
    };
    const Case cases[] = {
        {dir_ / "text.zip", damaged(dir_ / "text.zip", "Not a zip archive")},
        {dir_ / "missing.zip", ""},
        {dir_ / "empty.zip", damaged(dir_ / "empty.zip", "Not a zip archive")},
        {dir_ / "cut.zip", damaged(dir_ / "cut.zip", "Not a zip archive")},
        {dir_, dir_.string() + ": not a regular file"},
#if !defined(_WIN32)  // FIFOs and devices at plain paths are POSIX's
        {dir_ / "fifo.zip", (dir_ / "fifo.zip").string() + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
#endif
        {dir_ / "huge.zip", (dir_ / "huge.zip").string() + ": larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult child = run_in_child([&] {
            ZipReader reader;
            std::string error = "old";
            const bool opened = zip_reader_open(reader, c.path.string(), error);
            zip_reader_close(reader);
            std::fprintf(stderr, "%s", error.c_str());
            return opened ? 1 : 0;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, c.error);
    }
}

TEST_F(ZipReaderTest, DamagedEntryFailsExtraction) {
    const Bytes bytes = pattern(4096, 7);
    const fs::path path = dir_ / "damaged.zip";
    write_zip(path, {{"chip.bin", bytes}});
    // Flip one byte of the stored data: the entry's CRC-32 no longer matches.
    Bytes archive = read_file(path);
    const auto at = std::search(archive.begin(), archive.end(), bytes.begin(), bytes.begin() + 16);
    ASSERT_NE(at, archive.end());
    at[100] ^= 0x5A;
    write_file(path, archive);

    ZipReader reader;
    std::string error;
    ASSERT_TRUE(zip_reader_open(reader, path.string(), error));
    Bytes out(bytes.size());
    EXPECT_FALSE(zip_reader_extract(reader, 0, out.data(), out.size()));
    zip_reader_close(reader);
}

}  // namespace
}  // namespace vornak

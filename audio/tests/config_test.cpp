// The two sound configuration files: sample roles and FM music signatures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "audio/music_signatures.h"
#include "audio/sample_roles.h"
#include "audio_test_util.h"
#include "platform/system/tests/child_run.h"

namespace vornak::test {
namespace {

// Turns small role and signature texts into tables and checks the result. Role cases go through a
// temporary file into a SampleRoles, whose role, kind and event are then compared at one sample
// index; signature cases compare the sorted vector and the returned flag. The init test looks at
// the process-wide sample_roles instead, which building a Board refills, so the order of its
// boards matters. The last test reads two files from the source tree and expects neither to yield
// an entry.
struct RoleCase {
    const char* name;
    const char* text;
    int sample;
    uint8_t role, kind, event;
};

TEST(SampleRolesFile, Lines) {
    // The first item can only be a role, which is why a lone ANNOUNCER sets nothing; later items
    // set kind or event, and the last one of a sort wins. Rejected numeric keys are checked where
    // cutting them to a byte would land: 0x100 at index 0 and -5 at 0xFB.
    const RoleCase cases[] = {
        {"role and kind, any case and blanks", "2A = sfx , Announcer\n", 0x2A, ROLE_SFX, KIND_ANNOUNCER, 0},
        {"value without comma is only a role", "2A=ANNOUNCER\n", 0x2A, 0, 0, 0},
        {"leading comma sets only the kind", "2A=,A\n", 0x2A, 0, KIND_ANNOUNCER, 0},
        {"key 0 skipped", "0=MUSIC\n", 0, 0, 0, 0},
        {"key 0x100 skipped", "100=MUSIC\n", 0, 0, 0, 0},
        {"lower-case key", "1f=engine\n", 0x1F, ROLE_ENGINE, 0, 0},
        {"0x key", "0x1F=engine\n", 0x1F, ROLE_ENGINE, 0, 0},
        {"blank inside an item", "30=sfx,WALL HIT\n", 0x30, ROLE_SFX, 0, EVENT_WALLHIT},
        {"later kind wins", "30=SFX,F,E\n", 0x30, ROLE_SFX, KIND_ENEMY, 0},
        {"event words", "30=SFX,eh\n", 0x30, ROLE_SFX, 0, EVENT_ENEMYHIT},
        {"kind and event", "30=SFX,M,PASS\n", 0x30, ROLE_SFX, KIND_MALE, EVENT_PASSING},
        {"blank then # is no comment, no = skipped", " #30=MUSIC\n", 0x30, 0, 0, 0},
        {"comment", "#30=MUSIC\n", 0x30, 0, 0, 0},
        {"crlf", "30=MUSIC\r\n", 0x30, ROLE_MUSIC, 0, 0},
        {"unparsable key", "zz=MUSIC\n", 0x30, 0, 0, 0},
        {"key parsing stops at non-digit", "30x=MUSIC\n", 0x30, ROLE_MUSIC, 0, 0},
        {"unknown role keeps role", "30=MUSIC\n30=NOISE,F\n", 0x30, ROLE_MUSIC, KIND_FEMALE, 0},
        {"lines accumulate", "30=SFX\n30=,A\n30=,,P\n", 0x30, ROLE_SFX, KIND_ANNOUNCER, EVENT_PASSING},
        {"empty items ignored", "30=SFX,,,F,\n", 0x30, ROLE_SFX, KIND_FEMALE, 0},
        {"negative key", "-5=MUSIC\n", 0xFB, 0, 0, 0},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRoles roles;
        read_sample_roles(write_text("roles_case.cfg", c.text), roles);
        EXPECT_EQ(roles.role[c.sample], c.role);
        EXPECT_EQ(roles.kind[c.sample], c.kind);
        EXPECT_EQ(roles.event[c.sample], c.event);
    }
}

TEST(SampleRolesFile, MissingFileClearsTables) {
    SampleRoles roles;
    read_sample_roles(write_text("roles_full.cfg", "30=MUSIC,F,P\n"), roles);
    // Proves the tables were filled, without which the zeros below would show nothing.
    ASSERT_EQ(roles.role[0x30], ROLE_MUSIC);
    read_sample_roles(temp_path("roles_missing.cfg"), roles);
    EXPECT_EQ(roles.role[0x30], 0);
    EXPECT_EQ(roles.kind[0x30], 0);
    EXPECT_EQ(roles.event[0x30], 0);
}

TEST(SampleRolesFile, InitRefillsTheProcessTables) {
    const std::string first = write_text("roles_init1.cfg", "40=SFX\n");
    const std::string second = write_text("roles_init2.cfg", "41=SFX\n");
    // The boards live side by side but share one table, so each init must wipe the entries of the
    // board before it. The third names a file that is not expected to exist, which must clear the
    // table too.
    Board a({}, {}, first);
    EXPECT_EQ(sample_roles.role[0x40], ROLE_SFX);
    Board b({}, {}, second);
    EXPECT_EQ(sample_roles.role[0x40], 0);
    EXPECT_EQ(sample_roles.role[0x41], ROLE_SFX);
    Board c;
    EXPECT_EQ(sample_roles.role[0x41], 0);
}

TEST(MusicSignaturesFile, Parsing) {
    // Six entries survive: the hex digits before a stray letter count (1234zz gives 0x1234), and a
    // duplicate is kept. Just one FFFFFFFF is expected, from the line ending in CR LF, so negative
    // or too large numbers must be dropped, not wrapped or capped.
    const std::string path = write_text("sigs.cfg",
                                        "# header\n"
                                        "#12345678\n"
                                        "\n"
                                        "DEADBEEF\n"
                                        "0xdeadbeef\n"
                                        "   0000ABCD\n"
                                        "1234zz\n"
                                        "zz\n"
                                        "-1\n"
                                        " -00000001\n"
                                        "100000000\n"
                                        "FFFFFFFFFFFFFFFFFFFF\n"
                                        "FFFFFFFF\r\n"
                                        "0\n");
    // The old contents must vanish, as loading replaces the vector and does not append.
    std::vector<uint32_t> sigs{1, 2, 3};
    EXPECT_TRUE(load_music_signatures(path, sigs));
    EXPECT_EQ(sigs, (std::vector<uint32_t>{0, 0x1234, 0xABCD, 0xDEADBEEF, 0xDEADBEEF, 0xFFFFFFFF}));
}

TEST(MusicSignaturesFile, MissingOrEmpty) {
    std::vector<uint32_t> sigs{1};
    EXPECT_FALSE(load_music_signatures(temp_path("sigs_missing.cfg"), sigs));
    EXPECT_TRUE(sigs.empty());
    EXPECT_FALSE(load_music_signatures(write_text("sigs_empty.cfg", "# only comments\n\n"), sigs));
}

#if !defined(_WIN32)  // FIFOs and devices at plain paths are POSIX's
// Only regular files within each file's cap are read: a FIFO or a device at the path neither
// blocks nor eats memory, and is reported; the result is as for a missing file.
TEST(SoundConfigFiles, ReadOnlyRegularFilesOfTheirSize) {
    const std::string fifo = temp_path("config_fifo.cfg");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string big_roles = write_text("roles_big.cfg", "30=MUSIC\n" + std::string(64 * 1024, '#'));
    const std::string big_signatures =
        write_text("sigs_big.cfg", "1234\n" + std::string(256 * 1024, '#'));
    struct Case {
        std::string path;
        bool roles;  // else the signatures file
        std::string message;
    };
    const Case cases[] = {
        {fifo, true, "[audio] " + fifo + ": not a regular file\n"},
        {fifo, false, "[audio] " + fifo + ": not a regular file\n"},
        {"/dev/zero", true, "[audio] /dev/zero: not a regular file\n"},
        {"/dev/zero", false, "[audio] /dev/zero: not a regular file\n"},
        {big_roles, true, "[audio] " + big_roles + ": larger than 65536 bytes\n"},
        {big_signatures, false, "[audio] " + big_signatures + ": larger than 262144 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult child = run_in_child([&] {
            if (c.roles) {
                SampleRoles roles;
                std::memset(&roles, 0xFF, sizeof roles);
                read_sample_roles(c.path, roles);
                for (int s = 0; s < 256; ++s) {
                    if (roles.role[s] | roles.kind[s] | roles.event[s]) return 1;
                }
                return 0;
            }
            std::vector<uint32_t> sigs{1};
            return !load_music_signatures(c.path, sigs) && sigs.empty() ? 0 : 1;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, c.message);
    }
    std::remove(fifo.c_str());
}
#endif

TEST(ShippedConfigFiles, HoldOnlyComments) {
    // Both files go through both parsers, so a stray entry shows up whichever format it follows.
    for (const char* name : {"samples/roles.cfg", "samples/ym_music_signatures.cfg"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VORNAK_SOURCE_DIR) + "/" + name;
        SampleRoles roles;
        read_sample_roles(path, roles);
        for (int s = 0; s < 256; ++s) EXPECT_EQ(roles.role[s] | roles.kind[s] | roles.event[s], 0);
        std::vector<uint32_t> sigs;
        EXPECT_FALSE(load_music_signatures(path, sigs));
        // A missing file would pass the checks above as well, so its presence is tested
        // separately.
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

}  // namespace
}  // namespace vornak::test

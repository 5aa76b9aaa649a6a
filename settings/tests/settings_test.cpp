#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/system.h"
#include "platform/system/tests/child_run.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

const fs::path FIXTURES = fs::path(VORNAK_SOURCE_DIR) / "tests" / "fixtures" / "settings";

// A private scratch folder per test, removed afterwards.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::current_test_folder();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    fs::path dir_;
};

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every field away from its default and inside its range.
Settings changed_settings() {
    Settings s;
    s.coin_a = 3; s.coin_b = 9; s.cabinet = 1; s.demo_sounds = 1; s.credits = 2;
    s.allow_continue = 0; s.difficulty = 0; s.aspect = 4; s.scale = 5; s.fullscreen = 1;
    s.frame_rate = 144; s.show_fps = 1; s.show_gear = 0; s.gear_corner = 2; s.auto_gear = 1;
    s.audio_preset = 0; s.volume = 150; s.music_volume = 0; s.sfx_volume = 200; s.engine_volume = 40;
    for (int i = 0; i < 8; ++i) {
        s.ym[i] = 10 + i; s.ym_send[i] = 20 + i; s.ym_rev_send[i] = 30 + i;
    }
    for (int i = 0; i < 16; ++i) {
        s.pcm[i] = 200 + i; s.pcm_send[i] = 40 + i; s.pcm_rev_send[i] = 60 + i;
    }
    for (int i = 0; i < 18; ++i) s.sfxlane[i] = 300 + i;
    s.muted = 1; s.chorus = 1; s.chorus_rate = 50; s.chorus_depth = 99; s.chorus_delay = 5;
    s.chorus_feedback = 90; s.chorus_mix = 1; s.reverb = 1; s.reverb_decay = 100;
    s.reverb_damping = 0; s.reverb_predelay = 50; s.reverb_mix = 77;
    s.run_in_menu = 0; s.restore_female_voices = 0; s.restore_additional_voices = 0;
    s.special_tour = 1; s.tour_start_course = 4; s.push_start = 1; s.steer_deadzone = 40;
    s.pedal_deadzone = 20; s.steer_rate = 24; s.pad_steer_rate = 0; s.racing_wheel = 1;
    s.centre_rate = 10; s.steer_rebound = 32; s.steer_rebound_speed = 1; s.pad_steer_left = -1;
    s.pad_steer_right = 20; s.pad_gas = 7; s.pad_brake = 8; s.pad_gear = 9; s.pad_start = 10;
    s.pad_coin = 11; s.pad_steer_axis = -1; s.pad_gas_axis = 2; s.pad_gas_axis_invert = 1;
    s.pad_brake_axis = 3; s.pad_brake_axis_invert = 1;
    return s;
}

// The saved keys in which two records differ, for readable failures ("" when none).
std::string differences(const Settings& a, const Settings& b) {
    const fs::path fa = test::process_folder() / "diff_a.cfg", fb = test::process_folder() / "diff_b.cfg";
    if (!save_settings(a, fa.string()) || !save_settings(b, fb.string())) return "cannot compare";
    std::istringstream la(read_bytes(fa)), lb(read_bytes(fb));
    std::string text, x, y;
    while (std::getline(la, x) && std::getline(lb, y)) {
        if (x != y) text += x + " vs " + y + "; ";
    }
    fs::remove(fa);
    fs::remove(fb);
    if (text.empty() && !(a == b)) text = "runtime fields differ";
    return text;
}

struct LoadCase {
    const char* name;
    const char* file;
    std::function<void(Settings&)> expect;  // applied to a default record
};

const std::vector<LoadCase> LOAD_CASES = {
    {"empty_file", "", [](Settings&) {}},
    {"comment_after_value", "coin_a=7 # seven credits\n", [](Settings& s) { s.coin_a = 7; }},
    {"blanks_around_key_and_number", "  volume \t=   150\n", [](Settings& s) { s.volume = 150; }},
    {"crlf_line_ends", "coin_a=7\r\nvolume=50\r\n", [](Settings& s) { s.coin_a = 7; s.volume = 50; }},
    {"last_line_without_line_feed", "scale=2", [](Settings& s) { s.scale = 2; }},
    {"cabinet_low_byte_of_256", "cabinet=256\n", [](Settings& s) { s.cabinet = 0; }},
    {"cabinet_minus_one", "cabinet=-1\n", [](Settings& s) { s.cabinet = 3; }},
    {"coin_low_byte_then_clamp", "coin_b=300\ncoin_a=263\n", [](Settings& s) { s.coin_b = 15; s.coin_a = 7; }},
    {"demo_sounds_becomes_flag", "demo_sounds=2\n", [](Settings& s) { s.demo_sounds = 1; }},
    {"allow_continue_256_is_low_byte_zero", "allow_continue=256\n", [](Settings& s) { s.allow_continue = 0; }},
    {"bool_is_any_non_zero", "fullscreen=256\nshow_gear=0\nmuted=-4\n",
     [](Settings& s) { s.fullscreen = 1; s.show_gear = 0; s.muted = 1; }},
    {"ranges_clamp_to_nearest_bound",
     "volume=999\nmusic_volume=-5\nchorus_rate=0\nchorus_delay=31\nscale=0\ntour_start_course=9\n"
     "steer_rate=0\nsteer_rebound_speed=11\naspect=-2\ngear_corner=4\n",
     [](Settings& s) {
         s.volume = 200; s.music_volume = 0; s.chorus_rate = 1; s.chorus_delay = 30; s.scale = 1;
         s.tour_start_course = 4; s.steer_rate = 1; s.steer_rebound_speed = 10; s.aspect = 0;
         s.gear_corner = 3;
     }},
    {"numbers_saturate_to_32_bits", "volume=99999999999\nsfx_volume=-99999999999\n",
     [](Settings& s) { s.volume = 200; s.sfx_volume = 0; }},
    // Just past the 32-bit range a cut to 32 bits would turn the sign over (or leave 1).
    {"numbers_just_past_32_bits_saturate", "volume=2147483648\nsfx_volume=-2147483649\nmusic_volume=4294967297\n",
     [](Settings& s) { s.volume = 200; s.sfx_volume = 0; s.music_volume = 200; }},
    // A value without digits is malformed: the key keeps what it had.
    {"malformed_numbers", "volume=abc\nmusic_volume=12abc\nsfx_volume=+7\nengine_volume=\ncoin_a=-\n",
     [](Settings& s) { s.music_volume = 12; s.sfx_volume = 7; }},
    {"malformed_after_a_good_line", "volume=50\nvolume=abc\nym3=80\nym3= x\n",
     [](Settings& s) { s.volume = 50; s.ym[2] = 80; }},
    {"malformed_frame_rate_does_not_count_as_seen", "frame_rate=fast\ninterpolate=1\n",
     [](Settings& s) { s.frame_rate = 120; }},
    {"malformed_legacy_keys", "aspect=4\nwidescreen=yes\ninterpolate=on\n", [](Settings& s) { s.aspect = 4; }},
    {"bindings_below_minus_one", "pad_gas=-7\npad_coin=21\npad_steer_axis=9\npad_brake_axis=-3\n",
     [](Settings& s) { s.pad_gas = -1; s.pad_coin = 20; s.pad_steer_axis = 5; s.pad_brake_axis = -1; }},
    {"audio_preset_positive_is_one", "audio_preset=5\n", [](Settings& s) { s.audio_preset = 1; }},
    {"audio_preset_negative_is_zero", "audio_preset=-3\n", [](Settings& s) { s.audio_preset = 0; }},
    {"indexed_first_and_last",
     "ym1=250\nym8=7\npcm16=88\nsfxlane18=0\nym_send8=40\npcm_rev_send1=25\nym_rev_send3=9\npcm_send16=30\n",
     [](Settings& s) {
         s.ym[0] = 250; s.ym[7] = 7; s.pcm[15] = 88; s.sfxlane[17] = 0; s.ym_send[7] = 40;
         s.pcm_rev_send[0] = 25; s.ym_rev_send[2] = 9; s.pcm_send[15] = 30;
     }},
    {"indices_zero_and_past_the_end",
     "ym0=5\nym9=5\npcm17=5\nsfxlane0=5\nsfxlane19=5\nym_send9=5\npcm_rev_send17=5\n", [](Settings&) {}},
    {"index_without_digits_or_key_alone", "ym=5\nymx3=5\npcm_send=5\nsfxlane=5\n", [](Settings&) {}},
    {"index_after_blanks", "ym 3=77\n", [](Settings& s) { s.ym[2] = 77; }},
    {"index_stops_at_non_digit", "pcm2x=66\n", [](Settings& s) { s.pcm[1] = 66; }},
    {"indexed_values_clamped", "ym2=401\npcm3=-1\nym_rev_send2=150\n",
     [](Settings& s) { s.ym[1] = 400; s.pcm[2] = 0; s.ym_rev_send[1] = 100; }},
    {"lane_sends_always_zero", "sfxlane_send3=50\nsfxlane_rev_send18=3\n", [](Settings&) {}},
    {"frame_rate_then_interpolate_off", "frame_rate=144\ninterpolate=0\n", [](Settings& s) { s.frame_rate = 144; }},
    {"frame_rate_then_interpolate_on", "frame_rate=60\ninterpolate=1\n", [](Settings&) {}},
    {"interpolate_alone", "interpolate=1\n", [](Settings& s) { s.frame_rate = 120; }},
    {"interpolate_then_frame_rate", "interpolate=1\nframe_rate=144\n", [](Settings& s) { s.frame_rate = 144; }},
    {"unknown_frame_rate", "frame_rate=100\n", [](Settings&) {}},
    {"widescreen_on", "widescreen=3\n", [](Settings& s) { s.aspect = 1; }},
    {"aspect_then_widescreen_off", "aspect=4\nwidescreen=0\n", [](Settings& s) { s.aspect = 0; }},
    {"widescreen_then_aspect", "widescreen=1\naspect=3\n", [](Settings& s) { s.aspect = 3; }},
    {"runtime_fields_are_not_keys", "solo_mask=5\nautoplay=1\nab_original=1\n", [](Settings&) {}},
    {"junk_lines",
     "garbage\n=5\nunknown_key=3\n# coin_a=1\nvolume#=50\nVOLUME=10\n\n\t\n", [](Settings&) {}},
    {"second_equals_is_no_digit", "coin_a==4\nvolume=5=6\n", [](Settings& s) { s.volume = 5; }},
    {"later_line_wins", "volume=10\nvolume=20\n", [](Settings& s) { s.volume = 20; }},
};

TEST_F(SettingsFiles, LoadTable) {
    for (const LoadCase& c : LOAD_CASES) {
        SCOPED_TRACE(c.name);
        Settings loaded;
        ASSERT_TRUE(load_settings(loaded, write("case.cfg", c.file)));
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(differences(loaded, expected), "");
    }
}

TEST_F(SettingsFiles, LoadMissingFileLeavesRecordUnchanged) {
    Settings s = changed_settings();
    s.volume = 999;  // out of range: a clamp would show
    const Settings before = s;
    // A missing file is the normal first start: nothing is said, also where the path runs
    // through a regular file.
    const std::string below_a_file = write("plain.cfg", "volume=5\n") + "/absent.cfg";
    for (const std::string& absent : {path("absent.cfg"), below_a_file}) {
        SCOPED_TRACE(absent);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(load_settings(s, absent));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(s == before);
    }
    EXPECT_FALSE(load_settings(s, dir_.string()));
    EXPECT_TRUE(s == before);
}

// Every numeric key: a value without digits leaves the key as it was.
TEST_F(SettingsFiles, EveryKeyIgnoresAValueWithoutDigits) {
    ASSERT_TRUE(save_settings(Settings{}, path("keys.cfg")));
    std::istringstream lines(read_bytes(path("keys.cfg")));
    std::string malformed;
    int keys = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        malformed += line.substr(0, equals) + (keys % 2 ? "=abc\n" : "= \n");
        ++keys;
    }
    EXPECT_EQ(keys, 184);  // every saved key, indexed ones one by one
    Settings loaded = changed_settings();
    ASSERT_TRUE(load_settings(loaded, write("malformed.cfg", malformed)));
    EXPECT_EQ(differences(loaded, changed_settings()), "");
}

#if !defined(_WIN32)  // FIFOs, devices, fork, size limits and file permissions are POSIX's
// Only regular files are read, and none larger than a settings file can be: a FIFO or a device
// at the path neither blocks nor eats memory. Each is reported and changes nothing.
TEST_F(SettingsFiles, LoadReadsOnlyRegularFilesOfASettingsFileSize) {
    const std::string fifo = path("fifo.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string big = "volume=5\n";
    big.resize(65 * 1024, '#');
    const std::string large = write("large.cfg", big);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "vornak: " + fifo + ": not a regular file\n"},
        {"/dev/zero", "vornak: /dev/zero: not a regular file\n"},
        {dir_.string(), "vornak: " + dir_.string() + ": not a regular file\n"},
        {large, "vornak: " + large + ": larger than 65536 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult child = run_in_child([&] {
            Settings s = changed_settings();
            const bool song = load_song_mix(s, c.path);
            return !load_settings(s, c.path) && !song && s == changed_settings() ? 0 : 1;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, c.message + c.message);
    }
}
#endif

TEST(Settings, ClampLeavesBoolsAndRuntimeFieldsAlone) {
    Settings s;
    s.fullscreen = 7; s.muted = 9; s.ab_original = 5; s.autoplay = 3; s.solo_mask = 0xFFFFFFFF;
    s.frame_rate = 120;
    clamp_settings(s);
    EXPECT_EQ(s.fullscreen, 7);
    EXPECT_EQ(s.muted, 9);
    EXPECT_EQ(s.ab_original, 5);
    EXPECT_EQ(s.autoplay, 3);
    EXPECT_EQ(s.solo_mask, 0xFFFFFFFFu);
    EXPECT_EQ(s.frame_rate, 120);
}

TEST(Settings, ClampOfInRangeRecordChangesNothing) {
    Settings s = changed_settings();
    const Settings before = s;
    clamp_settings(s);
    EXPECT_TRUE(s == before);
    Settings defaults;
    clamp_settings(defaults);
    EXPECT_TRUE(defaults == Settings{});
}

TEST_F(SettingsFiles, SaveWritesExpectedFileAndReadsBack) {
    Settings s = changed_settings();
    s.sfxlane_send[2] = 50;  // never valid: written as read, cleared by the next load
    s.solo_mask = 0x0F;      // runtime fields are not saved
    s.autoplay = 1;
    s.ab_original = 1;
    ASSERT_TRUE(save_settings(s, path("vornak-settings.cfg")));
    const std::string written = read_bytes(path("vornak-settings.cfg"));
    s.sfxlane_send[2] = 0;
    ASSERT_TRUE(save_settings(s, path("clean.cfg")));
    EXPECT_EQ(read_bytes(path("clean.cfg")), read_bytes(FIXTURES / "changed_expected.cfg"));

    Settings back;
    ASSERT_TRUE(load_settings(back, path("vornak-settings.cfg")));
    Settings expected = s;
    expected.solo_mask = 0;
    expected.autoplay = 0;
    expected.ab_original = 0;
    EXPECT_TRUE(back == expected);
    EXPECT_NE(written.find("\nsfxlane_send3=50\n"), std::string::npos);
}

TEST_F(SettingsFiles, DefaultsRoundTrip) {
    ASSERT_TRUE(save_settings(Settings{}, path("defaults.cfg")));
    const std::string text = read_bytes(path("defaults.cfg"));
    EXPECT_EQ(text.rfind("# Skarvel: Recompiled settings\ncoin_a=15\ncoin_b=15\n", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    Settings back = changed_settings();
    ASSERT_TRUE(load_settings(back, path("defaults.cfg")));
    EXPECT_TRUE(back == Settings{});
}

TEST_F(SettingsFiles, SaveReplacesOldFileAndLeavesNoTemporary) {
    const std::string file = write("vornak-settings.cfg", "old contents that are much longer than nothing\n");
    ASSERT_TRUE(save_settings(Settings{}, file));
    Settings back = changed_settings();
    ASSERT_TRUE(load_settings(back, file));
    EXPECT_TRUE(back == Settings{});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

// A save removes what killed saves of the same file left (a process id that no running process
// can have), never a temporary file of this process, which may be a save in progress.
TEST_F(SettingsFiles, SaveRemovesTheTemporaryFilesOfKilledSaves) {
    const std::string file = write("vornak-settings.cfg", "coin_a=5\n");
    const std::string killed = write("vornak-settings.cfg.tmp-4000000000-3", "coin_a=");
    const std::string own = write("vornak-settings.cfg.tmp-" + std::to_string(current_process_id()) + "-9", "coin_a=");
    ASSERT_TRUE(save_settings(changed_settings(), file));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(own));
    Settings back;
    ASSERT_TRUE(load_settings(back, file));
    EXPECT_TRUE(back == changed_settings());
}

#if !defined(_WIN32)  // FIFOs, devices, fork, size limits and file permissions are POSIX's
// A save that fails once its temporary file exists (here at the file-size limit) reports it,
// keeps the old file and leaves no temporary file behind.
TEST_F(SettingsFiles, FailedSaveKeepsOldFileAndReports) {
    const std::string old_text = "coin_a=5\n";
    const std::string file = write("vornak-settings.cfg", old_text);
    const ChildResult child = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{64, 64};
        setrlimit(RLIMIT_FSIZE, &size);
        return save_settings(changed_settings(), file) ? 1 : 0;
    });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.err, "vornak: cannot write " + file + ": File too large\n");
    EXPECT_EQ(read_bytes(file), old_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}
#endif

#if !defined(_WIN32)  // FIFOs, devices, fork, size limits and file permissions are POSIX's
// Every save has a temporary file of its own: a leftover "<path>.tmp" (here a folder) is no
// obstacle, and two processes saving at once never leave a reader an empty or mixed file.
TEST_F(SettingsFiles, SavesNeverShareATemporaryFile) {
    const std::string file = path("vornak-settings.cfg");
    fs::create_directory(file + ".tmp");
    ASSERT_TRUE(save_settings(Settings{}, file));
    fs::remove(file + ".tmp");
    const std::string defaults_text = read_bytes(file);
    ASSERT_TRUE(save_settings(changed_settings(), file));
    const std::string changed_text = read_bytes(file);

    std::vector<pid_t> writers;
    for (const bool changed : {false, true}) {
        const pid_t pid = fork();
        if (pid == 0) {
            const Settings record = changed ? changed_settings() : Settings{};
            for (int i = 0; i < 300; ++i) {
                if (!save_settings(record, file)) _exit(1);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    int bad = 0, reads = 0;
    for (bool running = true; running;) {
        const std::string seen = read_bytes(file);
        ++reads;
        if (seen != defaults_text && seen != changed_text) ++bad;
        running = false;
        for (const pid_t pid : writers) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) running = true;
        }
    }
    for (const pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}
#endif

#if !defined(_WIN32)  // FIFOs, devices, fork, size limits and file permissions are POSIX's
// An installed game's folder may be closed to its user while the settings file in it is open
// to them: the file is then rewritten in place.
TEST_F(SettingsFiles, SaveInAFolderClosedToTheUserWritesInPlace) {
    const std::string file = write("vornak-settings.cfg", "coin_a=5\n");
    fs::permissions(file, fs::perms::all);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ChildResult child = run_in_child([&] {
        if (!drop_superuser()) return 10;
        if (!save_settings(changed_settings(), file)) return 1;
        Settings back;
        return load_settings(back, file) && back == changed_settings() ? 0 : 2;
    });
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(child.code, 0) << child.err;
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}
#endif

TEST_F(SettingsFiles, UnwritablePathsReport) {
    struct Case {
        std::string target;
        std::string message;  // how the line on stderr begins
    };
    const Case cases[] = {
        {path("no/such/folder/vornak-settings.cfg"), "vornak: cannot write"},                    // missing folder
        {dir_.string(), "vornak: not saved, the file there is kept as it is: " + dir_.string() + ": not a regular file"},  // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(save_settings(Settings{}, c.target));
        EXPECT_FALSE(save_song_mix(Settings{}, c.target));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    }
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_FALSE(fs::exists(path("no")));
}

// A settings or mix file that is there but could not be read (one the user may not read, not a
// regular file, larger than a settings file) may still hold the user's choices: the program
// plays on the defaults, and no save writes over it; the save says so. The read itself is
// silent for a file that could not be opened, and names what is wrong with any other.
TEST_F(SettingsFiles, FileThatCouldNotBeReadIsNeverWrittenOver) {
    std::string big = "volume=5\n";
    big.resize(65 * 1024, '#');
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        std::string read_message;  // the load's line on stderr, "" for none
        std::string reason;        // why the save leaves the file alone
    };
    std::vector<Case> cases = {
        {"large.cfg", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << big; },
         "vornak: " + path("large.cfg") + ": larger than 65536 bytes\n", path("large.cfg") + ": larger than 65536 bytes"},
    };
#if !defined(_WIN32)  // file permissions and FIFOs are POSIX's
    cases.push_back({"locked.cfg",
                     [](const std::string& p) {
                         std::ofstream(p, std::ios::binary) << "volume=5\n";
                         fs::permissions(p, fs::perms::none);
                     },
                     "", "cannot open " + path("locked.cfg")});
    cases.push_back({"fifo.cfg", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
                     "vornak: " + path("fifo.cfg") + ": not a regular file\n", path("fifo.cfg") + ": not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        c.make(file);
        const auto before = fs::symlink_status(file);
        const std::string bytes = fs::is_regular_file(before) ? read_bytes(file) : "";
        for (const bool song : {false, true}) {
            const ChildResult child = run_in_child([&] {
                if (!drop_superuser()) return 10;
                Settings s;
                if (song ? load_song_mix(s, file) : load_settings(s, file)) return 1;
                std::fprintf(stderr, "|");
                return (song ? save_song_mix(s, file) : save_settings(s, file)) ? 2 : 0;
            }, 5);
            EXPECT_EQ(child.code, 0) << child.err;
            EXPECT_EQ(child.err, c.read_message + "|vornak: not saved, the file there is kept as it is: " + c.reason + "\n");
        }
        const auto after = fs::symlink_status(file);
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        if (fs::is_regular_file(after)) {
            EXPECT_EQ(read_bytes(file), bytes);
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}),
              static_cast<std::ptrdiff_t>(cases.size()));
}

TEST(Settings, ResetBindings) {
    Settings s = changed_settings();
    reset_bindings(s);
    Settings expected = changed_settings();
    expected.pad_steer_left = 13; expected.pad_steer_right = 14; expected.pad_gas = 0;
    expected.pad_brake = 1; expected.pad_gear = 3; expected.pad_start = 6; expected.pad_coin = 4;
    expected.pad_steer_axis = 0; expected.pad_gas_axis = 5; expected.pad_gas_axis_invert = 0;
    expected.pad_brake_axis = 4; expected.pad_brake_axis_invert = 0; expected.racing_wheel = 0;
    EXPECT_TRUE(s == expected);
}

// The mix part of a default record laid over another record.
Settings with_default_song_mix(Settings s) {
    const Settings d;
    s.ym = d.ym; s.pcm = d.pcm; s.ym_send = d.ym_send; s.pcm_send = d.pcm_send;
    s.ym_rev_send = d.ym_rev_send; s.pcm_rev_send = d.pcm_rev_send;
    s.chorus = 0; s.chorus_rate = 15; s.chorus_depth = 50; s.chorus_delay = 12;
    s.chorus_feedback = 0; s.chorus_mix = 30;
    s.reverb = 0; s.reverb_decay = 60; s.reverb_damping = 40; s.reverb_predelay = 0; s.reverb_mix = 25;
    s.solo_mask = 0;
    return s;
}

Settings changed_with_runtime() {
    Settings s = changed_settings();
    s.solo_mask = 0x123;
    s.ab_original = 1;
    s.sfxlane_send[0] = 9;
    s.sfxlane_rev_send[17] = 9;
    return s;
}

TEST(Settings, ResetAudioMix) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        Settings s = changed_with_runtime();
        reset_audio_mix(s, flat);
        Settings expected = with_default_song_mix(changed_with_runtime());
        expected.sfxlane_send.fill(0);
        expected.sfxlane_rev_send.fill(0);
        if (flat) {
            expected.sfxlane.fill(100);
        } else {
            expected.sfxlane = {130, 130, 130, 250, 250, 110, 130, 110, 130,
                                130, 130, 130, 130, 130, 130, 150, 130, 150};
        }
        EXPECT_TRUE(s == expected);
        EXPECT_EQ(s.volume, 150);
        EXPECT_EQ(s.ab_original, 1);
    }
}

TEST(Settings, ResetSongMixKeepsLanes) {
    Settings s = changed_with_runtime();
    reset_song_mix(s);
    EXPECT_TRUE(s == with_default_song_mix(changed_with_runtime()));
}

TEST_F(SettingsFiles, LoadSongMixWithOnlySomeKeys) {
    Settings s = changed_with_runtime();
    ASSERT_TRUE(load_song_mix(s, write("93.cfg", "# Vornak per-song mix\nym1=250\nvolume=10\nsfxlane1=5\nmuted=0\n")));
    Settings expected = with_default_song_mix(changed_with_runtime());
    expected.ym[0] = 250;
    expected.sfxlane_send.fill(0);  // the clamp at the end clears lane sends
    expected.sfxlane_rev_send.fill(0);
    EXPECT_TRUE(s == expected);
}

TEST_F(SettingsFiles, LoadSongMixMissingFileLeavesRecordUnchanged) {
    Settings s = changed_with_runtime();
    EXPECT_FALSE(load_song_mix(s, path("90.cfg")));
    EXPECT_TRUE(s == changed_with_runtime());
}

TEST_F(SettingsFiles, SongMixWritesExpectedFileAndReadsBack) {
    const Settings s = changed_settings();
    ASSERT_TRUE(save_song_mix(s, path("mix.cfg")));
    EXPECT_EQ(read_bytes(path("mix.cfg")), read_bytes(FIXTURES / "changed_mix_expected.cfg"));
    Settings back;
    ASSERT_TRUE(load_song_mix(back, path("mix.cfg")));
    Settings expected = with_default_song_mix(Settings{});
    expected.ym = s.ym; expected.pcm = s.pcm; expected.ym_send = s.ym_send; expected.pcm_send = s.pcm_send;
    expected.ym_rev_send = s.ym_rev_send; expected.pcm_rev_send = s.pcm_rev_send;
    expected.chorus = s.chorus; expected.chorus_rate = s.chorus_rate; expected.chorus_depth = s.chorus_depth;
    expected.chorus_delay = s.chorus_delay; expected.chorus_feedback = s.chorus_feedback;
    expected.chorus_mix = s.chorus_mix; expected.reverb = s.reverb; expected.reverb_decay = s.reverb_decay;
    expected.reverb_damping = s.reverb_damping; expected.reverb_predelay = s.reverb_predelay;
    expected.reverb_mix = s.reverb_mix;
    EXPECT_TRUE(back == expected);
}

TEST_F(SettingsFiles, SaveSongMixForCode) {
    struct Case {
        uint8_t code;
        const char* file;  // nullptr: nothing written
    };
    const Case cases[] = {
        {0x90, "90.cfg"}, {0x93, "93.cfg"}, {0x97, "97.cfg"},
        {0x88, nullptr},  {0x98, nullptr},  {0xFF, nullptr}, {0x00, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        const fs::path mixes = dir_ / "nested" / "mixes";
        fs::remove_all(dir_ / "nested");
        EXPECT_TRUE(save_song_mix_for_code(changed_settings(), mixes.string(), c.code));
        if (c.file == nullptr) {
            EXPECT_FALSE(fs::exists(dir_ / "nested"));
        } else {
            EXPECT_EQ(read_bytes(mixes / c.file), read_bytes(FIXTURES / "changed_mix_expected.cfg"));
            EXPECT_EQ(std::distance(fs::directory_iterator(mixes), fs::directory_iterator{}), 1);
        }
    }
}

TEST_F(SettingsFiles, SongMixPathNeverCutShort) {
    std::string out = "unchanged";
    EXPECT_TRUE(song_mix_path("mixes", 0x92, out));
    EXPECT_EQ(out, "mixes/92.cfg");
    EXPECT_FALSE(song_mix_path("mixes", 0xA0, out));

    const std::string fits(95 - 7, 'm');  // "/93.cfg" is 7 characters
    ASSERT_TRUE(song_mix_path(fits, 0x93, out));
    EXPECT_EQ(out.size(), 95u);
    const std::string too_long(fits.size() + 1, 'm');
    out = "unchanged";
    EXPECT_FALSE(song_mix_path(too_long, 0x93, out));
    EXPECT_EQ(out, "unchanged");

    const std::string long_dir = (dir_ / std::string(100, 'd')).string();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_song_mix_for_code(Settings{}, long_dir, 0x93));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    EXPECT_FALSE(fs::exists(long_dir));
}

}  // namespace
}  // namespace vornak

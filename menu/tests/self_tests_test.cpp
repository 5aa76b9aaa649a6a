#include "menu/self_tests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "menu/menu_draw.h"
#include "menu/self_test_support.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// A 15-byte header plus three bytes for each of 320 x 224 pixels: 15 + 71680 * 3 = 215055.
constexpr size_t PICTURE_BYTES = 215055;
constexpr size_t HEADER_BYTES = 15;

const std::vector<std::string> PICTURES = {"menu0.ppm", "menu1.ppm", "menu2.ppm",         "menu3.ppm",
                                           "menu4.ppm", "menu5.ppm", "menu_steering.ppm", "menu_sfx.ppm"};

// Builds the complete expected console text. Only the settings round-trip and mixer build verdicts
// vary; the "wrote" lines are fixed text, so they are expected in the run without a work folder
// too. The comparison is exact, so a new, reworded or reordered line in the menu test must be
// matched here.
std::string menu_test_output(const char* round_trip, const char* mixer_build) {
    return std::string("menutest: wrote work/menu0..5.ppm (SWA FF SWB EB)\n"
                       "menutest: wrote work/menu_steering.ppm\n"
                       "menutest: wrote work/menu_sfx.ppm\n"
                       "menutest: settings round-trip ") +
           round_trip +
           "\n"
           "menutest: controller bindings PASS\n"
           "menutest: axis bindings PASS\n"
           "menutest: course-select one press per course PASS\n"
           "menutest: racing-wheel nudge disable PASS\n"
           "menutest: name-entry carousel PASS\n"
           "menutest: steering setup PASS\n"
           "menutest: mixer reset PASS\n"
           "menutest: mixer safety lock PASS\n"
           "menutest: multi solo PASS\n"
           "menutest: mixer A/B and reverb PASS\n"
           "menutest: sound test PASS\n"
           "menutest: audio mix preset PASS\n"
           "menutest: mixer build " +
           mixer_build +
           "\n"
           "menutest: key fuzz ok\n";
}

// A file that cannot be opened gives an empty vector rather than an error, which is why callers
// assert the size before they index into the result.
std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Rows are stored top to bottom without padding, so pixel (319, 0) starts at byte 15 + 319 * 3 =
// 972. The index is not checked: x must stay below 320, y below 224, and the picture must have its
// full size.
Rgb pixel_at(const std::vector<uint8_t>& ppm, int x, int y) {
    const size_t at = HEADER_BYTES + (static_cast<size_t>(y) * 320 + x) * 3;
    return {ppm[at], ppm[at + 1], ppm[at + 2]};
}

// Each test runs in a scratch folder of its own, which becomes the current folder.
class SelfTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::current_test_folder();
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    fs::path previous_;
};

TEST_F(SelfTestFolder, InputTestPassesAndPrintsTwoVerdicts) {
    ::testing::internal::CaptureStdout();
    const int32_t code = run_input_test();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "inputtest: course-select one course per press PASS\n"
              "inputtest: name-entry one symbol per press PASS\n");
    EXPECT_TRUE(fs::is_empty(dir_)) << "the input test writes no file";
}

TEST_F(SelfTestFolder, MenuTestVerdictsAndPictures) {
    fs::create_directory("work");
    // The temporary stream closes at the end of this statement, so all 300000 bytes are on disk
    // before the run. A writer that overwrote without truncating would leave the file longer than
    // 215055 bytes and fail the size check below.
    std::ofstream("work/menu0.ppm", std::ios::binary) << std::string(300000, 'x');  // an older, larger file

    ::testing::internal::CaptureStdout();
    const int32_t code = run_menu_test();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, menu_test_output("PASS", "PASS"));

    for (const std::string& name : PICTURES) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> ppm = read_bytes(fs::path("work") / name);
        ASSERT_EQ(ppm.size(), PICTURE_BYTES);
        EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + HEADER_BYTES), "P6\n320 224\n255\n");
    }

    // The test picture shows in the corners that neither the panel nor the frame-rate box covers.
    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE(tab);
        const std::vector<uint8_t> ppm = read_bytes("work/menu" + std::to_string(tab) + ".ppm");
        ASSERT_EQ(ppm.size(), PICTURE_BYTES);
        EXPECT_EQ(pixel_at(ppm, 0, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(pixel_at(ppm, 319, 0), (Rgb{254, 0, 189}));
        EXPECT_EQ(pixel_at(ppm, 0, 223), (Rgb{0, 253, 93}));
    }
    // The six tabs each show their own page.
    for (int a = 0; a < 6; ++a) {
        // Starting b at a + 1 compares each pair once, 15 pairs for six tabs. Two missing files
        // would read as equal empty vectors and fail here as well.
        for (int b = a + 1; b < 6; ++b) {
            EXPECT_NE(read_bytes("work/menu" + std::to_string(a) + ".ppm"),
                      read_bytes("work/menu" + std::to_string(b) + ".ppm"))
                << a << " " << b;
        }
    }

    // Outside the panel the steering and SFX pictures keep their black background.
    const MenuPanel panel = menu_panel(320, 224);
    for (const char* name : {"work/menu_steering.ppm", "work/menu_sfx.ppm"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> ppm = read_bytes(name);
        ASSERT_EQ(ppm.size(), PICTURE_BYTES);
        // Counting stray pixels gives one failure with a total instead of up to 71680 separate
        // messages.
        int stray = 0;
        for (int y = 0; y < 224; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom;
                if (!inside && !(pixel_at(ppm, x, y) == Rgb{0, 0, 0})) ++stray;
            }
        }
        EXPECT_EQ(stray, 0);
    }

    // The steering script lands on the set-up page's first row.
    Settings s;
    // Builds the expected end state by hand and draws it with the same draw_menu. The byte
    // comparison therefore checks where the script left the menu, not whether the drawing itself
    // is right.
    MenuState m = self_test::fresh_menu(s);
    m.controls_page = 2;
    m.test_axis = 16000;
    m.test_wheel = 160;
    self_test::Frame frame = self_test::new_frame();
    self_test::fill_opaque_black(frame);
    draw_menu(m, frame.data(), 320, 224);
    self_test::write_picture_file((dir_ / "expected_steering.ppm").string(), frame);
    EXPECT_EQ(read_bytes("work/menu_steering.ppm"), read_bytes(dir_ / "expected_steering.ppm"));
}

// Checks the script's effect through the files it saved, so a value must survive both the menu
// handling and the save and load. The console text is captured only to be dropped.
TEST_F(SelfTestFolder, MenuTestScriptsReachTheSavedSettings) {
    fs::create_directory("work");
    ::testing::internal::CaptureStdout();
    run_menu_test();
    ::testing::internal::GetCapturedStdout();

    Settings saved;
    // An assertion, because after a failed load the table below would compare values that did not
    // come from the file.
    ASSERT_TRUE(load_settings(saved, "work/menu_settings.cfg"));
    struct Field {
        const char* name;
        int32_t value, expected;
    };
    const std::vector<Field> fields = {
        {"cabinet", saved.cabinet, 3},
        {"frame_rate", saved.frame_rate, 60},
        {"gear_corner", saved.gear_corner, 2},
        {"music_volume", saved.music_volume, 95},
        {"sfx_volume", saved.sfx_volume, 95},
        {"engine_volume", saved.engine_volume, 95},
        {"ym1", saved.ym[0], 110},
        {"pcm1", saved.pcm[0], 95},
        {"pcm_send1", saved.pcm_send[0], 0},
        {"chorus", saved.chorus, 1},
        {"chorus_rate", saved.chorus_rate, 16},
        {"chorus_depth", saved.chorus_depth, 55},
        {"chorus_delay", saved.chorus_delay, 13},
        {"chorus_feedback", saved.chorus_feedback, 5},
        {"chorus_mix", saved.chorus_mix, 35},
        {"run_in_menu", saved.run_in_menu, 0},
        {"auto_gear", saved.auto_gear, 0},
        {"racing_wheel", saved.racing_wheel, 0},  // the bindings reset clears it again
        {"pad_steer_left", saved.pad_steer_left, 13},
        {"steer_rate", saved.steer_rate, 9},
        {"pad_steer_rate", saved.pad_steer_rate, 9},
        {"steer_rebound_speed", saved.steer_rebound_speed, 6},
    };
    // Expectations do not stop the loop, so one run reports every field that differs, by name.
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;

    Settings mix;
    ASSERT_TRUE(load_song_mix(mix, "work/mix_test.cfg"));
    // The song mix lives in its own file with its own values: ym[0] is 250 here but 110 in the
    // settings above.
    EXPECT_EQ(mix.ym[0], 250);
    EXPECT_EQ(mix.pcm[15], 88);
}

// With no work folder the files cannot be written. The command still returns 0, so only the
// printed verdicts reveal the failure, and the last check confirms that the run did not create the
// folder.
TEST_F(SelfTestFolder, MenuTestWithoutWorkFolderFailsOnlyTheFileChecks) {
    ::testing::internal::CaptureStdout();
    const int32_t code = run_menu_test();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, menu_test_output("FAIL", "FAIL"));
    EXPECT_FALSE(fs::exists("work"));
}

TEST(SelfTestPictures, TestPictureGradient) {
    self_test::Frame frame = self_test::new_frame();
    self_test::fill_test_picture(frame);
    struct Case {
        int x, y;
        uint32_t colour;
    };
    // Colours are alpha, red, green, blue from the top byte down: 0xFFFE00BD is red 254, green 0,
    // blue 189, the same corner the menu pictures are checked for. In these cases red follows x
    // and green follows y, both reaching 127 at the middle.
    for (const Case& c : std::vector<Case>{{0, 0, 0xFF000000},
                                           {319, 0, 0xFFFE00BD},
                                           {0, 223, 0xFF00FD5D},
                                           {319, 223, 0xFFFEFD60},
                                           {160, 112, 0xFF7F7F30}}) {
        EXPECT_EQ(frame[static_cast<size_t>(c.y) * 320 + c.x], c.colour) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace vornak

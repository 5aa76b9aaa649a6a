// The main CPU's latch write: voice substitution, the stored bytes and the hand-off to the Z80.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "audio/audio_impl.h"
#include "board/debug_output.h"
#include "board/machine.h"
#include "board/sound_latch_port.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

struct Rig {
    std::unique_ptr<Machine> machine = make_machine();
    std::vector<uint8_t> empty;
    Rig(uint16_t character, uint8_t substitution, uint8_t random_pick) {
        machine->shared_ram[0xE310] = static_cast<uint8_t>(character >> 8);
        machine->shared_ram[0xE311] = static_cast<uint8_t>(character);
        set_voice_switches(*machine, substitution, random_pick);
        machine->audio = std::make_unique<Audio>();
        AudioEngineAccess::of(*machine->audio).init(&empty, &empty, "/nonexistent/roles", "/nonexistent/sigs");
    }
    // Bytes queued for the Z80, oldest first.
    std::vector<uint8_t> sent() {
        const AudioEngine& e = AudioEngineAccess::of(*machine->audio);
        std::vector<uint8_t> out;
        for (int k = 0; k < e.latch_count; ++k) out.push_back(e.latch_queue[(e.latch_head + k) % LATCH_QUEUE].value);
        return out;
    }
};

TEST(SoundLatch, FixedSubstitutions) {
    struct Case {
        uint16_t character;
        uint8_t substitution, random_pick, command, sent;
    };
    const Case cases[] = {
        {7, 1, 0, 0xB6, 0xB5}, {8, 1, 0, 0xBF, 0xBE}, {8, 1, 0, 0xC1, 0xAE}, {7, 1, 0, 0xC3, 0xBD},
        {7, 1, 1, 0xBC, 0xB7}, {3, 1, 1, 0xBC, 0xBC}, {3, 1, 1, 0xB6, 0xB6}, {7, 0, 1, 0xB6, 0xB6},
        {7, 0, 1, 0xC1, 0xC1},  // female, substitution off, random on: unchanged
        {3, 1, 0, 0xC1, 0xC1},  {7, 1, 1, 0x42, 0x42}, {0x0107, 1, 1, 0xB6, 0xB6},  // the whole word counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.character << " " << std::hex << int(c.command));
        Rig r(c.character, c.substitution, c.random_pick);
        const std::mt19937 before = r.machine->voice_rng;
        sound_latch_write(*r.machine, c.command);
        EXPECT_EQ(r.machine->sound_latch, c.sent);
        EXPECT_EQ(r.sent(), std::vector<uint8_t>{c.sent});
        EXPECT_TRUE(r.machine->voice_rng == before) << "no draw expected";
    }
}

TEST(SoundLatch, RandomPicksFollowTheSeededGenerator) {
    std::mt19937 reference(0x5EED1234u);
    Rig female(7, 1, 1);
    const uint32_t first = reference();
    sound_latch_write(*female.machine, 0xB6);
    EXPECT_EQ(female.machine->sound_latch, (first & 1) ? 0xAF : 0xB5);

    static constexpr uint8_t FEMALE_TAKES[] = {0xBD, 0xBE, 0xAE};
    for (uint8_t command : {0xBF, 0xC1, 0xC3}) {
        const uint32_t draw = reference();
        sound_latch_write(*female.machine, command);
        EXPECT_EQ(female.machine->sound_latch, FEMALE_TAKES[draw % 3]);
    }

    // Not female: the draws pick among the three original takes.
    Rig male(3, 1, 1);
    std::mt19937 other(0x5EED1234u);
    static constexpr uint8_t TAKES[] = {0xBF, 0xC1, 0xC3};
    for (int i = 0; i < 6; ++i) {
        const uint32_t draw = other();
        sound_latch_write(*male.machine, 0xC3);
        EXPECT_EQ(male.machine->sound_latch, TAKES[draw % 3]);
    }
}

TEST(SoundLatch, MusicCommandIsRemembered) {
    Rig r(3, 1, 1);
    const uint8_t initial = r.machine->last_music_command;
    sound_latch_write(*r.machine, 0x98);
    EXPECT_EQ(r.machine->last_music_command, initial);
    sound_latch_write(*r.machine, 0x93);
    EXPECT_EQ(r.machine->last_music_command, 0x93);
    sound_latch_write(*r.machine, 0x20);
    EXPECT_EQ(r.machine->last_music_command, 0x93);
    EXPECT_EQ(r.machine->sound_latch, 0x20);

    Rig f(8, 1, 1);
    sound_latch_write(*f.machine, 0xBC);
    EXPECT_EQ(f.machine->sound_latch, 0xB7);
    EXPECT_EQ(f.machine->last_music_command, initial);
}

TEST(SoundLatch, WithoutSoundBoardOnlyStores) {
    std::unique_ptr<Machine> m = make_machine();
    sound_latch_write(*m, 0x91);
    EXPECT_EQ(m->sound_latch, 0x91);
    EXPECT_EQ(m->last_music_command, 0x91);
}

TEST(SoundLatch, BytesKeepTheirPlaceInTheFrame) {
    Rig r(3, 0, 0);
    r.machine->line = 10;
    sound_latch_write(*r.machine, 0x01);
    r.machine->line = 200;
    sound_latch_write(*r.machine, 0x02);
    const AudioEngine& e = AudioEngineAccess::of(*r.machine->audio);
    ASSERT_EQ(e.latch_count, 2);
    EXPECT_EQ(e.latch_queue[e.latch_head].frame_cycle, 10u * FRAME_CYCLES / 262);
    EXPECT_EQ(e.latch_queue[(e.latch_head + 1) % LATCH_QUEUE].frame_cycle, 200u * FRAME_CYCLES / 262);
    EXPECT_EQ(latch_frame_cycle(262), 0u);
    EXPECT_EQ(latch_frame_cycle(261), 261u * FRAME_CYCLES / 262);
}

TEST(SoundLatch, EventRowsShowTheCommandAsReceived) {
    const std::string path = (test::process_folder() / "latch_events.csv").string();
    Rig r(7, 1, 0);  // a female character: 0xB6 goes out as 0xB5
    ASSERT_TRUE(open_event_log(*r.machine, path));
    sound_latch_write(*r.machine, 0xB6);
    sound_latch_write(*r.machine, 0x93);
    r.machine->event_csv.close();
    EXPECT_EQ(r.sent(), (std::vector<uint8_t>{0xB5, 0x93}));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> cmd_values;
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("cmd,", 0) == 0) cmd_values.push_back(line.substr(line.rfind(',') + 1));
    }
    EXPECT_EQ(cmd_values, (std::vector<std::string>{"B6", "93"}));
    in.close();  // Windows removes no open file
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vornak

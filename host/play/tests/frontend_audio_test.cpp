// The frontend's sound side: the mix handed to the sound board, the music fade, master volume,
// queueing to a dummy audio device, the menu's command words and per-song mix switching.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/audio.h"
#include "frontend_fixture.h"

namespace vornak {
namespace {

TEST(FrontendMix, MusicLevelAlongTheSmoothStep) {
    struct Case {
        int32_t volume;
        double fade;
        int32_t level;
    };
    const Case cases[] = {
        {100, 1.0, 100}, {200, 1.0, 200}, {100, 0.5, 50},  {100, 1.0 / 48.0, 0},
        {100, 0.0, 0},   {200, 0.25, 31}, {0, 1.0, 0},     {100, 10.0 / 48.0, 11},
    };
    for (const Case& c : cases) EXPECT_EQ(music_level(c.volume, c.fade), c.level) << c.volume << " " << c.fade;
}

TEST(FrontendMix, FadeRisesOverFortyEightFramesAfterCourseSelect) {
    double fade = 1.0;
    uint8_t fading = 0;
    update_music_fade(fade, fading, 8, 8);
    EXPECT_EQ(fade, 1.0);
    update_music_fade(fade, fading, 8, 9);
    EXPECT_DOUBLE_EQ(fade, 1.0 / 48.0);
    EXPECT_EQ(fading, 1);
    int frames = 1;
    int32_t last_level = 0;
    while (fading && frames < 100) {
        update_music_fade(fade, fading, 9, 10);
        const int32_t level = music_level(100, fade);
        EXPECT_GE(level, last_level);
        last_level = level;
        ++frames;
    }
    EXPECT_EQ(frames, 48);
    EXPECT_EQ(fade, 1.0);
    update_music_fade(fade, fading, 10, 10);
    EXPECT_EQ(fade, 1.0);
}

TEST(FrontendMix, SourceAndSwitches) {
    Settings s;
    s.ym[2] = 250;
    s.pcm[15] = 40;
    s.sfxlane[ANNOUNCER] = 300;
    s.ym_send[1] = 20;
    s.pcm_rev_send[3] = 30;
    s.solo_mask = 0x100;
    s.chorus = 1;
    s.chorus_depth = 70;
    s.reverb = 1;
    s.reverb_mix = 60;
    s.sfx_volume = 90;
    s.engine_volume = 80;

    const AudioMix own = audio_mix_for(s, 20, 1, 1.0);
    EXPECT_EQ(own.levels.ym[2], 250);
    EXPECT_EQ(own.levels.pcm[15], 40);
    EXPECT_EQ(own.levels.sfxlane[ANNOUNCER], 300);
    EXPECT_EQ(own.levels.ym_send[1], 20);
    EXPECT_EQ(own.levels.pcm_rev_send[3], 30);
    EXPECT_EQ(own.levels.solo_mask, 0x100u);
    EXPECT_TRUE(own.levels.chorus);
    EXPECT_EQ(own.levels.chorus_depth, 70);
    EXPECT_TRUE(own.levels.reverb);
    EXPECT_EQ(own.levels.reverb_mix, 60);
    EXPECT_TRUE(own.enhance);
    EXPECT_TRUE(own.race);
    EXPECT_FALSE(own.attract);

    // The flat mix: with the preset off, or the A/B switch on the original.
    for (int variant = 0; variant < 2; ++variant) {
        Settings f = s;
        if (variant == 0) f.audio_preset = 0;
        if (variant == 1) f.ab_original = 1;
        const AudioMix flat = audio_mix_for(f, 3, 1, 1.0);
        for (int32_t level : flat.levels.ym) EXPECT_EQ(level, 100);
        for (int32_t level : flat.levels.pcm) EXPECT_EQ(level, 100);
        for (int32_t level : flat.levels.sfxlane) EXPECT_EQ(level, 100);
        for (int32_t send : flat.levels.ym_send) EXPECT_EQ(send, 0);
        for (int32_t send : flat.levels.pcm_rev_send) EXPECT_EQ(send, 0);
        EXPECT_EQ(flat.levels.solo_mask, 0u);
        EXPECT_FALSE(flat.levels.chorus);
        EXPECT_EQ(flat.levels.chorus_depth, 50);
        EXPECT_FALSE(flat.levels.reverb);
        EXPECT_EQ(flat.levels.reverb_mix, 25);
        EXPECT_FALSE(flat.enhance) << variant;
        EXPECT_TRUE(flat.attract);
        // Group levels apply either way.
        EXPECT_EQ(flat.sfx, 90);
        EXPECT_EQ(flat.engine, 80);
    }
}

TEST(FrontendMix, EnhanceAttractAndRaceByState) {
    struct Case {
        uint16_t mode;
        uint8_t start_seen;
        bool enhance, attract, race;
    };
    const Case cases[] = {
        {0, 1, true, false, false}, {1, 0, false, true, false}, {6, 1, true, true, false},
        {7, 1, true, false, false}, {20, 1, true, false, true}, {21, 0, false, false, true},
        {22, 1, true, false, false},
    };
    for (const Case& c : cases) {
        const AudioMix mix = audio_mix_for(Settings{}, c.mode, c.start_seen, 1.0);
        EXPECT_EQ(mix.enhance, c.enhance) << c.mode;
        EXPECT_EQ(mix.attract, c.attract) << c.mode;
        EXPECT_EQ(mix.race, c.race) << c.mode;
    }
}

TEST(FrontendVolume, MasterVolumeAndScaling) {
    Settings s;
    s.volume = 250;
    EXPECT_EQ(output_volume(s), 200);
    s.volume = -5;
    EXPECT_EQ(output_volume(s), 0);
    s.volume = 150;
    s.muted = 1;
    EXPECT_EQ(output_volume(s), 0);

    const int16_t in[] = {0, 1000, -1000, 20000, -20000, 32767, -32768, -3, 3};
    struct Case {
        int32_t volume;
        int16_t out[9];
    };
    const Case cases[] = {
        {200, {0, 2000, -2000, 32767, -32768, 32767, -32768, -6, 6}},
        {50, {0, 500, -500, 10000, -10000, 16383, -16384, -1, 1}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {100, {0, 1000, -1000, 20000, -20000, 32767, -32768, -3, 3}},
    };
    for (const Case& c : cases) {
        int16_t out[9] = {};
        scale_samples(in, 9, c.volume, out);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], c.out[i]) << c.volume << " sample " << i;
    }
}

TEST(FrontendMix, SongCodeChoice) {
    struct Case {
        bool in_test;
        uint8_t test_code, last_music;
        uint8_t code;
    };
    const Case cases[] = {
        {true, 0x93, 0x91, 0x93}, {false, 0x93, 0x91, 0x91}, {true, 0xFF, 0x97, 0x97},
        {true, 0x42, 0x90, 0x90}, {false, 0xFF, 0x98, 0xFF}, {false, 0xFF, 0x8F, 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(current_song_code(c.in_test, c.test_code, c.last_music), c.code)
            << c.in_test << " " << int(c.test_code) << " " << int(c.last_music);
    }
}

struct FrontendAudio : FrontendFixture {
    void open_device(int freq, SDL_AudioFormat format, int channels) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        SDL_AudioSpec want{};
        want.freq = freq;
        want.format = format;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 2048;
        SDL_AudioSpec have{};
        fe->audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        ASSERT_NE(fe->audio_device, 0u) << SDL_GetError();
    }
    void TearDown() override {
        if (fe->audio_stream) SDL_FreeAudioStream(fe->audio_stream);
        if (fe->audio_device) SDL_CloseAudioDevice(fe->audio_device);
        FrontendFixture::TearDown();
    }
};

TEST_F(FrontendAudio, QueuesEachFrameAndUnpausesOnceThePrebufferIsFilled) {
    open_device(48000, AUDIO_S16LSB, 2);
    machine->audio->render_audio_frame();
    ASSERT_EQ(machine->audio->sample_count(), 1600u);
    fe->prebuffer_bytes = 2 * 3200;
    queue_audio(*fe);
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe->audio_device), 3200u);
    EXPECT_EQ(fe->audio_unpaused, 0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe->audio_device), SDL_AUDIO_PAUSED);
    queue_audio(*fe);
    EXPECT_EQ(fe->audio_unpaused, 1);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe->audio_device), SDL_AUDIO_PLAYING);
}

TEST_F(FrontendAudio, ConvertsThroughTheStreamWhenTheDeviceWantsAnotherFormat) {
    open_device(24000, AUDIO_S16LSB, 1);
    fe->audio_stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, 48000, AUDIO_S16LSB, 1, 24000);
    ASSERT_NE(fe->audio_stream, nullptr);
    fe->prebuffer_bytes = 1 << 20;
    machine->audio->render_audio_frame();
    for (int i = 0; i < 4; ++i) queue_audio(*fe);
    EXPECT_GT(SDL_GetQueuedAudioSize(fe->audio_device), 0u);
    EXPECT_LE(SDL_GetQueuedAudioSize(fe->audio_device), 4u * 800u) << "queued in the device's format";
    // Once the resampler lets go of what it holds, the first four frames' 400 mono samples each
    // are all queued (the fifth may stay in the resampler).
    ASSERT_EQ(SDL_AudioStreamFlush(fe->audio_stream), 0);
    queue_audio(*fe);
    const Uint32 queued = SDL_GetQueuedAudioSize(fe->audio_device);
    EXPECT_GE(queued, 4u * 800u - 64u);
    EXPECT_LE(queued, 5u * 800u);
}

TEST_F(FrontendAudio, NothingQueuedWithoutADevice) {
    machine->audio->render_audio_frame();
    queue_audio(*fe);  // no device: must neither crash nor unpause anything
    EXPECT_EQ(fe->audio_unpaused, 0);
    machine->audio.reset();
    apply_audio_mix(*fe);
    queue_audio(*fe);
    apply_menu_command(*fe, menu_command_sound(0x93));
    EXPECT_EQ(fe->sound_test_played, 0) << "no sound board: sound codes go nowhere";
}

TEST_F(FrontendAudio, PausedMenuOutsideTheSoundTestFallsSilent) {
    open_device(48000, AUDIO_S16LSB, 2);
    machine->audio->render_audio_frame();
    fe->prebuffer_bytes = 1 << 20;
    queue_audio(*fe);
    fe->menu.open = 1;
    fe->sound_test_accumulator = 0.05;
    paused_sound_step(*fe, 0.02);
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe->audio_device), 0u);
    EXPECT_EQ(fe->sound_test_accumulator, 0.0);
}

TEST_F(FrontendAudio, SoundTestKeepsTheBoardAudibleWhilePaused) {
    open_device(48000, AUDIO_S16LSB, 2);
    fe->prebuffer_bytes = 1 << 20;
    fe->menu.open = 1;
    fe->menu.tab = TAB_SOUND;
    fe->menu.sound_page = 1;
    paused_sound_step(*fe, 2.5 / 60.0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe->audio_device), 2u * 3200u);
    EXPECT_NEAR(fe->sound_test_accumulator, 0.5 / 60.0, 1e-9);
    paused_sound_step(*fe, 1.0);  // at most four frames' worth is made up
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe->audio_device), 6u * 3200u);
    EXPECT_EQ(machine->frame, 0) << "the game itself stands still";
}

using FrontendCommands = FrontendFixture;

TEST_F(FrontendCommands, SoundCodes) {
    struct Case {
        int32_t code;
        uint8_t test_code;
    };
    const Case cases[] = {{0x93, 0x93}, {0x42, 0xFF}, {0xFF, 0xFF}, {0x90, 0x90}, {0x97, 0x97}, {0x98, 0xFF}};
    for (const Case& c : cases) {
        fe->sound_test_played = 0;
        fe->sound_test_code = 0xFF;
        apply_menu_command(*fe, menu_command_sound(c.code));
        EXPECT_EQ(fe->sound_test_played, 1) << c.code;
        EXPECT_EQ(fe->sound_test_code, c.test_code) << c.code;
    }
    fe->sound_test_played = 0;
    apply_menu_command(*fe, COMMAND_NONE);
    EXPECT_EQ(fe->sound_test_played, 0);
    EXPECT_EQ(fe->running, 1);
    EXPECT_EQ(machine->last_music_command, 0xFF) << "menu codes bypass the main CPU's latch";
}

TEST_F(FrontendCommands, ResetThenCloseThenQuit) {
    fe->menu.open = 1;
    fe->menu.mixer_page = 1;
    fe->emulated_frames = 500;
    fe->fps_frames = 20;
    machine->frame = 500;
    settings.coin_a = 2;
    Audio* before = machine->audio.get();
    apply_menu_command(*fe, menu_command_flag(COMMAND_RESET_GAME | COMMAND_CLOSE_MENU));
    EXPECT_EQ(machine->frame, 0);
    EXPECT_NE(machine->audio.get(), before) << "the reset gives a new sound board";
    EXPECT_EQ(machine->swa, settings_swa(settings));
    EXPECT_EQ(fe->emulated_frames, 0);
    EXPECT_EQ(fe->fps_frames, 0);
    EXPECT_EQ(fe->menu.open, 0);
    EXPECT_EQ(fe->menu.mixer_page, 0);
    EXPECT_EQ(fe->running, 1);

    apply_menu_command(*fe, menu_command_flag(COMMAND_QUIT));
    EXPECT_EQ(fe->running, 0);
}

TEST_F(FrontendCommands, NoBlendUntilTwoFramesAfterAReset) {
    settings.frame_rate = 120;
    fe->emulated_frames = 100;
    apply_menu_command(*fe, menu_command_flag(COMMAND_RESET_GAME));
    EXPECT_EQ(blend_weight(false, 120, 0.5 / 60.0, fe->emulated_frames), 256);
}

struct FrontendSongMix : FrontendFixture {
    std::filesystem::path folder;
    void SetUp() override {
        FrontendFixture::SetUp();
        folder = test::scratch_folder("frontend_mixes");
        fe->mixes_dir = folder.string();
    }
    void write_mix(const char* name, const char* text) { std::ofstream(folder / name) << text; }
    std::string read_mix(const char* name) {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void show_sound_test(bool on) {
        fe->menu.open = on ? 1 : 0;
        fe->menu.tab = TAB_SOUND;
        fe->menu.sound_page = on ? 1 : 0;
    }
};

TEST_F(FrontendSongMix, SoundTestCodeLoadsItsMixAndLeavingRestoresTheGameMusic) {
    write_mix("93.cfg", "ym1=250\n");
    machine->last_music_command = 0x91;
    show_sound_test(true);
    apply_menu_command(*fe, menu_command_sound(0x93));
    fe->in_sound_test = sound_test_bookkeeping(*fe) ? 1 : 0;
    EXPECT_EQ(fe->song_code, 0x93);
    EXPECT_EQ(settings.ym[0], 250);

    show_sound_test(false);
    sound_test_bookkeeping(*fe);
    EXPECT_EQ(fe->sound_test_played, 0);
    EXPECT_EQ(fe->sound_test_code, 0xFF);
    EXPECT_EQ(fe->song_code, 0x91) << "back to the game's own piece";
    EXPECT_EQ(settings.ym[0], 100) << "a piece without a file plays the defaults";
    EXPECT_NE(read_mix("93.cfg").find("ym1=250"), std::string::npos) << "the left piece's mix was saved";
}

TEST_F(FrontendSongMix, PresetOffSavesTheCurrentPieceFirstAndThenReadsNothing) {
    machine->last_music_command = 0x92;
    sound_test_bookkeeping(*fe);
    ASSERT_EQ(fe->song_code, 0x92);
    settings.ym[4] = 300;
    settings.audio_preset = 0;
    sound_test_bookkeeping(*fe);
    EXPECT_NE(read_mix("92.cfg").find("ym5=300"), std::string::npos);
    EXPECT_EQ(fe->song_code, 0xFF);

    write_mix("94.cfg", "ym1=10\n");
    machine->last_music_command = 0x94;
    sound_test_bookkeeping(*fe);
    EXPECT_EQ(settings.ym[0], 100) << "preset off: no mix file is read";
    EXPECT_FALSE(std::filesystem::exists(folder / "94.cfg.tmp"));
    EXPECT_EQ(fe->song_code, 0xFF);
}

TEST_F(FrontendSongMix, NoMusicLoadsNothing) {
    machine->last_music_command = 0xFF;
    settings.ym[0] = 222;
    sound_test_bookkeeping(*fe);
    EXPECT_EQ(fe->song_code, 0xFF);
    EXPECT_EQ(settings.ym[0], 222);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(FrontendAudioOut, PrebufferBytes) {
    struct Case {
        int32_t freq, channels;
        SDL_AudioFormat format;
        int32_t samples, bytes;
    };
    const Case cases[] = {
        {48000, 2, AUDIO_S16LSB, 2048, 12032},  // 20 ms + 2048 / 48000 s = 62.67 ms
        {48000, 2, AUDIO_S16LSB, 512, 7680},    // at least 40 ms
        {44100, 2, AUDIO_F32LSB, 4096, 39824},  // 4-byte samples
        {48000, 1, AUDIO_U8, 2048, 3008},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prebuffer_bytes_for(c.freq, c.channels, c.format, c.samples), c.bytes) << c.freq << " " << c.samples;
    }
}

TEST(FrontendAudioOut, MixesFolder) {
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path root = test::scratch_folder("frontend_mixes_dir");
    const std::filesystem::path run = root / "run";
    std::filesystem::create_directories(run);
    std::filesystem::current_path(run);
    const std::string neither = find_mixes_dir();
    std::filesystem::create_directories(root / "mixes");
    std::ofstream("mixes") << "a file, not a folder";
    const std::string parent = find_mixes_dir();
    std::filesystem::remove("mixes");
    std::filesystem::create_directories("mixes");
    const std::string both = find_mixes_dir();
    std::filesystem::current_path(old);
    EXPECT_EQ(neither, "mixes");
    EXPECT_EQ(parent, "../mixes");
    EXPECT_EQ(both, "mixes");
}

}  // namespace
}  // namespace vornak

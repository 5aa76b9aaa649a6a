// The frontend's side of sound: the settings mix pushed into the sound board each frame, the
// frame's samples queued to the device, the menu's command words, the sound test while the
// game is paused, the music fade-in, the per-song mix files and the folder they are in, and the
// device's prebuffer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "audio/audio.h"
#include "host/play/frontend.h"
#include "platform/system/path_text.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr double FADE_STEP = 1.0 / 48.0;

bool is_music_code(int32_t code) { return code >= MUSIC_FIRST_CODE && code < MUSIC_FIRST_CODE + MUSIC_TRACK_COUNT; }

void clear_output(Frontend& fe) {
    if (fe.audio_device) SDL_ClearQueuedAudio(fe.audio_device);
    if (fe.audio_stream) SDL_AudioStreamClear(fe.audio_stream);
}

bool is_directory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path_from_utf8(path), error);
}

}  // namespace

int32_t music_level(int32_t music_volume, double fade) {
    return static_cast<int32_t>(std::lround(music_volume * (3.0 - 2.0 * fade) * fade * fade));
}

AudioMix audio_mix_for(const Settings& settings, uint16_t mode, uint8_t start_seen, double fade) {
    AudioMix mix;
    mix.music = music_level(settings.music_volume, fade);
    mix.sfx = settings.sfx_volume;
    mix.engine = settings.engine_volume;
    mix.enhance = settings.audio_preset == 1 && settings.ab_original == 0 && start_seen == 1;
    mix.attract = mode >= 1 && mode <= 6;
    mix.race = mode == 20 || mode == 21;
    if (settings.ab_original == 0 && settings.audio_preset != 0) {
        mix.levels = settings;
    } else {
        // Levels all 100; sends, solo and both effects off, effects at their default parameters.
        reset_audio_mix(mix.levels, true);
    }
    return mix;
}

void update_music_fade(double& fade, uint8_t& fading, int32_t previous_mode, int32_t mode) {
    if (previous_mode == 8 && mode >= 9) {
        fade = FADE_STEP;
        fading = 1;
    } else if (fading) {
        fade = std::min(fade + FADE_STEP, 1.0);
    }
    if (fade >= 1.0) fading = 0;
}

int32_t output_volume(const Settings& settings) {
    return settings.muted ? 0 : std::clamp(settings.volume, 0, 200);
}

void scale_samples(const int16_t* in, uint32_t count, int32_t volume, int16_t* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t scaled = in[i] * volume / 100;
        out[i] = static_cast<int16_t>(std::clamp(scaled, -32768, 32767));
    }
}

uint8_t current_song_code(bool in_sound_test, uint8_t sound_test_code, uint8_t last_music_command) {
    if (in_sound_test && is_music_code(sound_test_code)) return sound_test_code;
    if (is_music_code(last_music_command)) return last_music_command;
    return 0xFF;
}

void apply_menu_command(Frontend& fe, MenuCommand command) {
    Machine& machine = *fe.machine;
    const int32_t code = menu_command_sound_code(command);
    if (code >= 0 && machine.audio) {
        fe.sound_test_played = 1;
        if (is_music_code(code) || code == MUSIC_STOP_CODE) fe.sound_test_code = static_cast<uint8_t>(code);
        machine.audio->write_latch(static_cast<uint8_t>(code));
    }
    if (command & COMMAND_RESET_GAME) {
        machine_reset(machine);
        machine.swa = settings_swa(*fe.settings);
        machine.swb = settings_swb(*fe.settings);
        if (fe.audio_device) SDL_ClearQueuedAudio(fe.audio_device);
        fe.emulated_frames = 0;
        fe.fps_frames = 0;
        fe.fps_window_start = SDL_GetPerformanceCounter();
        reset_frame_timing(fe);
    }
    if (command & COMMAND_CLOSE_MENU) close_menu(fe);
    if (command & COMMAND_QUIT) fe.running = 0;
}

void apply_audio_mix(Frontend& fe) {
    Machine& machine = *fe.machine;
    if (!machine.audio) return;
    Audio& audio = *machine.audio;
    const AudioMix mix = audio_mix_for(*fe.settings, guest_mode(machine), machine.start_seen, fe.music_fade);
    audio.set_group_levels(mix.music, mix.sfx, mix.engine);
    audio.set_enhance(mix.enhance);
    audio.set_attract(mix.attract);
    audio.set_race(mix.race);
    const Settings& l = mix.levels;
    audio.set_channel_levels(l.ym.data(), l.pcm.data());
    audio.set_sfx_lanes(l.sfxlane.data(), l.sfxlane_send.data(), l.sfxlane_rev_send.data());
    audio.set_chorus_sends(l.ym_send.data(), l.pcm_send.data());
    audio.set_reverb_sends(l.ym_rev_send.data(), l.pcm_rev_send.data());
    audio.set_solo_mask(l.solo_mask);
    audio.set_chorus(l.chorus != 0, l.chorus_rate, l.chorus_depth, l.chorus_delay, l.chorus_feedback, l.chorus_mix);
    audio.set_reverb(l.reverb != 0, l.reverb_decay, l.reverb_damping, l.reverb_predelay, l.reverb_mix);
}

void queue_audio(Frontend& fe) {
    Machine& machine = *fe.machine;
    if (!fe.audio_device || !machine.audio) return;
    const uint32_t count = machine.audio->sample_count();
    if (count == 0) return;
    const int32_t volume = output_volume(*fe.settings);
    const int16_t* samples = machine.audio->samples();
    if (volume != 100) {
        fe.scaled_samples.resize(count);
        scale_samples(samples, count, volume, fe.scaled_samples.data());
        samples = fe.scaled_samples.data();
    }
    const int bytes = static_cast<int>(count * sizeof(int16_t));
    if (fe.audio_stream) {
        if (SDL_AudioStreamPut(fe.audio_stream, samples, bytes) != 0) {
            std::fprintf(stderr, "[audio] stream put failed: %s\n", SDL_GetError());
            return;
        }
        for (;;) {
            const int available = SDL_AudioStreamAvailable(fe.audio_stream);
            if (available <= 0) break;
            if (fe.stream_bytes.size() < static_cast<size_t>(available)) fe.stream_bytes.resize(available);
            const int got = SDL_AudioStreamGet(fe.audio_stream, fe.stream_bytes.data(), available);
            if (got <= 0) break;
            SDL_QueueAudio(fe.audio_device, fe.stream_bytes.data(), static_cast<Uint32>(got));
        }
    } else {
        SDL_QueueAudio(fe.audio_device, samples, static_cast<Uint32>(bytes));
    }
    if (!fe.audio_unpaused) {
        const Uint32 queued = SDL_GetQueuedAudioSize(fe.audio_device);
        if (queued >= static_cast<Uint32>(std::max(fe.prebuffer_bytes, 0))) {
            SDL_PauseAudioDevice(fe.audio_device, 0);
            fe.audio_unpaused = 1;
            std::fprintf(stderr, "[audio] prebuffered %u bytes\n", queued);
        }
    }
}

bool sound_test_bookkeeping(Frontend& fe) {
    Machine& machine = *fe.machine;
    Settings& settings = *fe.settings;
    const bool now_in_test = fe.menu.open && menu_on_sound_test(fe.menu);
    if (fe.in_sound_test && !now_in_test) {
        if (fe.sound_test_played && machine.audio) machine.audio->write_latch(machine.last_music_command);
        fe.sound_test_played = 0;
        fe.sound_test_code = 0xFF;
    }
    const uint8_t code = current_song_code(now_in_test, fe.sound_test_code, machine.last_music_command);
    if (settings.audio_preset != fe.seen_audio_preset) {
        if (fe.seen_audio_preset == 1) save_song_mix_for_code(settings, fe.mixes_dir, fe.song_code);
        fe.song_code = 0xFF;
        fe.seen_audio_preset = settings.audio_preset;
    }
    if (settings.audio_preset == 1) {
        if (code != 0xFF && code != fe.song_code) {
            save_song_mix_for_code(settings, fe.mixes_dir, fe.song_code);
            reset_song_mix(settings);
            std::string path;
            if (song_mix_path(fe.mixes_dir, code, path)) load_song_mix(settings, path);
            fe.song_code = code;
        }
    } else {
        fe.song_code = 0xFF;
    }
    return now_in_test;
}

void paused_sound_step(Frontend& fe, double elapsed_seconds) {
    Machine& machine = *fe.machine;
    if (!machine.audio || !menu_on_sound_test(fe.menu)) {
        clear_output(fe);
        fe.sound_test_accumulator = 0.0;
        return;
    }
    fe.sound_test_accumulator = std::min(fe.sound_test_accumulator + elapsed_seconds, MAX_CATCH_UP);
    while (fe.sound_test_accumulator >= FRAME_SECONDS) {
        apply_audio_mix(fe);
        machine.audio->render_audio_frame();
        queue_audio(fe);
        fe.sound_test_accumulator -= FRAME_SECONDS;
    }
}

int32_t prebuffer_bytes_for(int32_t freq, int32_t channels, SDL_AudioFormat format, int32_t samples) {
    const double bytes_per_sample = SDL_AUDIO_BITSIZE(format) / 8.0;
    const double seconds = freq <= 0 ? 0.04 : std::max(0.04, 0.02 + static_cast<double>(samples) / freq);
    return static_cast<int32_t>(std::ceil(channels * bytes_per_sample * seconds * freq));
}

std::string find_mixes_dir() {
    if (is_directory("mixes")) return "mixes";
    if (is_directory("../mixes")) return "../mixes";
    return "mixes";
}

}  // namespace vornak

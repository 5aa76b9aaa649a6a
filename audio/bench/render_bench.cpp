// render_audio_frame under load: Z80 never halting, eight FM channels and sixteen PCM voices
// sounding, chorus and reverb on. Prints microseconds per frame.
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio/audio_impl.h"
#include "busy_audio.h"

using namespace vornak;

int main() {
    std::vector<uint8_t> z80, pcm;
    bench::busy_audio_roms(z80, pcm);
    Audio audio;
    audio.init(&z80, &pcm);
    bench::make_audio_busy(audio);
    AudioEngine& e = AudioEngineAccess::of(audio);

    for (int f = 0; f < 30; ++f) audio.render_audio_frame();  // warm up
    const int frames = 600;
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) audio.render_audio_frame();
    const auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;

    int sounding = 0;
    for (const MixerSlot& s : e.slots) sounding += s.active;
    std::printf("render_audio_frame: %.1f us per frame (goal < 1500), %d PCM slots playing\n", us, sounding);
    return 0;
}

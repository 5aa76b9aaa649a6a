// The sound traces: each event's line on stderr, text for text, only while traces are on.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "audio/music_signatures.h"
#include "audio_test_util.h"

namespace vornak::test {
namespace {

std::string sig_hex(const AudioEngine& e, int ch) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", opm_signature(ch, e.opm_kc, e.opm_kf, e.opm_regs));
    return text;
}

void pcm_reg(AudioEngine& e, int voice, int bank, int r, uint8_t value) {
    e.z80_write(static_cast<uint16_t>(0xF000 + bank * 0x80 + voice * 8 + r), value);
}

struct TraceCase {
    const char* what;
    std::function<void(AudioEngine&)> setup;   // runs with traces off
    std::function<void(AudioEngine&)> event;   // runs with traces on
    std::function<std::string(const AudioEngine&)> expected;
};

std::string captured(AudioEngine& e, const TraceCase& c, bool trace) {
    c.setup(e);
    e.audio_trace = trace ? 1 : 0;
    testing::internal::CaptureStderr();
    c.event(e);
    return testing::internal::GetCapturedStderr();
}

TEST(SoundTraces, LinesMatchTheirFormats) {
    const std::string roles = write_text("roles_trace.cfg", "2A=sfx,announcer\n");
    const TraceCase cases[] = {
        {"latch byte delivered",
         [](AudioEngine& e) { e.write_latch(0x5A, 0); },
         [](AudioEngine& e) { e.render_frame(); },
         [](const AudioEngine&) { return std::string("[latch] cyc=0 value=5A\n"); }},
        {"OPM register select and write",
         [](AudioEngine& e) { e.z80_state.cycles = 4321; },
         [](AudioEngine& e) {
             e.opm_write(0, 0x12);
             e.opm_write(1, 0x9C);
             e.opm_write(0, 0x27);
             e.opm_write(0, 0x20);  // not a traced register
             e.opm_write(1, 0xC0);
         },
         [](const AudioEngine&) {
             return std::string(
                 "[opm] write 12 = 12 at z80 cyc 4321\n"
                 "[opm] write 12 = 9C at z80 cyc 4321\n"
                 "[opm] write 27 = 27 at z80 cyc 4321\n");
         }},
        {"OPM timer armed, disarmed, and a timer number out of range",
         [](AudioEngine& e) { e.z80_state.cycles = 777; },
         [](AudioEngine& e) {
             e.opm_intf.set_timer(1, 300);
             e.opm_intf.set_timer(0, -1);
             e.opm_intf.set_timer(2, 5);
         },
         [](const AudioEngine&) {
             return std::string(
                 "[opm] timer1 set 300 clocks at z80 cyc 777\n"
                 "[opm] timer0 set -1 clocks at z80 cyc 777\n");
         }},
        {"OPM interrupt line",
         [](AudioEngine& e) { e.z80_state.cycles = 99; },
         [](AudioEngine& e) {
             e.opm_intf.update_irq(true);
             e.opm_intf.update_irq(false);
         },
         [](const AudioEngine&) {
             return std::string("[opm] irq 1 at z80 cyc 99\n[opm] irq 0 at z80 cyc 99\n");
         }},
        {"key-on of a chime, then its key-off",
         [](AudioEngine& e) {
             e.opm_write(0, 0x2F);
             e.opm_write(1, 0x45);
             e.opm_write(0, 0x37);
             e.opm_write(1, 0x08);
             e.race = 1;
             e.last_latch = 0x93;
             e.latch_cycles = 1000;
             e.z80_state.cycles = 1500;
         },
         [](AudioEngine& e) {
             e.opm_write(0, 0x08);
             e.opm_write(1, 0x7F);  // channel 7, all operators
             e.opm_write(1, 0x07);  // key-off
         },
         [](const AudioEngine& e) {
             const std::string sig = sig_hex(e, 7);
             return "[ymchime] cyc=1500 ch=7 kc=45 sig=" + sig + " attract=0 race=1 trim=40\n" +
                    "[ymkey] cyc=1500 pc=0000 sp=0000 stack=2211,4433,6655,8877 ch=7 mask=F kc=45 kf=08 sig=" +
                    sig + " route=sfx last=93 delta=500\n" +
                    "[ymkey] cyc=1500 pc=0000 sp=0000 stack=2211,4433,6655,8877 ch=7 mask=0 kc=45 kf=08 sig=" +
                    sig + " route=sfx last=93 delta=500\n";
         }},
        {"key-on of music on channel 2",
         [](AudioEngine& e) { e.z80_state.cycles = 10; },
         [](AudioEngine& e) {
             e.opm_write(0, 0x08);
             e.opm_write(1, 0x0A);
         },
         [](const AudioEngine& e) {
             return "[ymkey] cyc=10 pc=0000 sp=0000 stack=2211,4433,6655,8877 ch=2 mask=1 kc=00 kf=00 sig=" +
                    sig_hex(e, 2) + " route=music last=00 delta=10\n";
         }},
        {"PCM delta and control writes",
         [](AudioEngine& e) {
             e.z80_state.cycles = 2024;
             pcm_reg(e, 3, 0, 0, 0x10);
             pcm_reg(e, 3, 0, 4, 0x34);
             pcm_reg(e, 3, 0, 5, 0x12);
             pcm_reg(e, 3, 0, 6, 0x40);
             pcm_reg(e, 3, 1, 4, 0xCD);
             pcm_reg(e, 3, 1, 5, 0x00);
         },
         [](AudioEngine& e) {
             pcm_reg(e, 3, 0, 7, 0x66);
             pcm_reg(e, 3, 1, 6, 0x1A);
         },
         [](const AudioEngine&) {
             return std::string(
                 "[pcmfreq] cyc=2024 voice=3 sample=10 freq=66 group=0\n"
                 "[pcm] cyc=2024 voice=3 sample=10 ctrl=1A freq=66 group=0 addr=00CD00 end=40 loop=1234 "
                 "bank=18\n");
         }},
        {"announcer start",
         [](AudioEngine& e) {
             pcm_reg(e, 9, 0, 0, 0x2A);
             pcm_reg(e, 9, 0, 2, 0x31);
             pcm_reg(e, 9, 0, 3, 0x42);
             e.z80_state.cycles = 5;
         },
         [](AudioEngine& e) { pcm_reg(e, 9, 1, 6, 0x00); },
         [](const AudioEngine&) {
             return std::string(
                 "[sfxvol] sample=2A source=9 slot=46 channel=16 lvol=31 rvol=42\n"
                 "[pcm] cyc=5 voice=9 sample=2A ctrl=00 freq=FF group=1 addr=FFFF00 end=FF loop=FFFF bank=00\n");
         }},
        {"passing sample start",
         [](AudioEngine& e) { pcm_reg(e, 4, 0, 0, 0x47); },
         [](AudioEngine& e) { pcm_reg(e, 4, 1, 6, 0x02); },
         [](const AudioEngine&) {
             return std::string(
                 "[sfxvol] sample=47 source=4 slot=62 channel=17 lvol=FF rvol=FF\n"
                 "[pcm] cyc=0 voice=4 sample=47 ctrl=02 freq=FF group=1 addr=FFFF00 end=FF loop=FFFF bank=00\n");
         }},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Board b(z80_image({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), {}, roles);
            const std::string text = captured(*b, c, true);
            EXPECT_EQ(text, c.expected(*b));
        }
        {
            Board b(z80_image({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), {}, roles);
            EXPECT_EQ(captured(*b, c, false), "");
        }
    }
}

}  // namespace
}  // namespace vornak::test

// The Z80's OPM ports, key-on classification, per-channel OPM mixing and the chip's callbacks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/audio_impl.h"
#include "audio/music_signatures.h"

namespace vornak {

namespace {

// These codes count only on channels 6 and 7.
constexpr uint8_t SFX_KEY_CODES[] = {0x2C, 0x45, 0x5E, 0x65};
constexpr uint8_t CHIME_KEY_CODES[] = {0x45, 0x5E, 0x65};

template <typename T, size_t N, typename V>
bool contains(const T (&table)[N], V value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool traced_register(uint8_t r) { return (r >= 0x10 && r <= 0x14) || r == 0x27; }

}  // namespace

// Port 0 selects a register and port 1 writes it; only the low byte of the port matters. Writes
// are also copied here, because the signature at key-on is computed from these copies.
void Audio::Impl::opm_write(uint16_t port, uint8_t value) {
    const uint8_t offset = static_cast<uint8_t>(port);
    if (offset > 1) return;
    if (offset == 1) {
        opm_regs[opm_address] = value;
        if (opm_address >= 0x28 && opm_address <= 0x2F) opm_kc[opm_address & 7] = value;
        if (opm_address >= 0x30 && opm_address <= 0x37) opm_kf[opm_address & 7] = value;
    } else {
        opm_address = value;
    }
    const unsigned long long cyc = z80_state.cycles;
    if (audio_trace && traced_register(opm_address)) {
        std::fprintf(stderr, "[opm] write %02X = %02X at z80 cyc %llu\n", opm_address, value, cyc);
    }

    if (offset == 1 && opm_address == 0x08) {
        // Value 0x7B, for example, means channel 3 with mask 15, all four operators.
        const int ch = value & 7;
        const int mask = (value >> 3) & 15;
        const uint32_t sig = opm_signature(ch, opm_kc, opm_kf, opm_regs);
        // A zero mask is a key-off. It leaves the route alone, so the fading note keeps the level
        // group it started with.
        if (mask != 0) {
            const bool high = ch >= 6;
            // Channels 0 to 5 are music unless their signature is built in as an effect. Channels
            // 6 and 7 are also effects on certain key codes and, once a list is loaded, whenever
            // their signature is not in it.
            const bool sfx = contains(BUILTIN_SFX_SIGNATURES, sig) || (high && contains(SFX_KEY_CODES, opm_kc[ch])) ||
                             (have_music_signatures && high &&
                              !std::binary_search(music_signatures.begin(), music_signatures.end(), sig));
            opm_route[ch] = sfx ? 1 : 0;
            opm_chime[ch] = (high && contains(CHIME_KEY_CODES, opm_kc[ch])) ? 1 : 0;
            if (opm_chime[ch] && audio_trace) {
                std::fprintf(stderr, "[ymchime] cyc=%llu ch=%d kc=%02X sig=%08X attract=%d race=%d trim=%d\n", cyc, ch,
                             opm_kc[ch], sig, attract, race, chime_trim());
            }
        }
        if (audio_trace) {
            const uint16_t sp = z80core_sp(z80_state);
            uint16_t stack[4];
            for (int k = 0; k < 4; ++k) {
                const uint16_t a = static_cast<uint16_t>(sp + 2 * k);
                stack[k] = static_cast<uint16_t>(z80_read(a) | (z80_read(static_cast<uint16_t>(a + 1)) << 8));
            }
            std::fprintf(stderr,
                         "[ymkey] cyc=%llu pc=%04X sp=%04X stack=%04X,%04X,%04X,%04X ch=%d mask=%X kc=%02X kf=%02X "
                         "sig=%08X route=%s last=%02X delta=%llu\n",
                         cyc, z80core_pc(z80_state), sp, stack[0], stack[1], stack[2], stack[3], ch, mask, opm_kc[ch],
                         opm_kf[ch], sig, opm_route[ch] ? "sfx" : "music", last_latch,
                         static_cast<unsigned long long>(z80_state.cycles - latch_cycles));
        }
    }
    // The chip gets the write last, so a new note already has its route and chime flag when it
    // starts to sound.
    opm.write(offset, value);
}

void Audio::Impl::opm_step() {
    int32_t pairs[8][2];
    opm.generate_per_channel(pairs, 1);
    const int32_t trim = chime_trim();
    BusSample sum;
    for (int c = 0; c < 8; ++c) {
        // A silent or unheard channel adds nothing to the buses and leaves its peak as it is.
        if ((pairs[c][0] | pairs[c][1]) == 0 || !opm_audible(solo_mask, c)) continue;
        const int32_t group = opm_route[c] ? sfx_level : music_level;
        const int32_t t = opm_chime[c] ? trim : 100;
        const auto level = [&](int32_t v) { return percent_of(percent_of(percent_of(v, opm_levels[c]), group), t); };
        const int32_t left = level(pairs[c][0]);
        // Both sides on: the two are the same.
        const int32_t right = pairs[c][1] == pairs[c][0] ? left : level(pairs[c][1]);
        peaks[c] = std::max(peaks[c], static_cast<float>(std::max(std::abs(left), std::abs(right))) * (1.0f / 32768.0f));
        add_to_bus(sum, left, right, opm_chorus_sends[c], opm_reverb_sends[c]);
    }
    opm_current = clamp_bus(sum);
}

void Audio::Impl::OpmIntf::set_timer(uint32_t timer, int32_t clocks) {
    if (timer > 1) return;
    const unsigned long long cyc = owner->z80_state.cycles;
    if (owner->audio_trace) std::fprintf(stderr, "[opm] timer%u set %d clocks at z80 cyc %llu\n", timer, clocks, cyc);
    if (clocks < 0) {
        timer_armed[timer] = 0;
    } else {
        timer_armed[timer] = 1;
        timer_due[timer] = cyc + static_cast<uint64_t>(clocks);
    }
    refresh_next_due();
}

void Audio::Impl::OpmIntf::refresh_next_due() {
    next_due = UINT64_MAX;
    for (int t = 0; t < 2; ++t) {
        if (timer_armed[t]) next_due = std::min(next_due, timer_due[t]);
    }
}

void Audio::Impl::OpmIntf::update_irq(bool asserted) {
    if (owner->audio_trace) {
        std::fprintf(stderr, "[opm] irq %d at z80 cyc %llu\n", asserted ? 1 : 0,
                     static_cast<unsigned long long>(owner->z80_state.cycles));
    }
    if (asserted) z80core_irq(owner->z80_state, 0xFF);
}

}  // namespace vornak

// Noise generator and LFO, clocked once per sample.
#include "opm_internal.h"

namespace opm {

using namespace detail;

void Chip::clock_noise_and_lfo(bool registers_changed) {
    // The noise LFSR runs at twice the sample rate; the output bit is
    // sampled from it at the programmed noise frequency. Bits 0-7 hold
    // the latest outputs, bits 8-24 the 17-bit register.
    const uint32_t freq = bits(regs_[0x0f], 0, 5) ^ 0x1f;
    // The LFO's noise waveform samples the register as it stood before this clock.
    const uint32_t lfsr_before = noise_lfsr_;
    for (int rep = 0; rep < 2; ++rep) {
        noise_lfsr_ <<= 1;
        noise_lfsr_ |= bits(noise_lfsr_, 17, 1) ^ bits(noise_lfsr_, 14, 1) ^ 1;
        if (noise_counter_++ >= freq) {
            noise_counter_ = 0;
            noise_state_ = uint8_t(bits(noise_lfsr_, 17, 1));
        }
    }

    // LFRQ is a 4.4 floating-point step with an implied leading 1.
    const uint32_t rate = regs_[0x18];
    const uint32_t previous = lfo_counter_;
    lfo_counter_ += (0x10 | bits(rate, 0, 4)) << bits(rate, 4, 4);
    // Test register bit 1 holds the LFO in reset.
    const bool lfo_reset = (regs_[0x01] & 0x02) != 0;
    if (lfo_reset)
        lfo_counter_ = 0;
    const uint32_t lfo = bits(lfo_counter_, 22, 8);
    const bool stepped = bits(lfo_counter_ ^ previous, 22, 8) != 0;
    if (stepped) {
        // Counting into a step takes a new noise sample; a reset takes none and puts back the
        // sample of step 0, the one taken when the LFO last counted into it.
        if (lfo_reset) {
            lfo_noise_ = lfo_noise_step0_;
        } else {
            lfo_noise_ = uint8_t(bits(lfsr_before, 17, 8));
            if (lfo == 0)
                lfo_noise_step0_ = lfo_noise_;
        }
    }

    // AM and PM follow from the step, its noise sample and the waveform and depth registers:
    // between steps and register changes they stay as they are.
    if (!stepped && !registers_changed)
        return;
    uint32_t am;
    int32_t pm;
    switch (regs_[0x1b] & 3) {
    default:
    case 0:  // sawtooth
        am = lfo ^ 0xff;
        pm = int8_t(lfo);
        break;
    case 1:  // square
        am = (lfo & 0x80) ? 0 : 0xff;
        pm = (lfo & 0x80) ? -128 : 127;
        break;
    case 2: {  // triangle; PM leads AM by a quarter period
        am = ((lfo & 0x80) ? lfo << 1 : ~lfo << 1) & 0xff;
        const uint32_t q = lfo & 0x3f;
        const bool falling = (lfo & 0x40) != 0;
        if (!(lfo & 0x80))
            pm = int32_t(falling ? (q ^ 0x3f) << 1 : (q << 1) | 1);
        else
            pm = ~int32_t(falling ? ((q ^ 0x3f) << 1) | 1 : q << 1);
        break;
    }
    case 3:  // noise
        am = lfo_noise_;
        pm = int8_t(lfo_noise_);
        break;
    }
    lfo_am_ = (am * (regs_[0x19] & 0x7f)) >> 7;
    lfo_raw_pm_ = (pm * int32_t(pm_depth_ & 0x7f)) >> 7;
}

}  // namespace opm

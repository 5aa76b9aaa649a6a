// YM2151 (OPM) FM synthesis engine.
//
// The host derives from opm::Interface to receive timer, interrupt and
// port hand-offs; opm::Chip is the chip itself. One engine clock is one
// output sample (64 input clocks).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace opm {

namespace detail {
struct Roms;
}

// Entry points of the engine that the host (or the default Interface
// operations) calls back into.
class EngineCallbacks {
public:
    virtual ~EngineCallbacks() = default;
    // A timer armed through Interface::set_timer has run out (0 = A, 1 = B).
    virtual void engine_timer_expired(uint32_t timer) = 0;
    // Recompute the interrupt line from the status flags.
    virtual void engine_check_interrupts() = 0;
    // Apply a write to the mode register (0x14).
    virtual void engine_mode_write(uint8_t data) = 0;
};

// What the chip needs of its host. The defaults do what a host without
// timing constraints wants; a board overrides set_timer and update_irq.
class Interface {
public:
    virtual ~Interface() = default;
    // Mode register writes may be deferred by the host to keep them in
    // order with timer expiries; the default applies them at once.
    virtual void sync_mode_write(uint8_t data) { engine->engine_mode_write(data); }
    virtual void sync_check_interrupts() { engine->engine_check_interrupts(); }
    // Arm timer 0 (A) or 1 (B) to expire after the given input clocks;
    // a negative duration disarms it.
    virtual void set_timer(uint32_t timer, int32_t duration_in_clocks) {
        (void)timer;
        (void)duration_in_clocks;
    }
    virtual void set_busy_end(uint32_t clocks) { (void)clocks; }
    virtual bool is_busy() { return false; }
    // Called only when the interrupt line changes.
    virtual void update_irq(bool asserted) { (void)asserted; }
    virtual uint8_t external_read(uint32_t address) {
        (void)address;
        return 0;
    }
    // Receives the two control output bits written through register 0x1B.
    virtual void external_write(uint32_t address, uint8_t data) {
        (void)address;
        (void)data;
    }

    // Set by the Chip constructor.
    EngineCallbacks* engine = nullptr;
};

// YM3012 DAC round trip: clamp to 16 bits and drop the mantissa bits the
// DAC's 10-bit floating-point format cannot hold. Inline: it runs on every
// channel's every sample.
inline int32_t dac_round(int32_t value) {
    value = std::clamp(value, -32768, 32767);
    // The DAC keeps a 10-bit mantissa: drop what lies below it. Up to 9 significant bits lose
    // nothing; counting them from the low nine bits set needs no branch on the sample.
    const uint32_t magnitude = uint32_t(value < 0 ? ~value : value);
    const int lost = std::bit_width(magnitude | 0x1ffu) - 9;
    return (value >> lost) * (1 << lost);
}

struct OperatorState {
    // Envelope, LFO AM and TL together as the 5.8 attenuation added to the sine: kept current by
    // envelope steps, AM changes and register changes, as it changes far less often than per sample.
    uint16_t attenuation = 0x3ff << 2;
    uint16_t env_attenuation = 0x3ff;  // 4.6 log attenuation, 0 = loudest
    uint8_t env_state = 0;         // EnvState
    uint8_t key_state = 0;         // key state last acted on
    uint8_t keyon_live = 0;        // bit 0 register key-on, bit 1 CSM key-on

    // Values derived from the registers, refreshed whenever a register changes.
    uint32_t block_freq = 0;       // key code and 6-bit fraction
    int32_t detune = 0;            // DT1 adjustment of the phase step
    uint32_t multiple = 0;         // MUL as a x.1 value
    uint32_t total_level = 0;      // TL in attenuation units
    uint32_t am_mask = 0;          // all ones when LFO AM applies to the operator
    uint32_t eg_sustain = 0;       // D1L in attenuation units
    uint8_t eg_rate[5] = {};       // effective rate per EnvState
    // Envelope counter bits that must be clear for the envelope to step at its current rate;
    // 0 (look every time) after a step or a register change.
    uint16_t eg_wait_mask = 0;
};

struct ChannelState {
    int16_t feedback[2] = {};      // last two outputs of operator 1
    int16_t feedback_in = 0;       // operator 1 output of the current sample
};

class Chip final : public EngineCallbacks {
public:
    static constexpr uint32_t CHANNELS = 8;
    static constexpr uint32_t OPERATORS = 32;
    static constexpr uint32_t ALL_CHANNELS = 0xff;

    explicit Chip(Interface& intf);

    void reset();

    // Offset 0 reads 0xFF, offset 1 the status byte.
    uint8_t read(uint32_t offset);
    uint8_t read_status();

    // Offset 0 selects a register, offset 1 writes the selected one.
    void write(uint32_t offset, uint8_t data);
    void write_address(uint8_t data);
    void write_data(uint8_t data);

    // Input clocks per operator slot; one sample takes 32 slots.
    static constexpr uint32_t clock_prescale() { return 2; }
    static constexpr uint32_t sample_rate(uint32_t input_clock) {
        return input_clock / (clock_prescale() * OPERATORS);
    }

    // Advance the engine by one sample for the channels in chanmask
    // (LFO, noise and envelope counter always advance).
    void clock(uint32_t chanmask);

    // Add the current output of the channels in chanmask to pair (left,
    // right), each channel shifted right by rshift and clipped to
    // -clipmax-1..clipmax while its operators are summed.
    void output(int32_t (&pair)[2], uint32_t rshift, int32_t clipmax, uint32_t chanmask);

    // For each of count samples: one clock of all channels, then the eight
    // channels' outputs, each through the DAC rounding, stored as eight
    // consecutive (left, right) pairs.
    void generate_per_channel(int32_t (*pairs)[2], uint32_t count);

    void engine_timer_expired(uint32_t timer) override;
    void engine_check_interrupts() override;
    void engine_mode_write(uint8_t data) override;

    Interface& intf() { return intf_; }
    uint8_t reg(uint32_t index) const { return regs_[index & 0xff]; }

private:
    void write_register(uint8_t index, uint8_t data);
    void set_reset_status(uint8_t set, uint8_t reset);
    void update_timer(uint32_t timer, bool enable);
    void prepare();
    void refresh_operator(uint32_t ch, uint32_t slot);
    uint32_t lfo_am_offset(uint32_t ch) const;
    void refresh_attenuation(uint32_t slot);
    void refresh_pm_steps();
    void clock_noise_and_lfo(bool registers_changed);
    void clock_operators(uint32_t chanmask);
    void shift_feedback(uint32_t ch);
    int32_t channel_value(uint32_t ch, uint32_t rshift, int32_t clipmax);
    void channel_output(uint32_t ch, int32_t (&pair)[2], uint32_t rshift, int32_t clipmax);
    template <uint32_t Algorithm>
    int32_t channel_sample(uint32_t ch, uint32_t rshift, int32_t clipmax);

    Interface& intf_;
    const detail::Roms& roms_;
    uint8_t address_ = 0;
    uint8_t regs_[256] = {};
    uint8_t pm_depth_ = 0;         // register 0x19 with bit 7 set

    uint8_t status_ = 0;
    bool irq_state_ = false;
    bool timer_running_[2] = {};

    uint32_t env_counter_ = 0;     // envelope counter with a 2-bit divide-by-3 prescaler
    uint16_t eg_wait_mask_ = 0;    // the smallest of the operators' wait masks, kept by each envelope pass
    uint32_t lfo_counter_ = 0;
    uint32_t lfo_am_ = 0;          // AM value of the LFO's current step, depth applied
    uint8_t lfo_noise_ = 0;        // noise sample the LFO's noise waveform outputs
    uint8_t lfo_noise_step0_ = 0;  // noise sample taken when the LFO last counted into step 0
    uint32_t noise_lfsr_ = 1;
    uint32_t noise_counter_ = 0;
    uint8_t noise_state_ = 0;
    int32_t lfo_raw_pm_ = 0;       // PM value of the LFO's current step, depth applied

    bool modified_ = true;
    uint32_t prepare_count_ = 0;
    uint32_t active_channels_ = ALL_CHANNELS;

    // Operators are indexed by register slot: channel + 8 x (M1, M2, C1, C2).
    OperatorState op_[OPERATORS];
    // The operators' phases and their steps stand apart from the rest of their state, so that
    // the per-sample phase pass runs over two plain arrays at once.
    uint32_t phase_[OPERATORS] = {};       // 10.10 fixed point; the top 10 bits index the sine
    // Phase advance per sample, LFO PM included: kept current by register changes and PM changes.
    uint32_t phase_step_[OPERATORS] = {};
    ChannelState channel_[CHANNELS];
};

}  // namespace opm

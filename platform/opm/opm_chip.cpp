// Register interface of the chip: address and data ports, status,
// timers and interrupt line, key-on register.
#include "opm_internal.h"

namespace opm {

using namespace detail;

namespace {

constexpr uint8_t STATUS_TIMER_A = 0x01;
constexpr uint8_t STATUS_TIMER_B = 0x02;
constexpr uint8_t STATUS_BUSY = 0x80;

constexpr uint8_t REG_KEY_ON = 0x08;
constexpr uint8_t REG_MODE = 0x14;
constexpr uint8_t REG_DEPTH = 0x19;
constexpr uint8_t REG_CONTROL = 0x1b;

}  // namespace

// The chip keeps a reference to the host interface, which must therefore outlive it, and hooks
// itself up for the host's callbacks.
Chip::Chip(Interface& intf) : intf_(intf), roms_(roms()) {
    intf_.engine = this;
}

void Chip::reset() {
    set_reset_status(0, 0xff);
    for (auto& r : regs_)
        r = 0;
    pm_depth_ = 0;
    // Both outputs are enabled at power-on.
    for (uint32_t ch = 0; ch < CHANNELS; ++ch)
        regs_[0x20 + ch] = 0xc0;
    env_counter_ = 0;
    lfo_counter_ = 0;
    lfo_am_ = 0;
    lfo_noise_ = 0;
    lfo_noise_step0_ = 0;
    noise_lfsr_ = 1;
    noise_counter_ = 0;
    noise_state_ = 0;
    lfo_raw_pm_ = 0;
    // The mode register write also disarms both timers.
    write_register(REG_MODE, 0);
    for (uint32_t slot = 0; slot < OPERATORS; ++slot) {
        op_[slot] = OperatorState{};
        phase_[slot] = 0;
        phase_step_[slot] = 0;
    }
    for (auto& ch : channel_)
        ch = ChannelState{};
    modified_ = true;
    prepare_count_ = 0;
    eg_wait_mask_ = 0;
    active_channels_ = ALL_CHANNELS;
}

uint8_t Chip::read(uint32_t offset) {
    return (offset & 1) ? read_status() : 0xff;
}

uint8_t Chip::read_status() {
    // The busy bit is never held in status_; the host, which knows the time, is asked at each
    // read.
    uint8_t result = status_ & ~STATUS_BUSY;
    if (intf_.is_busy())
        result |= STATUS_BUSY;
    return result;
}

void Chip::write(uint32_t offset, uint8_t data) {
    if (offset & 1)
        write_data(data);
    else
        write_address(data);
}

void Chip::write_address(uint8_t data) {
    address_ = data;
}

void Chip::write_data(uint8_t data) {
    write_register(address_, data);
    // 32 slots of 2 clocks: the chip reports busy for 64 input clocks, one sample.
    intf_.set_busy_end(32 * clock_prescale());
}

void Chip::write_register(uint8_t index, uint8_t data) {
    // Mode writes touch timers and interrupts: the host may sequence them.
    if (index == REG_MODE) {
        intf_.sync_mode_write(data);
        return;
    }
    modified_ = true;
    // AM and PM depth share one register, told apart by bit 7.
    if (index == REG_DEPTH && (data & 0x80))
        pm_depth_ = data;
    else
        regs_[index] = data;

    if (index == REG_KEY_ON) {
        const uint32_t ch = data & 7;
        for (uint32_t k = 0; k < 4; ++k) {
            OperatorState& op = op_[ch + CHAIN_SLOTS[k]];
            op.keyon_live = uint8_t((op.keyon_live & ~1u) | bits(data, 3 + int(k), 1));
        }
    } else if (index == REG_CONTROL) {
        intf_.external_write(0, data >> 6);
    }
}

void Chip::set_reset_status(uint8_t set, uint8_t reset) {
    // Reset is applied after set, so a bit present in both ends up clear.
    status_ = uint8_t((status_ | set) & ~(reset | STATUS_BUSY));
    intf_.sync_check_interrupts();
}

void Chip::engine_check_interrupts() {
    const bool old_state = irq_state_;
    // The line is shared by both timers: clearing flag A while B is still set keeps it asserted.
    irq_state_ = (status_ & (STATUS_TIMER_A | STATUS_TIMER_B)) != 0;
    if (old_state != irq_state_)
        intf_.update_irq(irq_state_);
}

void Chip::engine_mode_write(uint8_t data) {
    modified_ = true;
    regs_[REG_MODE] = data;
    uint8_t reset_mask = 0;
    if (data & 0x20)
        reset_mask |= STATUS_TIMER_B;
    if (data & 0x10)
        reset_mask |= STATUS_TIMER_A;
    // Bits 4 and 5 acknowledge the timer flags; bits 0 and 1 below run the timers. Data 0x15
    // clears flag A, starts timer A if it is idle and stops timer B.
    set_reset_status(0, reset_mask);
    update_timer(1, (data & 0x02) != 0);
    update_timer(0, (data & 0x01) != 0);
}

void Chip::update_timer(uint32_t timer, bool enable) {
    // A timer already running is left alone, so rewriting the mode register doesn't restart it,
    // and a changed period counts only from the next arming.
    if (enable && !timer_running_[timer]) {
        const uint32_t na = (uint32_t(regs_[0x10]) << 2) | (regs_[0x11] & 3);
        // Timer A counts samples, timer B units of 16 samples. With na = 1023 the period is 1, or
        // 64 input clocks; with register 0x12 at 255 it is 16, or 1024 clocks.
        const uint32_t period = timer == 0 ? 1024 - na : 16 * (256 - uint32_t(regs_[0x12]));
        intf_.set_timer(timer, int32_t(period * OPERATORS * clock_prescale()));
        timer_running_[timer] = true;
    } else if (!enable) {
        intf_.set_timer(timer, -1);
        timer_running_[timer] = false;
    }
}

void Chip::engine_timer_expired(uint32_t timer) {
    if (timer > 1)
        return;
    const uint8_t mode = regs_[REG_MODE];
    // The status flag needs its enable bit in the mode register; without it the timer still
    // reloads, and timer A can still drive CSM.
    if (timer == 0 && (mode & 0x04))
        set_reset_status(STATUS_TIMER_A, 0);
    else if (timer == 1 && (mode & 0x08))
        set_reset_status(STATUS_TIMER_B, 0);
    // CSM: timer A keys every operator of every channel on.
    if (timer == 0 && (mode & 0x80)) {
        for (auto& op : op_)
            op.keyon_live |= 2;
        modified_ = true;
    }
    // Marked idle first, as update_timer would otherwise see a running timer and not rearm it. The
    // reload reads the period registers afresh.
    timer_running_[timer] = false;
    update_timer(timer, true);
}

}  // namespace opm

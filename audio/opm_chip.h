// The FM engine as the sound board sees it.
#pragma once

#include <cstdint>

namespace vornak {

// Stand-in until the FM engine lands: silent, no timers.
class OpmInterfaceBase {
public:
    virtual ~OpmInterfaceBase() = default;
    virtual void set_timer(uint32_t timer, int32_t clocks) = 0;
    virtual void update_irq(bool asserted) = 0;
};

class OpmChip {
public:
    explicit OpmChip(OpmInterfaceBase& intf) : intf_(intf) {}
    void reset() {}
    uint8_t read(uint32_t offset) { return offset == 1 ? 0x00 : 0xFF; }
    void write(uint32_t, uint8_t) {}
    void timer_expired(uint32_t) {}
    uint32_t prescale() const { return 2; }
    void generate_per_channel(int32_t (*pairs)[2], uint32_t count) {
        for (uint32_t i = 0; i < count * 8; ++i) pairs[i][0] = pairs[i][1] = 0;
    }

private:
    OpmInterfaceBase& intf_;
};

}  // namespace vornak

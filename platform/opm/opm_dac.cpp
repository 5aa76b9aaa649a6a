#include "opm.h"

#include <algorithm>
#include <bit>

namespace opm {

int32_t dac_round(int32_t value) {
    // Up to 9 significant bits pass unchanged: most samples of quiet channels.
    if (uint32_t(value) + 512u < 1024u)
        return value;
    value = std::clamp(value, -32768, 32767);
    // The DAC keeps a 10-bit mantissa: drop what lies below it.
    const uint32_t magnitude = uint32_t(value < 0 ? ~value : value);
    const int significant = std::bit_width(magnitude);
    const int lost = std::max(0, significant - 9);
    return (value >> lost) * (1 << lost);
}

}  // namespace opm

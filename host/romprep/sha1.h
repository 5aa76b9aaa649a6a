// SHA-1 (FIPS 180-4) for checking the ROM set's chip files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornak {

// The running state of one digest.
struct Sha1 {
    uint32_t hash[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint64_t total = 0;  // bytes added
    uint8_t block[64] = {};
    uint64_t used = 0;  // bytes in `block`
};

void sha1_update(Sha1& sha, const void* data, size_t size);
// Pads, runs the last blocks and gives the 20 digest bytes; the state is spent.
void sha1_finish(Sha1& sha, uint8_t digest[20]);
// The digest of `size` bytes as 40 lower-case hexadecimal digits.
std::string sha1_hex(const void* data, size_t size);

}  // namespace vornak

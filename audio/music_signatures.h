// FM voice signatures: the FNV-1a hash of a channel's set-up at key-on, and the list of
// signatures that are music, read from samples/ym_music_signatures.cfg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

constexpr const char* MUSIC_SIGNATURES_PATH = "samples/ym_music_signatures.cfg";

constexpr uint32_t BUILTIN_SFX_SIGNATURES[] = {0x3978B19B, 0x43EEEC52, 0x61E7AF0B, 0xA592E1C2,
                                               0xB613E8B2, 0xC14BCA21, 0xDE4D1CFB};

uint32_t fnv1a(const uint8_t* bytes, size_t count);

// Signature of channel `ch` (0..7) from copies of the key codes, key fractions and registers.
uint32_t opm_signature(int ch, const uint8_t kc[8], const uint8_t kf[8], const uint8_t regs[256]);

// Replaces `out` with the file's signatures, sorted; true when at least one was read.
bool load_music_signatures(const std::string& path, std::vector<uint32_t>& out);

}  // namespace vornak

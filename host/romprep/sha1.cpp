// SHA-1 compression, padding and the hexadecimal digest.
#include "host/romprep/sha1.h"

namespace vornak {

namespace {

uint32_t rotate_left(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void compress(Sha1& sha, const uint8_t* block) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) | (uint32_t(block[4 * t + 2]) << 8) |
               uint32_t(block[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = sha.hash[0], b = sha.hash[1], c = sha.hash[2], d = sha.hash[3], e = sha.hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = rotate_left(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = temp;
    }
    sha.hash[0] += a;
    sha.hash[1] += b;
    sha.hash[2] += c;
    sha.hash[3] += d;
    sha.hash[4] += e;
}

}  // namespace

void sha1_update(Sha1& sha, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    sha.total += size;
    while (size > 0) {
        const size_t room = 64 - static_cast<size_t>(sha.used);
        const size_t take = size < room ? size : room;
        for (size_t i = 0; i < take; ++i) sha.block[sha.used + i] = bytes[i];
        sha.used += take;
        bytes += take;
        size -= take;
        if (sha.used == 64) {
            compress(sha, sha.block);
            sha.used = 0;
        }
    }
}

void sha1_finish(Sha1& sha, uint8_t digest[20]) {
    const uint64_t bits = sha.total * 8;
    sha.block[sha.used++] = 0x80;
    if (sha.used > 56) {
        while (sha.used < 64) sha.block[sha.used++] = 0;
        compress(sha, sha.block);
        sha.used = 0;
    }
    while (sha.used < 56) sha.block[sha.used++] = 0;
    for (int i = 0; i < 8; ++i) sha.block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    compress(sha, sha.block);
    sha.used = 0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(sha.hash[i] >> (24 - 8 * j));
    }
}

std::string sha1_hex(const void* data, size_t size) {
    Sha1 sha;
    sha1_update(sha, data, size);
    uint8_t digest[20];
    sha1_finish(sha, digest);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(40);
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace vornak

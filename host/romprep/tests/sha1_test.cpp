// SHA-1 against the standard test vectors, whole and fed in pieces.
#include <gtest/gtest.h>

#include <string>

#include "host/romprep/sha1.h"

namespace vornak {
namespace {

struct Vector {
    std::string message;
    const char* digest;
};

std::vector<Vector> vectors() {
    return {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},  // the length fits the block
        {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},  // it needs a second block
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
        {std::string(119, 'x'), "4300320394f7ee239bcdce7d3b8bcee173a0cd5c"},
    };
}

std::string hex(const uint8_t digest[20]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

TEST(Sha1, StandardVectors) {
    for (const Vector& v : vectors()) {
        EXPECT_EQ(sha1_hex(v.message.data(), v.message.size()), v.digest) << v.message.size() << " bytes";
    }
}

TEST(Sha1, PiecesGiveTheSameDigest) {
    const size_t pieces[] = {1, 3, 63, 64, 65, 1000};
    for (const Vector& v : vectors()) {
        const std::string whole = sha1_hex(v.message.data(), v.message.size());
        for (size_t piece : pieces) {
            Sha1 sha;
            for (size_t at = 0; at < v.message.size(); at += piece) {
                const size_t n = std::min(piece, v.message.size() - at);
                sha1_update(sha, v.message.data() + at, n);
            }
            uint8_t digest[20];
            sha1_finish(sha, digest);
            EXPECT_EQ(hex(digest), whole) << v.message.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace vornak

/*
 * Answers a server's challenge by taking the MD5 of a 64-byte block: eight seed bytes, then up to
 * 56 challenge bytes filled up with zeros, with a fixed table XORed over them. A constant tail
 * completes the response, and every fourth digest digit forms the checksum.
 */
#include "media/download/realchallenge.h"

#include <glib.h>

#include <cstring>

#include "media/download/realidentity.h"

std::string RealMd5HexDigest(const void* data, std::size_t length) {
    gchar* hex =
        g_compute_checksum_for_data(G_CHECKSUM_MD5, static_cast<const guchar*>(data), length);
    std::string out(hex);
    g_free(hex);
    return out;
}

void RealChallengeResponse(const std::string& challenge, std::string& response,
                           std::string& checksum) {
    unsigned char block[128] = {};
    const std::uint32_t seeds[2] = {REAL_CHALLENGE_SEED1, REAL_CHALLENGE_SEED2};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            block[4 * w + i] = static_cast<unsigned char>(seeds[w] >> (24 - 8 * i));
    // A 40-character challenge carries an 8-character tail of its own that
    // is not hashed; the text ends at the first zero byte.
    std::string text = challenge.substr(0, challenge.find('\0'));
    if (text.size() == 40)
        text.resize(32);
    else if (text.size() > 56)
        text.resize(56);
    std::memcpy(block + 8, text.data(), text.size());
    // The table covers 37 bytes whatever the text's length, so a shorter challenge has its zero
    // filling mixed too.
    for (std::size_t i = 0; i < sizeof(REAL_CHALLENGE_XOR); ++i)
        block[8 + i] ^= REAL_CHALLENGE_XOR[i];
    response = RealMd5HexDigest(block, 64) + REAL_CHALLENGE_TAIL;
    checksum.clear();
    for (std::size_t i = 0; i < 32; i += 4) checksum.push_back(response[i]);
}

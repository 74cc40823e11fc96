#include "media/download/realchallenge.h"

#include <algorithm>
#include <cstring>

#include "media/download/realidentity.h"

namespace {

constexpr std::uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::uint32_t Rotate(std::uint32_t x, std::uint32_t n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

CMd5::CMd5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_buffer{} {}

void CMd5::Block(const unsigned char* p) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<std::uint32_t>(p[4 * i]) |
               (static_cast<std::uint32_t>(p[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(p[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(p[4 * i + 3]) << 24);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotate(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* data, std::size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_length += length;
    while (length > 0) {
        std::size_t n = std::min(length, sizeof(m_buffer) - m_fill);
        std::memcpy(m_buffer + m_fill, p, n);
        m_fill += n;
        p += n;
        length -= n;
        if (m_fill == sizeof(m_buffer)) {
            Block(m_buffer);
            m_fill = 0;
        }
    }
}

std::string CMd5::Final() {
    std::uint64_t bits = m_length * 8;
    unsigned char pad[72] = {0x80};
    std::size_t padLength = (m_fill < 56 ? 56 : 120) - m_fill;
    Update(pad, padLength);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(tail, 8);
    std::string out(16, '\0');
    for (int i = 0; i < 16; ++i) out[i] = static_cast<char>(m_state[i / 4] >> (8 * (i % 4)));
    return out;
}

std::string RealMd5HexDigest(const void* data, std::size_t length) {
    CMd5 md5;
    md5.Update(data, length);
    std::string digest = md5.Final();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : digest) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    return hex;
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
    for (std::size_t i = 0; i < sizeof(REAL_CHALLENGE_XOR); ++i)
        block[8 + i] ^= REAL_CHALLENGE_XOR[i];
    response = RealMd5HexDigest(block, 64) + REAL_CHALLENGE_TAIL;
    checksum.clear();
    for (std::size_t i = 0; i < 32; i += 4) checksum.push_back(response[i]);
}

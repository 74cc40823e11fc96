// MD5 (RFC 1321) and the answer a RealMedia client gives to the challenge
// of the server's OPTIONS answer (RealChallenge1): a digest over the fixed
// seed words and the mixed challenge, and its eight-character checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Incremental MD5.
class CMd5 {
public:
    CMd5();
    void Update(const void* data, std::size_t length);
    // The 16 digest bytes; the object is spent afterwards.
    std::string Final();

private:
    void Block(const unsigned char* p);
    std::uint32_t m_state[4];
    std::uint64_t m_length = 0;
    unsigned char m_buffer[64];
    std::size_t m_fill = 0;
};

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string RealMd5HexDigest(const void* data, std::size_t length);

// The 40-character response ("RealChallenge2") and its 8-character checksum
// ("sd=") for a challenge; an empty challenge is answered too.
void RealChallengeResponse(const std::string& challenge, std::string& response,
                           std::string& checksum);

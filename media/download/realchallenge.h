// The answer a RealMedia client gives to the challenge of the server's
// OPTIONS answer (RealChallenge1): an MD5 digest (GLib's) over the fixed seed
// words and the mixed challenge, and its eight-character checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string RealMd5HexDigest(const void* data, std::size_t length);

// The 40-character response ("RealChallenge2") and its 8-character checksum
// ("sd=") for a challenge; an empty challenge is answered too.
void RealChallengeResponse(const std::string& challenge, std::string& response,
                           std::string& checksum);

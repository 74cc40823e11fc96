// The fixed values by which the RealMedia download introduces itself to a
// server: the identity lines of the first RTSP request and the constants of
// the answer to the server's challenge. They are protocol identity, not
// secrets; every one of them is kept here and nowhere else.
#pragma once

#include <cstdint>

// The whole User-Agent header line of every session.
inline constexpr const char* RTSP_USER_AGENT =
    "User-Agent: Quorvel Media Downloader 8.0 (Linux; RTSP/1.0 over TCP; zh-CN)";
inline constexpr const char* RTSP_CLIENT_CHALLENGE = "4c81f07a93be5d2618ca04f9b73e6d25";
inline constexpr const char* RTSP_PLAYER_START_TIME = "[16/12/2026:08:00:00 00:00]";
inline constexpr const char* RTSP_COMPANY_ID = "Rb7TwQx2Lm9ZpC4nVs8Hdg==";
inline constexpr const char* RTSP_CLIENT_ID = "Linux_6.1_8.0.0.1_quorvel_QV000001_zh_x64";

// The answer to a server's challenge: two seed words at the head of the
// hashed block, the table the challenge is mixed with, and the text that
// follows the digest.
inline constexpr std::uint32_t REAL_CHALLENGE_SEED1 = 0x51A7C0DEu;
inline constexpr std::uint32_t REAL_CHALLENGE_SEED2 = 0x3E9B2F64u;
inline constexpr unsigned char REAL_CHALLENGE_XOR[37] = {
    0x17, 0x5C, 0xA3, 0x08, 0xE1, 0x4B, 0x9D, 0x26, 0x70, 0xC5, 0x3A, 0xF2, 0x81,
    0x1E, 0x64, 0xB9, 0x0D, 0x57, 0xEA, 0x33, 0x9F, 0x48, 0xD6, 0x02, 0x7B, 0xC0,
    0x25, 0x6E, 0xB4, 0x19, 0x8A, 0xF7, 0x4C, 0x31, 0xDE, 0x63, 0xA8};
inline constexpr const char* REAL_CHALLENGE_TAIL = "01d0a8e3";

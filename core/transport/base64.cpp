#include "core/transport/base64.h"

#include <cstring>

#include "platform/codepage.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kSkip = 254;
constexpr BYTE kInvalid = 255;
constexpr size_t kLineLength = 72;

}  // namespace

CBase64::CBase64() {
    std::memset(m_decodeTable, 0, sizeof m_decodeTable);
}

void CBase64::BuildDecodeTable() {
    std::memset(m_decodeTable, kInvalid, sizeof m_decodeTable);
    for (int i = 0; i < 64; ++i)
        m_decodeTable[static_cast<BYTE>(kAlphabet[i])] = static_cast<BYTE>(i);
    m_decodeTable[static_cast<BYTE>('\t')] = kSkip;
    m_decodeTable[static_cast<BYTE>('\n')] = kSkip;
    m_decodeTable[static_cast<BYTE>('\r')] = kSkip;
    m_decodeTable[static_cast<BYTE>(' ')] = kSkip;
}

BOOL CBase64::DecodeBytes(const BYTE* data, size_t size, std::vector<BYTE>& out) {
    if (m_decodeTable[0] == 0) BuildDecodeTable();
    out.clear();
    out.reserve(size / 4 * 3 + 3);
    size_t pos = 0;
    // The next significant character; the end of the input reads as "=".
    auto next = [&]() -> int {
        while (pos < size) {
            const BYTE c = data[pos++];
            if (c == '=') return '=';
            const BYTE v = m_decodeTable[c];
            if (v == kSkip) continue;
            if (v == kInvalid) return -1;
            return 0x100 | v;
        }
        return '=';
    };
    for (;;) {
        int g[4];
        int n = 0;
        for (; n < 4; ++n) {
            g[n] = next();
            if (g[n] < 0) {
                out.clear();
                return FALSE;
            }
            if (g[n] == '=') break;
        }
        const int v0 = n > 0 ? g[0] & 63 : 0, v1 = n > 1 ? g[1] & 63 : 0;
        const int v2 = n > 2 ? g[2] & 63 : 0, v3 = n > 3 ? g[3] & 63 : 0;
        if (n >= 2) out.push_back(static_cast<BYTE>((v0 << 2) | (v1 >> 4)));
        if (n >= 3) out.push_back(static_cast<BYTE>(((v1 & 15) << 4) | (v2 >> 2)));
        if (n == 4) out.push_back(static_cast<BYTE>(((v2 & 3) << 6) | v3));
        if (n < 4) return TRUE;
    }
}

BOOL CBase64::Decode(std::string_view text, std::vector<BYTE>& out) {
    return DecodeBytes(reinterpret_cast<const BYTE*>(text.data()), text.size(), out);
}

BOOL CBase64::DecodeBuffer(const std::vector<BYTE>& in, std::vector<BYTE>& out) {
    return DecodeBytes(in.data(), in.size(), out);
}

void CBase64::EncodeBytes(const BYTE* data, size_t size, bool lineBreaks, std::string& out) {
    out.clear();
    out.reserve((size + 2) / 3 * 4 + (size / 54 + 1) * 2);
    size_t written = 0;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const BYTE b0 = data[i], b1 = data[i + 1], b2 = data[i + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out += kAlphabet[b2 & 63];
        written += 4;
        if (lineBreaks && written % kLineLength == 0) out += "\r\n";
    }
    if (size - i == 1) {
        const BYTE b0 = data[i];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3) << 4];
        out += "==";
    } else if (size - i == 2) {
        const BYTE b0 = data[i], b1 = data[i + 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[(b1 & 15) << 2];
        out += '=';
    }
}

BOOL CBase64::Encode(const std::vector<BYTE>& in, std::string& out) {
    EncodeBytes(in.data(), in.size(), true, out);
    return TRUE;
}

BOOL CBase64::Encode(std::string_view bytes, std::string& out) {
    EncodeBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), true, out);
    return TRUE;
}

BOOL CBase64::EncodeToBytes(const std::vector<BYTE>& in, std::vector<BYTE>& out) {
    std::string text;
    EncodeBytes(in.data(), in.size(), false, text);
    out.assign(text.begin(), text.end());
    return TRUE;
}

std::string Base64EncodeGbkText(std::string_view utf8) {
    std::string out;
    CBase64().Encode(Utf8ToGbk(utf8), out);
    return out;
}

BOOL Base64DecodeGbkText(std::string_view base64, std::string& utf8) {
    std::vector<BYTE> bytes;
    if (!CBase64().Decode(base64, bytes)) return FALSE;
    utf8 = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return TRUE;
}

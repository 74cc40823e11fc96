// Base64 with the standard alphabet and "=" padding, as the account server's
// documents carry binary and non-ASCII values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

class CBase64 {
public:
    CBase64();
    virtual ~CBase64() = default;

    // Fills the decode table: 0-63 for alphabet characters, 254 for the
    // skipped blanks (TAB, LF, CR, space), 255 for everything else.
    virtual void BuildDecodeTable();
    // Decodes until the first "=" (the end of the text counts as one). Blanks
    // are skipped anywhere. An invalid character gives FALSE and an empty
    // output.
    virtual BOOL Decode(std::string_view text, std::vector<BYTE>& out);
    virtual BOOL DecodeBuffer(const std::vector<BYTE>& in, std::vector<BYTE>& out);
    // Base64 text with CR LF after every 72 characters that end a complete
    // group. Always TRUE.
    virtual BOOL Encode(const std::vector<BYTE>& in, std::string& out);
    BOOL Encode(std::string_view bytes, std::string& out);
    // The same without line breaks. Always TRUE.
    virtual BOOL EncodeToBytes(const std::vector<BYTE>& in, std::vector<BYTE>& out);

private:
    BOOL DecodeBytes(const BYTE* data, size_t size, std::vector<BYTE>& out);
    void EncodeBytes(const BYTE* data, size_t size, bool lineBreaks, std::string& out);

    // Entry 0 is 0 until the table is built (a built table has 255 there).
    BYTE m_decodeTable[256];
};

// Base64 of the code page 936 bytes of a UTF-8 text, the form free texts take
// in the account server's documents.
std::string Base64EncodeGbkText(std::string_view utf8);
// Decodes Base64 of code page 936 bytes into UTF-8; FALSE (and out unchanged)
// when the Base64 text is damaged.
BOOL Base64DecodeGbkText(std::string_view base64, std::string& utf8);

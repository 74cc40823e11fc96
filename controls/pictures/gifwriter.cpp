/*
 * Builds a GIF in memory: header and global table, an optional loop block, then for each frame its
 * control block, descriptor, optional local table and LZW data. WriteGif picks the code size from
 * the table in force and cuts the stream from EncodeGifLzw into sub-blocks. The encoder sends its
 * codes of growing width through a bit packer.
 */
#include "controls/pictures/gifwriter.h"

#include <unordered_map>

namespace {

// Packs codes lowest bit first. Codes 4, 1 and 5 at 3 bits each make 4 + 8 + 320 = 332, written as
// 4C and then 01 by Finish. Fewer than 8 bits stay held between calls, so a 12-bit code always
// fits the accumulator.
class CBitSink {
public:
    void Put(int code, int bits) {
        m_acc |= static_cast<unsigned long>(code) << m_held;
        m_held += bits;
        while (m_held >= 8) {
            m_out.push_back(static_cast<char>(m_acc & 0xFF));
            m_acc >>= 8;
            m_held -= 8;
        }
    }
    std::string Finish() {
        if (m_held > 0) m_out.push_back(static_cast<char>(m_acc & 0xFF));
        m_acc = 0;
        m_held = 0;
        return std::move(m_out);
    }

private:
    std::string m_out;
    unsigned long m_acc = 0;
    int m_held = 0;
};

// Low byte first; bits above the 16th are dropped, so 300 gives 2C 01.
void PutWord(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Entries of a palette as the table size field wants them: 2^(field + 1).
int TableField(size_t entries) {
    // Takes the smallest field that holds the entries, at most 7 for 256 colours: 5 entries give
    // field 2, a table of 8.
    int field = 0;
    while ((2u << field) < entries && field < 7) ++field;
    return field;
}

void PutTable(std::string& s, const std::vector<BYTE>& palette, int field) {
    const size_t bytes = 3u * (2u << field);
    for (size_t i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(i < palette.size() ? palette[i] : 0));
}

int MinCodeSize(size_t entries) {
    // GIF allows no code size below 2, so a two-colour table also uses 2; 16 entries give 4.
    int bits = 2;
    while ((1u << bits) < entries && bits < 8) ++bits;
    return bits;
}

}  // namespace

// Greedy LZW: the longest known run is the prefix, and a miss writes it and stores run plus pixel
// as a new code. Indices 1, 1, 1, 1 at code size 2 give clear (4), 1, 6, 1, end (5), where 6
// stands for the pair 1, 1.
std::string EncodeGifLzw(const std::vector<BYTE>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    CBitSink sink;
    std::unordered_map<int, int> table;
    int size = minCodeSize + 1;
    int next = clear + 2;
    auto emit = [&](int code) {
        sink.Put(code, size);
        // Widened before the pending entry is added, because a decoder's table runs one entry
        // behind. At code size 2 the third data code still has 3 bits and the next one has 4.
        if (next >= (1 << size) && size < 12) ++size;
    };
    auto reset = [&] {
        table.clear();
        size = minCodeSize + 1;
        next = clear + 2;
    };
    emit(clear);
    if (indices.empty()) {
        emit(end);
        return sink.Finish();
    }
    // The mask keeps an index below the clear and end codes, and within the low 8 bits of the key.
    int prefix = indices[0] & (clear - 1);
    for (size_t i = 1; i < indices.size(); ++i) {
        const int k = indices[i] & (clear - 1);
        const int key = (prefix << 8) | k;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4095) {
            table.emplace(key, next++);
        } else {
            // The clear code must go out at the old width, so it precedes the reset. The current
            // pixel becomes the next prefix and is not lost.
            emit(clear);
            reset();
        }
        prefix = k;
    }
    emit(prefix);
    emit(end);
    return sink.Finish();
}

std::string WriteGif(int screenWidth, int screenHeight, const std::vector<BYTE>& globalPalette,
                     const std::vector<CGifWriterFrame>& frames, bool loop) {
    std::string s = "GIF89a";
    PutWord(s, screenWidth);
    PutWord(s, screenHeight);
    const bool global = !globalPalette.empty();
    const int globalField = global ? TableField(globalPalette.size() / 3) : 0;
    s.push_back(static_cast<char>((global ? 0x80 : 0) | 0x70 | globalField));
    s.push_back(0);  // background colour index
    s.push_back(0);  // aspect ratio
    if (global) PutTable(s, globalPalette, globalField);
    if (loop) {
        // The length is given because the block contains zero bytes, at which a plain C string
        // would end.
        s += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    for (const CGifWriterFrame& f : frames) {
        // One bad frame discards the whole file. The check also keeps the row copies below within
        // the indices.
        if (f.width <= 0 || f.height <= 0 ||
            f.indices.size() != static_cast<size_t>(f.width) * f.height)
            return std::string();
        s.push_back('\x21');
        s.push_back('\xF9');
        s.push_back(4);
        // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
        // transparent index gives 9.
        s.push_back(static_cast<char>(((f.disposal & 7) << 2) | (f.transparentIndex >= 0 ? 1 : 0)));
        PutWord(s, f.delay);
        s.push_back(static_cast<char>(f.transparentIndex >= 0 ? f.transparentIndex : 0));
        s.push_back(0);

        s.push_back(',');
        PutWord(s, f.left);
        PutWord(s, f.top);
        PutWord(s, f.width);
        PutWord(s, f.height);
        const bool local = !f.localPalette.empty();
        const int localField = local ? TableField(f.localPalette.size() / 3) : 0;
        s.push_back(static_cast<char>((local ? 0x80 : 0) | (f.interlaced ? 0x40 : 0) | localField));
        if (local) PutTable(s, f.localPalette, localField);

        std::vector<BYTE> rows;
        // Callers give rows in display order. For height 10 they are stored as 0, 8, 4, 2, 6, 1,
        // 3, 5, 7, 9.
        if (f.interlaced) {
            static const int kStart[4] = {0, 4, 2, 1};
            static const int kStep[4] = {8, 8, 4, 2};
            rows.reserve(f.indices.size());
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < f.height; y += kStep[pass])
                    rows.insert(rows.end(), f.indices.begin() + static_cast<size_t>(y) * f.width,
                                f.indices.begin() + static_cast<size_t>(y + 1) * f.width);
        }
        // Without either table 256 entries are assumed, so no index is masked.
        const size_t entries = local ? (2u << localField) : global ? (2u << globalField) : 256;
        const int minCode = MinCodeSize(entries);
        const std::string codes = EncodeGifLzw(f.interlaced ? rows : f.indices, minCode);
        s.push_back(static_cast<char>(minCode));
        // A sub-block's length is one byte: 600 bytes are split into 255, 255 and 90, and the zero
        // byte after the loop ends them.
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            s.push_back(static_cast<char>(n));
            s.append(codes, at, n);
        }
        s.push_back(0);
    }
    s.push_back(';');
    return s;
}

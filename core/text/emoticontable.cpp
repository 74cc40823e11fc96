/*
 * Holds the emoticon codes and names and finds the codes in a text. FindEmoticons turns the text
 * into cells, one per character, and goes through the table entry by entry, folding each drawable
 * match into a single cell that remembers its place in the original text. The cells that became
 * pictures are then reported as hits. Positions count characters, not bytes, and DecodeUtf8Chars
 * produces such characters from UTF-8.
 */
#include "core/text/emoticontable.h"

#include <algorithm>

#include "platform/codepage.h"

// Codes must be lower case, as the scanner lowers the text but not the code. Order decides between
// overlapping codes: in "8-|-)" the entry "8-|" comes first, so "|-)" finds its bar taken.
const char* const g_EmoticonCodes[kEmoticonEntries] = {
    ":-)", ":-d", ";-)",  ":-o",  ":-p",         "(h)",  ":-@",   ":-s",   ":-$", ":-(",  ":'(",
    ":-|", "(a)", "8o|",  "8-|",  "+o(",         "<:o)", "*-)",   "8-)",   ":-#", ":-*",  "^o)",
    "|-)", ":-%", ":-t",  ":~)",  "(6)",         "(sn)", "(bah)", "(pig)", "(b)", "(d)",  "(u)",
    "(l)", "(@)", "(&)",  "(st)", "(ra)",        "(n)",  "(y)",   "(g)",   "(^)", "(p)",  "(i)",
    "(c)", "(t)", "(mp)", "(au)", "(ap)",        "(co)", "(mo)",  "(~)",   "(8)", "(pi)", "(so)",
    "(e)", "(z)", "(x)",  "(ip)", "(um)",        "(s)",  "(*)",   "(#)",   "(r)", "({)",  "(})",
    "(k)", "(f)", "(w)",  "...",  "plorick-tavu"};

// Parallel to g_EmoticonCodes: an entry has the same index in both.
const char* const g_EmoticonNames[kEmoticonEntries] = {
    "笑脸",       "咧嘴笑脸", "眨眼笑脸",   "惊讶的笑脸",     "吐舌笑脸",
    "热烈的笑脸", "生气的脸", "困惑的笑脸", "尴尬的笑脸",     "悲伤的脸",
    "哭泣的脸",   "失望的脸", "天使的笑脸", "咬牙切齿",       "书呆子",
    "生病的脸",   "聚会笑脸", "向下看",     "向上看",         "保守秘密",
    "悄悄话",     "讽刺的脸", "困了",       "非典",           "呕吐",
    "晕倒",       "恶魔笑脸", "蜗牛",       "害群之马",       "猪头",
    "啤酒杯",     "高脚杯",   "破碎的心",   "红心",           "猫",
    "狗",         "乌云",     "笑脸",       "太差了",         "太棒了",
    "礼品盒",     "生日蛋糕", "照相机",     "灯泡",           "咖啡",
    "电话听筒",   "移动电话", "汽车",       "飞机",           "计算机",
    "金钱",       "电影胶片", "音符",       "比萨",           "足球",
    "电子邮件",   "女孩",     "男孩",       "有棕榈树的小岛", "打雨伞的小女孩",
    "弯月",       "星星",     "太阳",       "彩虹",           "左侧拥抱",
    "右侧拥抱",   "红唇",     "红玫瑰",     "凋谢的玫瑰",     "自定义",
    "我爱你"};

std::vector<int> EmoticonPictures(int entry) {
    // Must come before the range check, which would reject entry 70.
    if (entry == kLoveEmoticonEntry) return {57, 67, 33, 67, 56};
    if (entry < 0 || entry >= kEmoticonPictures) return {};
    return {entry};
}

namespace {

// start and length refer to the original text, since indexes into the cells shift as matches are
// folded.
struct EmoticonCell {
    char32_t c;
    std::size_t start, length;
    int entry;  // -1 for a character
};

char32_t EmoticonLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

std::vector<CEmoticonHit> FindEmoticons(std::u32string_view text, std::size_t from,
                                        const std::function<bool(int picture)>& hasPicture) {
    std::vector<EmoticonCell> cells;
    cells.reserve(text.size());
    // Cells before from are kept so that indexes line up; the search starts at from and leaves
    // them alone.
    for (std::size_t i = 0; i < text.size(); ++i) cells.push_back({text[i], i, 1, -1});
    for (int entry = 0; entry < kEmoticonEntries; ++entry) {
        const std::vector<int> pictures = EmoticonPictures(entry);
        // An empty hasPicture counts each picture as present; otherwise one missing picture rules
        // out the whole entry.
        const bool drawable =
            !pictures.empty() && std::all_of(pictures.begin(), pictures.end(),
                                             [&](int p) { return !hasPicture || hasPicture(p); });
        const std::string_view code = g_EmoticonCodes[entry];
        std::size_t k = from;
        // Adding on the left avoids an unsigned wrap when the text is shorter than the code.
        while (k + code.size() <= cells.size()) {
            bool match = true;
            for (std::size_t j = 0; j < code.size() && match; ++j) {
                const EmoticonCell& cell = cells[k + j];
                match =
                    cell.entry < 0 && EmoticonLower(cell.c) == static_cast<unsigned char>(code[j]);
            }
            if (!match) {
                ++k;
                continue;
            }
            if (!drawable) {
                // The characters stay as they are, so a later entry may still match among them.
                k += code.size();
                continue;
            }
            // Built before the erase, which removes the last matched cell. In "a:-)b" the match
            // covers cells 1 to 3: start 1, length 3 + 1 - 1 = 3.
            EmoticonCell object{kEmoticonObjectChar, cells[k].start,
                                cells[k + code.size() - 1].start + 1 - cells[k].start, entry};
            cells.erase(cells.begin() + k + 1, cells.begin() + k + code.size());
            cells[k] = object;
            ++k;
        }
    }
    std::vector<CEmoticonHit> hits;
    for (const EmoticonCell& cell : cells)
        if (cell.entry >= 0) hits.push_back({cell.start, cell.length, cell.entry});
    return hits;
}

std::u32string DecodeUtf8Chars(std::string_view utf8) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i++]);
        if (b < 0x80) {
            out.push_back(b);
            continue;
        }
        // Counts the continuation bytes from the lead byte. E4 BD A0 has n = 2, keeps the low four
        // bits of E4 and yields U+4F60.
        const int n = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
        char32_t c = n ? b & (0x3F >> n) : 0;
        bool ok = n > 0 && i + n <= utf8.size();
        for (int k = 0; ok && k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(utf8[i + k]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        // A damaged sequence uses up its lead byte only, so E4 41 gives U+FFFD and then "A".
        if (ok) i += n;
        out.push_back(ok ? c : 0xFFFD);
    }
    return out;
}

// The emoticon table: the text codes that the rich edits show as pictures
// and the names the picker shows, in the order of the emoticon pictures of
// the resource library (entry i is drawn with picture i), and the scanner
// that finds the codes in a text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kEmoticonEntries = 71;
// Entries with a picture of their own; the picker offers these.
constexpr int kEmoticonPictures = 70;
// The picker's entry for inserting a picture file.
constexpr int kCustomEmoticonEntry = 69;
// The entry drawn as five pictures in a row.
constexpr int kLoveEmoticonEntry = 70;

extern const char* const g_EmoticonCodes[kEmoticonEntries];
extern const char* const g_EmoticonNames[kEmoticonEntries];

// The pictures that stand for an entry: the entry's own, or the five of
// entry 70.
std::vector<int> EmoticonPictures(int entry);

// One code found: its place in the scanned characters and its entry.
struct CEmoticonHit {
    std::size_t start = 0;
    std::size_t length = 0;
    int entry = 0;
    bool operator==(const CEmoticonHit&) const = default;
};

// A character that matches no code (a picture already in the text).
constexpr char32_t kEmoticonObjectChar = 0xFFFC;

// Finds the codes in text from position from on, as the rich edit replaces
// them: entry by entry in table order, ignoring ASCII case, each hit
// standing for one picture afterwards (so a later code cannot match across
// it). A hit whose pictures hasPicture denies stays text. Hits are in text
// order and never overlap.
std::vector<CEmoticonHit> FindEmoticons(std::u32string_view text, std::size_t from,
                                        const std::function<bool(int picture)>& hasPicture);

// The characters of a UTF-8 text (U+FFFD for a damaged byte).
std::u32string DecodeUtf8Chars(std::string_view utf8);

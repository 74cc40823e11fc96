// The main frame's rules that need no window: the queue pane's text, the
// address box's width, the typed-address history, the grey picture of the
// closing fade and the first-show state of the docking panes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The queue pane: empty at 0 (and below), else the count right-aligned in
// three places, its last three digits when it has more.
std::string FormatQueuePaneText(int count);

// The address box's width in a tool bar: what is left of the frame's width
// right of the box's left edge, less 80 pixels, never below 100.
int AddressBoxWidth(int frameWidth, int boxLeft);

// The registry key of the typed-address history, under the current user.
extern const char* const kTypedUrlsKey;
constexpr int kMaxTypedUrls = 37;
// Writes the first 37 entries as "url1", "url2", ... in list order, empty
// entries skipped without a gap in the numbering. Values of the 37 that no
// entry filled are removed, so an address taken out of the list does not
// come back at the next start; values numbered above 37 are not ours and
// stay. FALSE when the key cannot be opened or a value not written.
BOOL SaveTypedUrls(const std::vector<std::string>& entries);
// The stored history in number order from url1 up to the first missing
// value (at most url37), each trimmed, empty ones left out, case kept.
std::vector<std::string> LoadTypedUrls();

// The grey picture of the fade: a pixel of exactly 0xC0C0C0 keeps its
// colour, any other becomes g = trunc(0.587 G + 0.114 B + 0.299 R) as
// (g, g, g). RGB bytes in, RGB bytes out.
void GrayPixel(const unsigned char in[3], unsigned char out[3]);
// The grey picture of a whole RGB buffer (width * height * 3 bytes).
std::vector<unsigned char> MakeGrayPicture(const unsigned char* rgb, size_t pixels);
// Source-over with a constant alpha (0..255): dst = (src * a + dst * (255 - a)) / 255.
void BlendOver(const unsigned char* src, unsigned char* dst, size_t bytes, int alpha);
// The fade's next counter: +5 a tick, held at 255.
int NextFadeCounter(int counter);

// The docking panes: which are open, and which have had their window made
// (made once, when first shown).
class CPaneStates {
public:
    // The panes shown at start are open; nothing is made yet.
    explicit CPaneStates(std::set<UINT> openAtStart);
    bool IsOpen(UINT pane) const { return m_open.count(pane) != 0; }
    bool IsMade(UINT pane) const { return m_made.count(pane) != 0; }
    // A shown pane; TRUE when this is its first show (its window is made
    // now).
    BOOL OnShow(UINT pane);
    void OnClose(UINT pane) { m_open.erase(pane); }
    // The pane toggle: opens a closed pane, closes an open one; the pane's
    // new open state.
    bool Toggle(UINT pane);

private:
    std::set<UINT> m_open;
    std::set<UINT> m_made;
};

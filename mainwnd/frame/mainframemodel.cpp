/*
 * Free functions compute texts, widths and pixels from their arguments alone, while the
 * typed-address pair shares one registry key. Saving numbers the values without gaps for skipped
 * entries, because loading stops at the first value it cannot read. CPaneStates keeps two sets,
 * open panes and made panes, and closing touches just the first.
 */
#include "mainwnd/frame/mainframemodel.h"

#include <cstdio>

#include "core/text/texthelpers.h"
#include "platform/registry.h"

const char* const kTypedUrlsKey = "Software\\Microsoft\\Internet Explorer\\TypedUrls";

std::string FormatQueuePaneText(int count) {
    if (count <= 0) return std::string();
    char text[32];
    // The three leading blanks make the text at least four characters long, so the cut below
    // cannot start before its beginning: 7 gives "  7" and 1234 gives "234".
    std::snprintf(text, sizeof text, "   %d", count);
    const std::string s = text;
    return s.substr(s.size() - 3);
}

int AddressBoxWidth(int frameWidth, int boxLeft) {
    const int width = frameWidth - boxLeft - 80;
    return width < 100 ? 100 : width;
}

BOOL SaveTypedUrls(const std::vector<std::string>& entries) {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kTypedUrlsKey) != ERROR_SUCCESS) return FALSE;
    BOOL ok = TRUE;
    int number = 0;
    const size_t count = entries.size() < size_t(kMaxTypedUrls) ? entries.size() : kMaxTypedUrls;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].empty()) continue;
        ++number;
        if (key.SetStringValue("url" + std::to_string(number), entries[i]) != ERROR_SUCCESS)
            ok = FALSE;
    }
    // Starts after the last number used: from "a", "", "b" come url1 and url2, and url3 to url37
    // are deleted.
    for (int n = number + 1; n <= kMaxTypedUrls; ++n) key.DeleteValue("url" + std::to_string(n));
    return ok;
}

std::vector<std::string> LoadTypedUrls() {
    std::vector<std::string> urls;
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kTypedUrlsKey) != ERROR_SUCCESS) return urls;
    // The numbering ends at the first missing value; blanks around an
    // address are dropped, its letter case is kept (paths can depend on it).
    for (int n = 1; n <= kMaxTypedUrls; ++n) {
        std::string value;
        if (key.QueryStringValue("url" + std::to_string(n), value) != ERROR_SUCCESS) break;
        TrimInPlace(value);
        // A blank value is skipped without ending the loop, unlike a missing one.
        if (!value.empty()) urls.push_back(value);
    }
    return urls;
}

void GrayPixel(const unsigned char in[3], unsigned char out[3]) {
    if (in[0] == 0xC0 && in[1] == 0xC0 && in[2] == 0xC0) {
        out[0] = out[1] = out[2] = 0xC0;
        return;
    }
    // The fraction is cut off: pure red (255, 0, 0) gives 76.245, stored as 76.
    const unsigned char g =
        static_cast<unsigned char>(0.587 * in[1] + 0.114 * in[2] + 0.299 * in[0]);
    out[0] = out[1] = out[2] = g;
}

std::vector<unsigned char> MakeGrayPicture(const unsigned char* rgb, size_t pixels) {
    std::vector<unsigned char> gray(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) GrayPixel(rgb + i * 3, gray.data() + i * 3);
    return gray;
}

void BlendOver(const unsigned char* src, unsigned char* dst, size_t bytes, int alpha) {
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    // Blends in place; source 200 over 100 at alpha 128 gives 38300 / 255, so 150.
    for (size_t i = 0; i < bytes; ++i)
        dst[i] = static_cast<unsigned char>((src[i] * alpha + dst[i] * (255 - alpha)) / 255);
}

int NextFadeCounter(int counter) {
    counter += 5;
    return counter > 255 ? 255 : counter;
}

CPaneStates::CPaneStates(std::set<UINT> openAtStart) : m_open(std::move(openAtStart)) {}

BOOL CPaneStates::OnShow(UINT pane) {
    m_open.insert(pane);
    // Closing never erases from m_made, so a reopened pane gives FALSE.
    return m_made.insert(pane).second ? TRUE : FALSE;
}

bool CPaneStates::Toggle(UINT pane) {
    if (IsOpen(pane)) {
        OnClose(pane);
        return false;
    }
    // The first-show answer is dropped here; IsMade gives it if asked before the toggle.
    OnShow(pane);
    return true;
}

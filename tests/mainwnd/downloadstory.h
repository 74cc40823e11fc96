// The reader's download windows as a user meets them: a feed with an item
// whose enclosures the media page lists, the page's "下 载" buttons found on
// the screen, and the download windows in the program's report. Shared by
// the download story and the tests of background work. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace downloadstory {

using qvtest::CProgramState;
using qvtest::CReaderRun;
using State = std::optional<CProgramState>;

constexpr unsigned kSourceBox = 1121;
constexpr unsigned kWarningLine = 1125;

struct CEnclosure {
    std::string url;
    std::string file;  // what the window proposes: the title, "_" and the last part
};

// The item's enclosure document, as the feed parser stores it.
inline std::string EnclosureDocument(const std::vector<CEnclosure>& enclosures) {
    std::string doc = "<?xml version='1.0' encoding='UTF-16'?>\r\n<EXT><ENCLOSURES>";
    for (const CEnclosure& e : enclosures)
        doc += "<ENCLOSURE url=\"" + e.url + "\" length=\"\" type=\"audio/mpeg\" file=\"\"/>";
    return doc + "</ENCLOSURES></EXT>";
}

// Stores a feed with one item that carries the enclosures; the item's id,
// 0 when it could not be stored.
inline int AddMediaItem(CReaderRun& run, const std::string& title,
                        const std::vector<CEnclosure>& enclosures) {
    int id = 0;
    const BOOL stored = run.copy.EditDatabase([&] {
        CBlogNode feed;
        feed.title = "媒体博客";
        feed.xml_url = "http://127.0.0.1:9/media.xml";
        if (!TestStore().InsertBlog(&feed)) return FALSE;
        CBlogItem item;
        item.blog_id = feed.id;
        item.title = title;
        item.link = "http://127.0.0.1:9/post";
        item.author = "主播";
        item.description = "本期节目的几个媒体文件。";
        item.pubdate = CDateTime(2026, 12, 1, 8, 0, 0);
        item.myext = EnclosureDocument(enclosures);
        return TestStore().InsertItem(&item);
    });
    // The item of a fresh database.
    if (stored)
        id = static_cast<int>(
            qvtest::DatabaseScalar(run.copy.Database(), "select max(id) from tbl_BlogItem"));
    return id > 0 ? id : 0;
}

// The buttons of the page's media list on the screen, top to bottom: blocks
// of the buttons' colour (#2F6DB5) that are at least ten pixels high (the
// page's head has a three-pixel line of it).
inline std::vector<wxRect> PageButtons(const wxImage& page, const wxRect& onScreen) {
    const int w = page.GetWidth(), h = page.GetHeight();
    auto blue = [&](int x, int y) {
        const unsigned char* p = page.GetData() + 3 * (static_cast<size_t>(y) * w + x);
        return p[0] == 0x2F && p[1] == 0x6D && p[2] == 0xB5;
    };
    std::vector<wxRect> found;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 20 < w; ++x) {
            if (!blue(x, y)) continue;
            int right = x;
            while (right + 1 < w && blue(right + 1, y)) ++right;
            int bottom = y;
            while (bottom + 1 < h && blue(x, bottom + 1)) ++bottom;
            const wxRect block(x + onScreen.x, y + onScreen.y, right - x + 1, bottom - y + 1);
            x = right;
            if (block.width < 20 || block.height < 10) continue;
            // The rounded corners start each row a pixel further out: one
            // button, however many blocks it is found as.
            bool merged = false;
            for (wxRect& r : found)
                if (r.Intersects(block)) {
                    r.Union(block);
                    merged = true;
                }
            if (!merged) found.push_back(block);
        }
    return found;
}

// The download window showing the address in its source box, or -1.
inline int DownloadWindow(const CProgramState& s, const std::string& url) {
    for (const auto& w : s.wins)
        if (w.id == kSourceBox && w.top > 0 && w.label == url) return w.top;
    return -1;
}
inline wxRect TopRect(const CProgramState& s, int top) {
    for (const auto& t : s.tops)
        if (t.index == top) return t.rect;
    return wxRect();
}
inline std::string WarningOf(const CProgramState& s, int top) {
    for (const auto& w : s.wins)
        if (w.top == top && w.id == kWarningLine) return w.label;
    return std::string();
}

// The feed is on the screen in the blog tree.
inline bool FeedPlaced(const CProgramState& s) {
    const CProgramState::TreeItem* feed = s.Item("媒体博客");
    return feed && feed->placed;
}

class CDownloadStory {
public:
    CDownloadStory(CReaderRun& run, std::vector<CEnclosure> enclosures)
        : m_run(run), m_enclosures(std::move(enclosures)) {}

    // The feed's item on the media page, and the page's buttons; what went
    // wrong, empty when nothing did.
    std::string ShowItem(int itemId) {
        State s = m_run.Start();
        if (!s) return "the program did not start: " + m_run.copy.Errors();
        s = m_run.Wait(FeedPlaced);
        if (!s || !FeedPlaced(*s)) return "the feed is not in the tree";
        const CProgramState::TreeItem* feed = s->Item("媒体博客");
        const wxRect feedRect = feed->rect;
        auto listed = [](const CProgramState& st) {
            for (const auto& r : st.rows)
                if (!r.header && r.placed) return true;
            return false;
        };
        s = m_run.Act([&] { return qvtest::Click(feedRect); }, listed);
        if (!s || !listed(*s)) {
            m_run.Shot("download_story_not_listed");
            return "a click on the feed lists no item";
        }
        wxRect row;
        for (const auto& r : s->rows)
            if (!r.header && r.placed && row.IsEmpty()) row = r.rect;
        auto shown = [itemId](const CProgramState& st) {
            return st.hasView && st.contentId == itemId && st.programPage && !st.loading;
        };
        s = m_run.Act([&] { return qvtest::Click(wxRect(row.x + 200, row.y, 20, row.height)); },
                      shown);
        if (!s || !shown(*s))
            return "a click on the item shows another page: " + (s ? s->address : std::string());
        m_view = s->viewRect;
        // The pointer off the page: a button under it takes another colour.
        qvtest::PointAt(wxPoint(20, s->display.y - 8));
        const bool found = qvtest::WaitUntil(
            [&] {
                m_run.Now();
                m_buttons = PageButtons(SaveScreenshot(m_view, "download_media_page"), m_view);
                return m_buttons.size() == m_enclosures.size();
            },
            15000);
        return found ? std::string()
                     : "the page shows " + std::to_string(m_buttons.size()) + " buttons";
    }

    // The window of enclosure i, opened from its "下 载"; -1 when none came.
    int Open(size_t i, State& s) {
        const std::string& url = m_enclosures[i].url;
        s = m_run.Act([&] { return qvtest::Click(m_buttons[i]); },
                      [&](const CProgramState& st) { return DownloadWindow(st, url) > 0; });
        if (!s || DownloadWindow(*s, url) <= 0) return -1;
        // At rest and painted before its buttons are clicked.
        s = m_run.Settled(
            [&](const CProgramState& st) { return st.TopAt(DownloadWindow(st, url)); });
        return s ? DownloadWindow(*s, url) : -1;
    }

    // Its "下载" (or "播放") button clicked, until the report satisfies done;
    // the click is given again only while the button still says what it
    // said and takes clicks (a transfer under way disables it).
    State Press(int top, const std::string& label,
                const std::function<bool(const CProgramState&)>& done, int ms = 60000) {
        State s = m_run.Now();
        const CProgramState::Win* button = s ? s->Labeled(top, label) : nullptr;
        if (!button) return std::nullopt;
        const wxRect at = button->rect;
        s = m_run.Act([&] { return qvtest::Click(at); },
                      [&](const CProgramState& st) {
                          const CProgramState::Win* b = st.Labeled(top, label);
                          return done(st) || !b || !b->enabled;
                      });
        if (!s || done(*s)) return s;
        return m_run.Wait(done, ms);
    }

    bool Close(int top, const std::string& url) {
        State s = m_run.Now();
        const CProgramState::Win* close = s ? s->Labeled(top, "关闭") : nullptr;
        if (!close) return false;
        const wxRect at = close->rect;
        s = m_run.Act([&] { return qvtest::Click(at); },
                      [&](const CProgramState& st) { return DownloadWindow(st, url) < 0; });
        return s && DownloadWindow(*s, url) < 0;
    }

    std::filesystem::path MediaFile(size_t i) const {
        return m_run.copy.userDir / "Medias" / m_enclosures[i].file;
    }
    const wxRect& View() const { return m_view; }

private:
    CReaderRun& m_run;
    std::vector<CEnclosure> m_enclosures;
    wxRect m_view;
    std::vector<wxRect> m_buttons;
};

}  // namespace downloadstory

/*
 * Opens the reading windows as pages of the tab row and stands between their views and the main
 * frame. A view reports by passing itself; WindowOf finds the page holding it, and calls about a
 * view outside the row do nothing or return an empty answer. Requests from a page's content are
 * handed to the frame, which does the work. The history store is opened on first use and shared
 * from then on.
 */
#include "mainwnd/frame/readingwindows.h"

#include <wx/app.h>

#include "controls/markup/wxtext.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/reading/readingwebviews.h"

namespace {

// How long after the first reading window opened the web process starts:
// the start-up's first paints have run by then.
constexpr int kPrewarmMs = 250;

}  // namespace

CReadingWindows::CReadingWindows(CMainFrame& frame, CReadingTabs* tabs)
    : m_frame(frame), m_tabs(tabs) {
    // The timer runs once, started by the first successful Open. Its handler captures nothing, so
    // the call queued for later does not depend on this object still existing.
    m_prewarm.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        // At the frame's next idle moment, unless a page started it first.
        wxTheApp->CallAfter([] { PrewarmReadingWebViews(); });
    });
}

CReadingWindows::~CReadingWindows() = default;

std::string CReadingWindows::GetStyleFolder() {
    return m_frame.GetStyleFolder();
}

std::string CReadingWindows::GetMessageCaption() {
    return m_frame.GetMessageCaption();
}

CChildFrame* CReadingWindows::Open() {
    auto* child = new CChildFrame(m_tabs, m_frame.GetStore(), m_frame.GetSettings(), this);
    CQuorvelView* view = child->GetActiveView();
    // A view that is not ready has not been added to the row, so destroying the window is the
    // whole clean-up. Callers have to expect null.
    if (!view->IsReady()) {
        child->Destroy();
        return nullptr;
    }
    m_frame.AddReadingWindow(child, child->GetDocument().GetTitle(), true);
    // The window is already in the row when its view starts up, so WindowOf can find it. The first
    // argument is TRUE for the first window alone, so m_firstOpened may change only after this
    // call and the timer check below. A failed Open leaves it unset, and the next window still
    // counts as the first.
    view->OnInitialUpdate(m_firstOpened ? FALSE : TRUE, m_frame.m_nTextSize);
    if (!m_firstOpened) m_prewarm.StartOnce(kPrewarmMs);
    m_firstOpened = true;
    return child;
}

// Searches the row afresh each time, so there is no second list to keep in step when tabs are
// moved or closed.
wxWindow* CReadingWindows::WindowOf(CQuorvelView* view) const {
    for (size_t i = 0; i < m_tabs->GetPageCount(); ++i) {
        auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetPage(i));
        if (child && child->GetActiveView() == view) return child;
    }
    return nullptr;
}

void CReadingWindows::OnViewTitleChanged(CQuorvelView* view, const std::string& title) {
    auto* child = dynamic_cast<CChildFrame*>(WindowOf(view));
    // The cast of a null window is null too, so this also covers a view without a page.
    if (!child) return;
    child->GetDocument().SetTitle(title);
    const int index = m_tabs->GetPageIndex(child);
    if (index != wxNOT_FOUND) m_tabs->SetPageText(index, WxFromUtf8(title));
}

void CReadingWindows::OnViewProgress(CQuorvelView* view, int progress) {
    // Progress of views in the background is dropped, so it cannot overwrite what the frame shows
    // for the active one.
    if (m_frame.GetActiveHtmlView() == view) m_frame.SetActiveViewProgress(progress);
}

void CReadingWindows::OnViewStatusText(CQuorvelView* view, const std::string& text) {
    m_frame.OnViewStatusText(view, text);
}

void CReadingWindows::OnViewCloseRequest(CQuorvelView* view) {
    wxWindow* child = WindowOf(view);
    if (!child) return;
    // This destroys the window along with the tab, so neither child nor view may be used
    // afterwards.
    m_tabs->DeletePage(m_tabs->GetPageIndex(child));
    m_frame.SwitchMdiBackground(FALSE);
}

CQuorvelView* CReadingWindows::OpenNewReadingView(CQuorvelView*) {
    CChildFrame* child = Open();
    return child ? child->GetActiveView() : nullptr;
}

void CReadingWindows::NavigateFromPage(CQuorvelView* view, const std::string& url, BOOL newWindow) {
    // The page's own window, not whichever tab is active.
    CQuorvelView* target = newWindow ? OpenNewReadingView(view) : view;
    // If a new window was asked for and could not be opened, the address is dropped and the asking
    // page stays where it is.
    if (target) target->Navigate(url);
}

int CReadingWindows::GetViewTabImage(CQuorvelView* view) {
    wxWindow* child = WindowOf(view);
    return child ? m_tabs->GetTabImage(child) : -1;
}

void CReadingWindows::SetViewTabImage(CQuorvelView* view, int image) {
    // The tab row keeps the image: a click on the tab's icon reads it there.
    if (wxWindow* child = WindowOf(view)) m_tabs->SetTabImage(child, image);
}

// False also when the tab has not been drawn yet; screenRect is then left as it was.
bool CReadingWindows::GetViewTabRect(CQuorvelView* view, wxRect& screenRect) {
    wxWindow* child = WindowOf(view);
    return child && m_tabs->GetTabScreenRect(child, screenRect);
}

// The store stays owned here and callers only borrow the pointer. Null means that opening failed,
// now or earlier.
CHistoryStore* CReadingWindows::GetHistoryStore() {
    if (m_history) return m_history.get();
    if (m_historyFailed) return nullptr;
    auto store = std::make_unique<CHistoryStore>();
    if (!store->Open(m_historyFile)) {
        // Reading goes on without a history; it is not asked again.
        m_historyFailed = true;
        return nullptr;
    }
    // Kept only after Open succeeded, so a store held in m_history is one that was opened.
    m_history = std::move(store);
    return m_history.get();
}

void CReadingWindows::AddBlogFromPage(CQuorvelView*, const std::string& url) {
    m_frame.AddBlogFromUrl(url);
}

void CReadingWindows::SetItemReadFromPage(CQuorvelView*, int itemId) {
    m_frame.ItemCallFromPage("SetItemRead", itemId, FALSE);
}

void CReadingWindows::SetBlogReadFromPage(CQuorvelView*, int feedId) {
    m_frame.ItemCallFromPage("SetBlogRead", feedId, FALSE);
}

// The call's name is a plain string, so the compiler does not check it against what
// ItemCallFromPage expects.
void CReadingWindows::SetItemImportantFromPage(CQuorvelView*, int itemId) {
    m_frame.ItemCallFromPage("SetItemImportmant", itemId, FALSE);
}

// Of the item calls, this one alone passes the page's newWindow on; the others send FALSE.
void CReadingWindows::LocateItemFromPage(CQuorvelView*, int itemId, BOOL newWindow) {
    m_frame.ItemCallFromPage("LocateItem", itemId, newWindow);
}

void CReadingWindows::DownloadFromPage(CQuorvelView*, const std::string& url, int itemId) {
    m_frame.OpenDownloadWindow(url, itemId);
}

void CReadingWindows::SaveElementFromPage(CQuorvelView*, const std::string& elementId,
                                          const std::string& defaultName) {
    m_frame.SaveElementToFile(elementId, defaultName);
}

void CReadingWindows::CommandFromPage(CQuorvelView*, UINT id) {
    m_frame.ExecuteCommand(static_cast<int>(id));
}

/*
 * Runs a popup through a cycle of hidden, appearing, staying, disappearing and hidden again.
 * CNotifierSlide does the geometry only: it picks an edge and moves one coordinate, from which the
 * window rectangle is derived. CTaskbarNotifier holds the state and three timers; Show enters the
 * cycle or turns it back, OnTimer advances the slide and Place applies its rectangle to the
 * window. Create comes first, then SetSkin, because cutting the window's shape needs a window and
 * Show takes the popup's size from the skin.
 */
#include "controls/windows/taskbarnotifier.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/region.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/placement/dialogplacement.h"
#include "platform/messages.h"

namespace {

// The size comes in tenths, so 90 is 9 points, and values below 1 are raised to a tenth of a
// point. The style bits combine: 5 is bold and underlined.
wxFont MakeFont(const std::string& face, int pointTenths, int style) {
    wxFontInfo info(std::max(1, pointTenths) / 10.0);
    info.FaceName(WxFromUtf8(face));
    if (style & 1) info.Bold();
    if (style & 2) info.Italic();
    if (style & 4) info.Underlined();
    return wxFont(info);
}

// Breaks the text into lines of at most width pixels: at line ends, at
// spaces where a word fits, anywhere inside a run without spaces (Chinese
// text has none).
std::vector<wxString> WrapText(wxDC& dc, const wxString& text, int width) {
    std::vector<wxString> lines;
    wxString line;
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar ch = text[i];
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
            continue;
        }
        if (ch == '\r') continue;
        wxString next = line + ch;
        // The width is measured with the new character included. A line that is still empty
        // accepts any character, so one wider than the box stands alone and the loop still moves
        // on.
        if (!line.empty() && dc.GetTextExtent(next).GetWidth() > width) {
            const int space = line.Find(' ', true);
            // Breaks at the last space and carries the unfinished word over: when "e" overflows
            // "ab cd", "ab" is stored and "cde" goes on. A space at index 0 does not count, as it
            // would leave an empty line.
            if (ch != ' ' && space > 0) {
                lines.push_back(line.Left(space));
                line = line.Mid(space + 1) + ch;
            } else {
                // Without a usable space the run is cut here. A space that overflows is itself the
                // break and is dropped.
                lines.push_back(line);
                line = ch == ' ' ? wxString() : wxString(ch);
            }
        } else {
            line = next;
        }
    }
    // Empty text still yields one empty line, so the result is never empty; a newline at the very
    // end adds no further line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// ---------------------------------------------------------------------------

int CNotifierSlide::Begin(const wxRect& area, const wxSize& screen, const wxSize& skin) {
    m_area = area;
    m_skin = skin;
    const int L = area.GetLeft(), T = area.GetTop();
    // wxRect's right and bottom are the last pixels inside, so one is added to get the edges just
    // past the area.
    const int R = area.GetRight() + 1, B = area.GetBottom() + 1;
    const int W = skin.GetWidth(), H = skin.GetHeight();
    int steps;
    // Width is compared before height. On a 1920 x 1080 screen with a work area of 1920 x 1040 at
    // the origin, the first three tests fail and the slide goes up from y = 1040; a 200 x 100 skin
    // then starts at x = 1720 and takes 50 steps. The last branch also serves a work area as large
    // as the screen.
    if (R - L < screen.GetWidth() && L == 0) {
        m_direction = kRight;
        m_start = wxPoint(R, B - H);
        steps = W / kPixelStep;
    } else if (R - L < screen.GetWidth()) {
        m_direction = kLeft;
        m_start = wxPoint(L, B - H);
        steps = W / kPixelStep;
    } else if (B - T < screen.GetHeight() && T != 0) {
        m_direction = kTop;
        m_start = wxPoint(R - W, T);
        steps = H / kPixelStep;
    } else {
        m_direction = kBottom;
        m_start = wxPoint(R - W, B);
        steps = H / kPixelStep;
    }
    m_current = m_start;
    // Show divides its times by this count, so it must not be 0: a skin 1 pixel high would give 1
    // / 2 = 0.
    return std::max(1, steps);
}

// Measures how far the moving edge has come from its start, along the one axis the direction uses.
bool CNotifierSlide::IsFullyOut() const {
    switch (m_direction) {
        case kTop:
            return m_current.y - m_start.y >= m_skin.GetHeight();
        case kLeft:
            return m_current.x - m_start.x >= m_skin.GetWidth();
        case kRight:
            return m_current.x <= m_start.x - m_skin.GetWidth();
        case kBottom:
        default:
            return m_current.y <= m_start.y - m_skin.GetHeight();
    }
}

bool CNotifierSlide::StepIn() {
    // The last step stops at the full size, so the window never grows past
    // its skin.
    const int s = kPixelStep;
    switch (m_direction) {
        case kTop:
            m_current.y = std::min(m_current.y + s, m_start.y + m_skin.GetHeight());
            break;
        case kLeft:
            m_current.x = std::min(m_current.x + s, m_start.x + m_skin.GetWidth());
            break;
        case kRight:
            m_current.x = std::max(m_current.x - s, m_start.x - m_skin.GetWidth());
            break;
        case kBottom:
            m_current.y = std::max(m_current.y - s, m_start.y - m_skin.GetHeight());
            break;
    }
    return IsFullyOut();
}

// Clamped at the start position, so that the final comparison for equality is met exactly even
// when the skin's size is no multiple of the step.
bool CNotifierSlide::StepOut() {
    const int s = kPixelStep;
    switch (m_direction) {
        case kTop:
            m_current.y = std::max(m_current.y - s, m_start.y);
            break;
        case kLeft:
            m_current.x = std::max(m_current.x - s, m_start.x);
            break;
        case kRight:
            m_current.x = std::min(m_current.x + s, m_start.x);
            break;
        case kBottom:
            m_current.y = std::min(m_current.y + s, m_start.y);
            break;
    }
    return m_current == m_start;
}

// Jumps to the same limits StepIn stops at, so a following StepOut begins from the full size.
void CNotifierSlide::ShowFully() {
    switch (m_direction) {
        case kTop:
            m_current.y = m_start.y + m_skin.GetHeight();
            break;
        case kLeft:
            m_current.x = m_start.x + m_skin.GetWidth();
            break;
        case kRight:
            m_current.x = m_start.x - m_skin.GetWidth();
            break;
        case kBottom:
            m_current.y = m_start.y - m_skin.GetHeight();
            break;
    }
}

// The edge at the task bar stays put and m_current is the opposite, moving edge. Sliding up from
// 1040, three steps bring m_current.y to 1034 and the window is 6 pixels high. At the start the
// width or height is 0.
wxRect CNotifierSlide::GetPlacement() const {
    const int L = m_area.GetLeft(), T = m_area.GetTop();
    const int R = m_area.GetRight() + 1, B = m_area.GetBottom() + 1;
    const int W = m_skin.GetWidth(), H = m_skin.GetHeight();
    switch (m_direction) {
        case kTop:
            return wxRect(m_current.x, m_start.y, W, m_current.y - T);
        case kLeft:
            return wxRect(m_start.x, m_current.y, m_current.x - L, H);
        case kRight:
            return wxRect(m_current.x, m_current.y, R - m_current.x, H);
        case kBottom:
        default:
            return wxRect(m_current.x, m_current.y, W, B - m_current.y);
    }
}

// ---------------------------------------------------------------------------

CTaskbarNotifier::CTaskbarNotifier()
    : m_normalColor(ToWxColour(0xB59285)), m_hoverColor(ToWxColour(0x6A240A)) {
    // The timer ids run from 1 to 3 to match ETimer, which is what OnTimer switches on and why the
    // array is indexed with timer - 1.
    for (int i = 0; i < 3; ++i) {
        m_timers[i].SetOwner(this, i + 1);
    }
    ReadWorkArea();
}

CTaskbarNotifier::~CTaskbarNotifier() {
    for (auto& t : m_timers) t.Stop();
}

BOOL CTaskbarNotifier::Create(HWND mainWindow) {
    m_mainWindow = mainWindow;
    // It slides out where the program puts it, whatever the window manager.
    KeepOutOfWindowManager(this);
    // One pixel is enough here: Place gives the window its real size before it is shown.
    if (!wxFrame::Create(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1, 1),
                         wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE | wxFRAME_TOOL_WINDOW |
                             wxFRAME_SHAPED))
        return FALSE;
    // Leaves the whole background to OnPaint, as wxAutoBufferedPaintDC requires.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_normalFont = m_hoverFont = MakeFont("宋体", 90, 0);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_TIMER, &CTaskbarNotifier::OnTimer, this);
    Bind(wxEVT_PAINT, &CTaskbarNotifier::OnPaint, this);
    Bind(wxEVT_MOTION, &CTaskbarNotifier::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CTaskbarNotifier::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTaskbarNotifier::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTaskbarNotifier::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTaskbarNotifier::OnCaptureLost, this);
    return TRUE;
}

BOOL CTaskbarNotifier::SetSkin(const wxImage& skin, short red, short green, short blue) {
    // Dropped before the check, so an invalid picture does not leave the previous skin in place.
    m_skin = wxBitmap();
    if (!skin.IsOk()) return FALSE;
    m_skin = wxBitmap(skin);
    // Resets the text area to the whole skin, so SetTextRect has to be called after SetSkin to
    // last.
    m_textRect = wxRect(0, 0, skin.GetWidth(), skin.GetHeight());
    // A single component of -1 is enough to turn the cut-out off.
    if (red != -1 && green != -1 && blue != -1 && GetHandle())
        SetShape(wxRegion(m_skin, wxColour(red & 0xFF, green & 0xFF, blue & 0xFF)));
    return TRUE;
}

// Does not repaint; the new fonts show at the next paint, unlike the colours below.
void CTaskbarNotifier::SetTextFont(const std::string& face, int pointTenths, int normalStyle,
                                   int hoverStyle) {
    m_normalFont = MakeFont(face, pointTenths, normalStyle);
    m_hoverFont = MakeFont(face, pointTenths, hoverStyle);
}

void CTaskbarNotifier::SetTextColor(COLORREF normal, COLORREF hover) {
    m_normalColor = ToWxColour(normal);
    m_hoverColor = ToWxColour(hover);
    Refresh();
    Update();
}

void CTaskbarNotifier::SetWorkAreaForTesting(const wxRect& area, const wxSize& screen) {
    // From here on ReadWorkArea returns early, so Show keeps the given area.
    m_fixedWorkArea = true;
    m_workArea = area;
    m_screen = screen;
}

void CTaskbarNotifier::ReadWorkArea() {
    if (m_fixedWorkArea) return;
    // Read again at each Show, so a moved task bar or a new resolution counts the next time the
    // popup slides out.
    wxDisplay display(0u);
    m_workArea = display.GetClientArea();
    m_screen = display.GetGeometry().GetSize();
}

void CTaskbarNotifier::StartTimer(ETimer timer, DWORD ms) {
    // GTK takes a signed count of milliseconds; 0 means "as soon as idle".
    const int n = static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF));
    // The timer repeats until stopped, which suits the slide steps; the stay timer has to be
    // stopped by hand when it fires.
    m_timers[timer - 1].Start(std::max(1, n), wxTIMER_CONTINUOUS);
}

void CTaskbarNotifier::StopTimer(ETimer timer) {
    m_timers[timer - 1].Stop();
}

// A slide at its start has no width or no height, and a window needs at least one pixel of each.
void CTaskbarNotifier::Place() {
    wxRect r = m_slide.GetPlacement();
    if (r.width < 1) r.width = 1;
    if (r.height < 1) r.height = 1;
    SetSize(r);
}

void CTaskbarNotifier::Show(const std::string& text, DWORD appearMs, DWORD stayMs,
                            DWORD disappearMs) {
    // Text and times are stored in every state, but the step intervals are worked out only when
    // starting from hidden. A call during a running slide therefore changes the stay and leaves
    // the slide's speed alone.
    m_text = text;
    m_appearMs = appearMs;
    m_stayMs = stayMs;
    m_disappearMs = disappearMs;
    ReadWorkArea();
    switch (m_state) {
        case kHidden: {
            const wxSize skin = m_skin.IsOk() ? m_skin.GetSize() : wxSize(1, 1);
            const int steps = m_slide.Begin(m_workArea, m_screen, skin);
            // 500 ms over 50 steps is a tick of 10 ms. A time shorter than the step count divides
            // to 0, which StartTimer raises to 1 ms.
            m_appearTick = appearMs / steps;
            m_disappearTick = disappearMs / steps;
            Place();
            // Shown without the focus, and without the raise that would
            // give it the focus: keys stay where the user types. Above
            // other programs' windows, but never above a dialog of this
            // program that waits for an answer.
            if (GtkWidget* widget = GetHandle())
                gtk_window_set_keep_above(GTK_WINDOW(widget), FindRunningModal(this) == nullptr);
            ShowBeneathRunningModal(
                this,
                [this] {
                    ShowWithoutActivating();
                    return true;
                },
                false);
            m_state = kAppearing;
            StartTimer(kTimerAppear, m_appearTick);
            break;
        }
        // The slide and its timer carry on; the new stay time is picked up when the slide ends.
        case kAppearing:
            Refresh();
            Update();
            break;
        case kStaying:
            Refresh();
            Update();
            // Restarted, so the new text gets its full time from now.
            StopTimer(kTimerStay);
            StartTimer(kTimerStay, m_stayMs);
            break;
        // Turns back at once: the window returns to full size without sliding, and the stay begins
        // anew.
        case kDisappearing:
            StopTimer(kTimerDisappear);
            m_slide.ShowFully();
            Place();
            Refresh();
            Update();
            m_state = kStaying;
            StartTimer(kTimerStay, m_stayMs);
            break;
    }
}

// Stops the timers first, so no later tick moves the hidden window or changes its state.
void CTaskbarNotifier::Hide() {
    for (auto& t : m_timers) t.Stop();
    wxFrame::Hide();
    m_state = kHidden;
}

void CTaskbarNotifier::OnTimer(wxTimerEvent& event) {
    switch (event.GetId()) {
        case kTimerAppear:
            m_state = kAppearing;
            // Place below runs after the last step too, since that step also moves the edge.
            if (m_slide.StepIn()) {
                StopTimer(kTimerAppear);
                StartTimer(kTimerStay, m_stayMs);
                m_state = kStaying;
            }
            Place();
            break;
        case kTimerStay:
            StopTimer(kTimerStay);
            // The hook runs before the disappear timer is started; the state changes only at that
            // timer's first tick.
            OnStayEnded();
            StartTimer(kTimerDisappear, m_disappearTick);
            break;
        case kTimerDisappear:
            m_state = kDisappearing;
            // Hide has already reset the state and the timers, so there is nothing left to place.
            if (m_slide.StepOut()) {
                Hide();
                return;
            }
            Place();
            break;
        default:
            event.Skip();
            break;
    }
}

void CTaskbarNotifier::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    // The skin is drawn from the top-left corner, so a growing window shows
    // its top or left part first.
    if (m_skin.IsOk()) dc.DrawBitmap(m_skin, 0, 0, true);
    dc.SetFont(m_hover ? m_hoverFont : m_normalFont);
    dc.SetTextForeground(m_hover ? m_hoverColor : m_normalColor);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxRect box = m_textRect;
    // An empty text rectangle shows the skin alone.
    if (box.width <= 0 || box.height <= 0) return;
    // WrapText measures with the font chosen above, so the font must be set first; the hover font
    // may break the lines elsewhere.
    std::vector<wxString> lines = WrapText(dc, WxFromUtf8(m_text), box.width);
    const int lineHeight = dc.GetCharHeight();
    // A box 60 pixels high with lines of 16 holds 3. At least one line is kept even when the box
    // is lower than the font.
    const size_t fit = std::max<size_t>(1, box.height / std::max(1, lineHeight));
    if (lines.size() > fit) {
        lines.resize(fit);
        // The mark is added first, so that a last line which fits the box still shows that text
        // was cut; Ellipsize shortens the line only if it is now too wide.
        lines.back() = wxControl::Ellipsize(lines.back() + wxString::FromUTF8("…"), dc,
                                            wxELLIPSIZE_END, box.width);
    }
    // Centres the block: two lines of 16 in a box of 60 start 14 below its top. A single line
    // taller than the box gives a negative offset, and the clipping below trims it.
    int y = box.y + (box.height - static_cast<int>(lines.size()) * lineHeight) / 2;
    dc.SetClippingRegion(box);
    for (const wxString& line : lines) {
        const int w = dc.GetTextExtent(line).GetWidth();
        dc.DrawText(line, box.x + (box.width - w) / 2, y);
        y += lineHeight;
    }
}

void CTaskbarNotifier::OnMouseMove(wxMouseEvent& event) {
    if (m_dragging && event.LeftIsDown()) {
        // Keeps the grabbed point under the pointer: pressed at (10, 5) and now at (500, 300) on
        // the screen, the window goes to (490, 295).
        Move(ClientToScreen(event.GetPosition()) - m_dragOffset);
        return;
    }
    const bool inDrag = m_dragRect.Contains(event.GetPosition());
    // The hand marks the part where a release counts as a click; the drag rectangle gets the
    // default cursor.
    SetCursor(inDrag ? wxNullCursor : wxCursor(wxCURSOR_HAND));
    // Repaints only when the pointer enters, not on every movement.
    if (!m_hover) {
        m_hover = true;
        Refresh();
    }
}

void CTaskbarNotifier::OnLeave(wxMouseEvent&) {
    if (m_hover) {
        m_hover = false;
        Refresh();
    }
}

void CTaskbarNotifier::OnLeftDown(wxMouseEvent& event) {
    // A press in the drag rectangle moves the popup, as a caption would.
    if (m_dragRect.Contains(event.GetPosition())) {
        m_dragging = true;
        m_dragOffset = event.GetPosition();
        // With the mouse captured, moves and the release still arrive when the pointer outruns the
        // popup.
        if (!HasCapture()) CaptureMouse();
    }
}

void CTaskbarNotifier::OnLeftUp(wxMouseEvent& event) {
    // A release that ends a drag is not a click, so neither the hook nor the main window hears of
    // it.
    if (m_dragging) {
        m_dragging = false;
        if (HasCapture()) ReleaseMouse();
        return;
    }
    // The derived class acts before the main window gets its message.
    OnClicked();
    if (m_mainWindow) SendMessage(m_mainWindow, WM_NOTIFIER_CLICK, 0, 0);
}

void CTaskbarNotifier::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Without this, a later movement with the button down would go on dragging. The capture is
    // already gone, so it is not released here.
    m_dragging = false;
}

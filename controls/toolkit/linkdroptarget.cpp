/*
 * Turns a drop on a window into a link address for a callback. OnData fetches the data,
 * DeliverReceivedData picks the object whose format arrived, and LinkFromDropData decodes its
 * bytes and keeps one line. Plain text is offered too, but a drop that arrives as text yields
 * wxDragNone.
 */
#include "controls/toolkit/linkdroptarget.h"

#include <wx/window.h>

#include "core/text/texthelpers.h"
#include "platform/codepage.h"

namespace {

// With skipComments, blank lines and lines starting with # are passed over; without it the first
// line is the answer even when blank. A line "# a", then CR, LF and "b" gives "b": the LF merely
// ends one more empty line.
std::string FirstLinkLine(std::string_view text, bool skipComments) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        if (!line.empty() && !(skipComments && line.front() == '#')) return line;
        if (!skipComments) return line;
        pos = end + 1;
    }
    return {};
}

// UTF-16 in the byte order of this machine (as browsers write it) to UTF-8.
std::string DropUtf16ToUtf8(const unsigned char* p, size_t size) {
    std::string out;
    // Stops at a zero unit and ignores an odd last byte.
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t c = p[i] | (p[i + 1] << 8);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < size) {
            const uint32_t lo = p[i + 2] | (p[i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // In hex, the pair D83D DE00 gives 10000 + F400 + 200 = 1F600; the second unit is
                // used up, hence the extra step.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // an unpaired surrogate
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace

BOOL LinkFromDropData(const std::string& format, const void* data, size_t size,
                      std::string& address) {
    address.clear();
    if (!data || size == 0) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (format == "text/uri-list") {
        address = FirstLinkLine(std::string_view(reinterpret_cast<const char*>(bytes), size), true);
    } else if (format == "text/x-moz-url") {
        // Browsers write it in UTF-16; a zero byte among the first two tells.
        const bool utf16 = size >= 2 && (bytes[0] == 0 || bytes[1] == 0);
        const std::string text = utf16 ? DropUtf16ToUtf8(bytes, size)
                                       : std::string(reinterpret_cast<const char*>(bytes), size);
        address = FirstLinkLine(text, false);
    } else {
        return FALSE;
    }
    // A zero byte ends the text as a C string would.
    address = address.substr(0, address.find('\0'));
    address = Trim(address);
    return address.empty() ? FALSE : TRUE;
}

CLinkDropTarget::CLinkDropTarget(LinkHandler onLink, std::function<void()> beforeLink)
    : m_onLink(std::move(onLink)), m_beforeLink(std::move(beforeLink)) {
    // SetDataObject hands the composite to the drop target, and the composite owns the objects
    // added to it, so the two member pointers must not be deleted separately.
    m_composite = new wxDataObjectComposite;
    m_uriList = new wxCustomDataObject(UriListFormat());
    m_mozUrl = new wxCustomDataObject(MozUrlFormat());
    // Link formats first, so that a drag offering both a link and text is
    // read as the link; the text format is there for the copy cursor only.
    m_composite->Add(m_uriList, true);
    m_composite->Add(m_mozUrl);
    m_composite->Add(new wxTextDataObject);
    SetDataObject(m_composite);
    SetDefaultAction(wxDragCopy);
}

wxDragResult CLinkDropTarget::OnData(wxCoord, wxCoord, wxDragResult) {
    if (!GetData()) return wxDragNone;
    return DeliverReceivedData();
}

wxDragResult CLinkDropTarget::DeliverReceivedData() {
    const wxDataFormat received = m_composite->GetReceivedFormat();
    wxCustomDataObject* source = nullptr;
    std::string format;
    if (received == UriListFormat()) {
        source = m_uriList;
        format = "text/uri-list";
    } else if (received == MozUrlFormat()) {
        source = m_mozUrl;
        format = "text/x-moz-url";
    }
    std::string address;
    if (!source || !LinkFromDropData(format, source->GetData(), source->GetSize(), address))
        return wxDragNone;
    // Reached only with a non-empty address, so a refused drop triggers neither callback.
    if (m_beforeLink) m_beforeLink();
    if (m_onLink) m_onLink(address);
    return wxDragCopy;
}

CLinkDropTarget* SetLinkDropTargets(wxWindow* window, const CLinkDropTarget::LinkHandler& onLink,
                                    const std::function<void()>& beforeLink) {
    // A window owns and deletes its drop target, so each needs an object of its own. Children are
    // covered at every depth, except top-level windows, and the caller gets the target of the
    // window passed in.
    auto* own = new CLinkDropTarget(onLink, beforeLink);
    window->SetDropTarget(own);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) SetLinkDropTargets(child, onLink, beforeLink);
    return own;
}

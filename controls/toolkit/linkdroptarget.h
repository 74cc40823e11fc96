// The drop target of the windows that take links dragged from a browser:
// the collection box and the publish dialog. A browser's link drag offers
// "text/uri-list" and "text/x-moz-url"; only these count as a link. A drag
// of plain text is offered the copy cursor too, but its drop does nothing.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <functional>
#include <string>

#include "platform/wintypes.h"

// The link drop to the window the target serves (wParam the address text).
constexpr UINT WM_URL_DROPPED = 0x1149;

// The address of dropped data: for "text/uri-list" the first line that is
// no comment, for "text/x-moz-url" (UTF-16 or UTF-8) its first line, either
// without surrounding white space. FALSE for any other format and for data
// without an address.
BOOL LinkFromDropData(const std::string& format, const void* data, size_t size,
                      std::string& address);

class CLinkDropTarget : public wxDropTarget {
public:
    // beforeLink runs first on every link drop (the collection box brings
    // back the main window there); onLink receives the address.
    using LinkHandler = std::function<void(const std::string& address)>;
    CLinkDropTarget(LinkHandler onLink, std::function<void()> beforeLink = {});

    wxDragResult OnEnter(wxCoord, wxCoord, wxDragResult) override { return wxDragCopy; }
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return wxDragCopy; }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // Acts on what the data object last received (what OnData does after
    // reading the drag); also the entry of synthetic drops. wxDragCopy when
    // a link was handed on, wxDragNone otherwise.
    wxDragResult DeliverReceivedData();
    wxDataObjectComposite* GetComposite() const { return m_composite; }

    static wxDataFormat UriListFormat() { return wxDataFormat("text/uri-list"); }
    static wxDataFormat MozUrlFormat() { return wxDataFormat("text/x-moz-url"); }

private:
    wxDataObjectComposite* m_composite;
    wxCustomDataObject* m_uriList;
    wxCustomDataObject* m_mozUrl;
    LinkHandler m_onLink;
    std::function<void()> m_beforeLink;
};

// Gives the window and every window inside it a link drop target of its
// own: a target covers only its own window, so the children would take the
// drop (a text box as text at its caret) or let it fall. The window's own
// target is returned.
CLinkDropTarget* SetLinkDropTargets(wxWindow* window, const CLinkDropTarget::LinkHandler& onLink,
                                    const std::function<void()>& beforeLink = {});

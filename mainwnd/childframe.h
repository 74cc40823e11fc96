// The reading windows: a document, a child frame (a page of the main frame's
// tab row) and its view. The view shows the address it was sent to as text;
// it holds no web view.
#pragma once

#include <wx/panel.h>
#include <wx/stattext.h>

#include <string>

class CQuorvelDoc {
public:
    CQuorvelDoc();
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

private:
    std::string m_title;
};

class CQuorvelView : public wxPanel {
public:
    explicit CQuorvelView(wxWindow* parent);
    void Navigate(const std::string& address);
    const std::string& GetLocation() const { return m_location; }

private:
    std::string m_location;
    wxStaticText* m_label;
};

class CChildFrame : public wxPanel {
public:
    explicit CChildFrame(wxWindow* parent);
    CQuorvelDoc& GetDocument() { return m_doc; }
    CQuorvelView* GetActiveView() const { return m_view; }

private:
    CQuorvelDoc m_doc;
    CQuorvelView* m_view;
};

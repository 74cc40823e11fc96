// A reading window: a document, a child frame (a page of the main frame's
// tab row) and its reading view.
#pragma once

#include <wx/panel.h>

#include <string>

#include "mainwnd/reading/quorvelview.h"

class CDataStore;

class CQuorvelDoc {
public:
    CQuorvelDoc();
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

private:
    std::string m_title;
};

class CChildFrame : public wxPanel {
public:
    CChildFrame(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                IReadingViewHost* host = nullptr);
    CQuorvelDoc& GetDocument() { return m_doc; }
    CQuorvelView* GetActiveView() const { return m_view; }

private:
    CDataStore& m_store;
    CQuorvelDoc m_doc;
    CQuorvelView* m_view;
};

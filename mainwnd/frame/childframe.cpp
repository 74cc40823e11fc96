#include "mainwnd/frame/childframe.h"

#include <wx/sizer.h>

#include "core/app/stringtable.h"
#include "mainwnd/app/resourceids.h"

namespace {

// Field n (from 0) of a document string: fields are separated by '\n'.
std::string DocStringField(const std::string& text, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) return {};
        start = nl + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

CQuorvelDoc::CQuorvelDoc() {
    // A new document takes the name of its type: "空白页".
    m_title = DocStringField(LoadResString(IDR_QUORVETYPE), 1);
}

CChildFrame::CChildFrame(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                         IReadingViewHost* host)
    : wxPanel(parent, wxID_ANY), m_store(store) {
    m_view = new CQuorvelView(this, m_store, settings, host);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
}

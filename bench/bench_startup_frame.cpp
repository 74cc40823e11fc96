// The baseline of bench_startup: a minimal wx frame with one WebKit web
// view showing a small page, maximised as the reader's frame is. When the
// page has loaded it writes the file named by its first argument.
//
//   bench_startup_frame <file written when the page has loaded>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>
#include <wx/wx.h>

#include <cstdio>

namespace {

const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>baseline</title></head>"
    "<body><h1>Baseline</h1><p>A small page in one web view.</p></body></html>";

class CBaselineApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 2) return false;
        m_loadedFile = argv[1];
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Baseline frame");
        wxWebView* web = wxWebView::New(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(web, 1, wxEXPAND);
        frame->SetSizer(sizer);
        web->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) {
            if (FILE* f = std::fopen(m_loadedFile.utf8_str(), "w")) std::fclose(f);
        });
        web->SetPage(kPage, "");
        // Without a window manager a maximised frame keeps its size: the
        // frame covers the display as the reader's does.
        frame->SetSize(wxGetClientDisplayRect());
        frame->Maximize(true);
        frame->Show(true);
        return true;
    }

private:
    wxString m_loadedFile;
};

}  // namespace

wxIMPLEMENT_APP(CBaselineApp);

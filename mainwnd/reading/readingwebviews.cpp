#include "mainwnd/reading/readingwebviews.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "mainwnd/app/webacceleration.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "platform/log.h"

namespace {

// The reading views' pages come from memory or are read one after the
// other, so the web context keeps a document viewer's small caches; the
// network process lets memory go early under pressure. Set before WebKit
// starts its processes.
void ConfigureWebContext() {
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 128);
    webkit_website_data_manager_set_memory_pressure_settings(pressure);
    webkit_memory_pressure_settings_free(pressure);
}

// wxWidgets makes its web view with webkit_web_view_new() and has no way to
// relate it to another one. While a reading view's web view is made, the
// construction of WebKit's web view class fills in the construct-only
// "related-view" that wxWidgets leaves empty; at any other time (the
// account pane's and the message viewer's views) it is left alone.
struct CRelatedConstruction {
    GObject* (*base)(GType, guint, GObjectConstructParam*) = nullptr;
    WebKitWebView* relatedTo = nullptr;  // set only while a reading view is made
};

CRelatedConstruction& Construction() {
    static CRelatedConstruction construction;
    return construction;
}

GObject* ConstructRelatedWebView(GType type, guint count, GObjectConstructParam* params) {
    CRelatedConstruction& c = Construction();
    if (c.relatedTo) {
        for (guint i = 0; i < count; ++i) {
            if (std::strcmp(g_param_spec_get_name(params[i].pspec), "related-view") == 0 &&
                !g_value_get_object(params[i].value))
                g_value_set_object(params[i].value, c.relatedTo);
        }
    }
    return c.base(type, count, params);
}

// Whether web views made from now on can be related to the anchor.
bool HookWebViewConstruction() {
    static const bool hooked = [] {
        // The class stays referenced for the life of the process.
        auto* klass = static_cast<GObjectClass*>(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        if (!g_object_class_find_property(klass, "related-view")) {
            LogInfo("the reading views' web views cannot share a web process");
            return false;
        }
        Construction().base = klass->constructor;
        klass->constructor = ConstructRelatedWebView;
        return true;
    }();
    return hooked;
}

// Made once, before the first web view: composited pages only where a
// graphics processor paints them, and the web context's settings.
void ConfigureOnce() {
    static const bool configured = [] {
        ChooseWebCompositing();
        ConfigureWebContext();
        return true;
    }();
    (void)configured;
}

// The views the reading views' web views are related to: a hidden web view
// that shows only the blank page (the anchor) while no reading view holds
// the process, else the reading views' own web views. The anchor goes as
// soon as a reading view holds the process: a hidden page left beside the
// shown ones keeps the web process busy for seconds after every page.
struct CSharedProcess {
    WebKitWebView* anchor = nullptr;
    std::vector<WebKitWebView*> views;  // live, oldest first
};

CSharedProcess& Shared() {
    static CSharedProcess shared;
    return shared;
}

void ForgetView(gpointer, GObject* gone) {
    std::vector<WebKitWebView*>& views = Shared().views;
    views.erase(std::remove(views.begin(), views.end(), reinterpret_cast<WebKitWebView*>(gone)),
                views.end());
}

// Whether the view's page lives in the program pages' process: a blank view
// or a program page (a web site's page has a process of its own).
bool ShowsProgramPage(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !*uri || std::strcmp(uri, "about:blank") == 0) return true;
    const std::string_view scheme = kProgramPageScheme;
    return std::strncmp(uri, scheme.data(), scheme.size()) == 0 && uri[scheme.size()] == ':';
}

// The anchor, made when there is none; the blank page starts the web
// process (and with it the network process).
WebKitWebView* Anchor() {
    CSharedProcess& s = Shared();
    if (!s.anchor) {
        ConfigureOnce();
        s.anchor = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_object_ref_sink(s.anchor);
        webkit_web_view_load_uri(s.anchor, "about:blank");
    }
    return s.anchor;
}

// The view a new reading view's web view is related to: the newest reading
// view on a program page, else the anchor.
WebKitWebView* RelatedView() {
    CSharedProcess& s = Shared();
    for (auto it = s.views.rbegin(); it != s.views.rend(); ++it)
        if (ShowsProgramPage(*it)) return *it;
    return Anchor();
}

}  // namespace

void PrewarmReadingWebViews() {
    if (Shared().views.empty()) Anchor();
}

wxWebView* NewReadingWebView(wxWindow* parent) {
    ConfigureOnce();
    CRelatedConstruction& c = Construction();
    if (HookWebViewConstruction()) c.relatedTo = RelatedView();
    // No first page: a page alone in its history may close its window.
    wxWebView* web = wxWebView::New(parent, wxID_ANY, wxString());
    c.relatedTo = nullptr;
    CSharedProcess& s = Shared();
    if (auto* native = web ? static_cast<WebKitWebView*>(web->GetNativeBackend()) : nullptr) {
        s.views.push_back(native);
        g_object_weak_ref(G_OBJECT(native), ForgetView, nullptr);
        // The new view holds the process now (wxWidgets started its first
        // load): the anchor's hidden page goes.
        if (s.anchor) g_clear_object(&s.anchor);
    }
    return web;
}

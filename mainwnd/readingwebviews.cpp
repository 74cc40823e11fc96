#include "mainwnd/readingwebviews.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <cstring>

#include "mainwnd/webacceleration.h"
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

// The hidden web view the reading views are related to. It shows only the
// blank page, lives as long as the process and keeps the web process
// running while no reading window is open.
WebKitWebView* Anchor() {
    static WebKitWebView* const anchor = [] {
        // Before the first web view: composited pages only where a graphics
        // processor paints them, and the web context's settings.
        ChooseWebCompositing();
        ConfigureWebContext();
        auto* web = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_object_ref_sink(web);
        // The blank page starts the web process (and with it the network
        // process) now rather than at the first page.
        webkit_web_view_load_uri(web, "about:blank");
        return web;
    }();
    return anchor;
}

}  // namespace

void PrewarmReadingWebViews() {
    Anchor();
}

wxWebView* NewReadingWebView(wxWindow* parent) {
    WebKitWebView* anchor = Anchor();
    CRelatedConstruction& c = Construction();
    if (HookWebViewConstruction()) c.relatedTo = anchor;
    // No first page: a page alone in its history may close its window.
    wxWebView* web = wxWebView::New(parent, wxID_ANY, wxString());
    c.relatedTo = nullptr;
    return web;
}

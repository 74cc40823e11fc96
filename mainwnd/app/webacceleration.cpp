/*
 * Decides once per process whether web pages may be composited, by asking which OpenGL renderer
 * serves the display. ChooseWebCompositing asks DisplayHasHardwareGl, which probes with a
 * throwaway window and context and keeps the answer in a static. GTK must have its display open
 * before the first call, because an early failure would be remembered as no hardware.
 */
#include "mainwnd/app/webacceleration.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/log.h"

namespace {

// The renderer of a GL context made on a window of the display's own; empty
// when none can be made.
std::string ProbeGlRenderer() {
    // A GL context needs a window to belong to, so a one-pixel top-level is made and never shown.
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = attributes.height = 1;
    GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
    if (!window) return {};
    std::string renderer;
    GError* error = nullptr;
    GdkGLContext* context = gdk_window_create_gl_context(window, &error);
    if (context && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        // The string belongs to the GL context, so it is copied while that context is still
        // current.
        if (const GLubyte* text = glGetString(GL_RENDERER))
            renderer = reinterpret_cast<const char*>(text);
        gdk_gl_context_clear_current();
    }
    // Set when either creating or realizing the context failed; the renderer is then still empty.
    if (error) {
        LogInfo(std::string("no OpenGL for the reading views: ") + error->message);
        g_error_free(error);
    }
    if (context) g_object_unref(context);
    gdk_window_destroy(window);
    return renderer;
}

}  // namespace

// Compares in lower case and by substring, so "llvmpipe (256 bits)" matches. An empty string gives
// false, which is why DisplayHasHardwareGl tests for emptiness itself.
bool IsSoftwareGlRenderer(std::string_view renderer) {
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

bool DisplayHasHardwareGl() {
    static const bool hardware = [] {
        const std::string renderer = ProbeGlRenderer();
        const bool gpu = !renderer.empty() && !IsSoftwareGlRenderer(renderer);
        LogInfo(
            "OpenGL renderer of the display: " + (renderer.empty() ? "none" : renderer) +
            (gpu ? "; the reading views may composite" : "; the reading views do not composite"));
        return gpu;
    }();
    return hardware;
}

void ChooseWebCompositing() {
    static const bool chosen = [] {
        // WebKit reads the variable when it makes its first view, in this
        // process and in the web processes it starts.
        if (!DisplayHasHardwareGl()) {
            // The final 0 tells setenv not to overwrite a value already in the environment.
            setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
            LogInfo("no graphics processor: the reading views do not composite");
        }
        return true;
    }();
    (void)chosen;
}

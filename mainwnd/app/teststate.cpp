/*
 * Describes the interface at the moment of the call as text, one record a line: a kind word, then
 * fields parted by tabs. The report goes from the display and the wx windows to GTK's own pop-ups
 * and file choosers, which wx does not list, and then to the contents of the main frame. Little is
 * kept between calls: the paint counters live on the GTK widgets themselves, raised by draw
 * handlers that a hook on "realize" attaches. The hook therefore has to be set before the windows
 * whose first frames are to count. As GTK and wx are read directly, the report belongs on the GUI
 * thread.
 */
#include "mainwnd/app/teststate.h"

#include <gtk/gtk.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "controls/markup/htmlstatic.h"
#include "controls/skin/skintreectrl.h"
#include "controls/toolkit/commandids.h"
#include "controls/windows/mdiclient.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/quorvelview.h"

namespace {

// One field: no tab or line end may split the record.
std::string Field(const wxString& text) {
    // Working byte by byte is enough here: in UTF-8 these three characters do not occur inside a
    // longer one. Each becomes one space, so the length stays the same.
    std::string s = text.utf8_string();
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// The texts a mark-up label drew at its last paint.
wxString ShownText(const CHtmlStatic& label) {
    std::string text;
    for (const CHtmlTextStep& s : label.GetLayout().GetTextSteps()) text += s.text;
    return wxString::FromUTF8(text);
}

// The four numbers are parted by spaces, not tabs, so a rectangle is one field of its record: "10
// 20 300 40".
std::string Rect(const wxRect& r) {
    std::ostringstream out;
    out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
    return out.str();
}

// The client area on the screen, where the window's children are to lie.
wxRect ClientOnScreen(const wxWindow* w) {
    return wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
}

// A window that moves its children with its scroll bars: they may stand
// outside its client area until scrolled to.
bool ScrollsChildren(wxWindow* w) {
    // The scroll helper is a mix-in beside wxWindow, not derived from it, so only a dynamic cast
    // can find it.
    const auto* scrolled = dynamic_cast<wxScrollHelperBase*>(w);
    if (!scrolled) return false;
    const wxSize virt = w->GetVirtualSize(), client = w->GetClientSize();
    // Being able to scroll is not enough: a virtual size of 300 by 200 in a client area of 300 by
    // 400 gives false, one of 300 by 900 gives true.
    return virt.x > client.x || virt.y > client.y;
}

std::string ClassOf(const wxWindow* w) {
    // A class that does not declare wx's run-time type information is reported under its nearest
    // base class that does.
    const wxClassInfo* info = w->GetClassInfo();
    return info ? wxString(info->GetClassName()).utf8_string() : "?";
}

// The first tree view inside a widget, or null.
GtkTreeView* FindTreeView(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // Searches depth first and stops at the first hit. The list of children is a new one and is
    // freed afterwards; the widgets in it are not owned here.
    for (GList* c = children; c && !found; c = c->next) found = FindTreeView(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// A list pop-up as a menu of its rows: the text of each, where its model
// keeps one (a choice's list draws its texts itself: its rows are empty).
void ReportListPopup(std::ostream& out, int index, GtkWindow* window, GtkTreeView* list) {
    int wx = 0, wy = 0;
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_get_origin(gw, &wx, &wy);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(window), &a);
    out << "popup\t" << index << '\t' << Rect(wxRect(wx, wy, a.width, a.height)) << '\n';
    GtkTreeModel* model = gtk_tree_view_get_model(list);
    GtkTreeIter iter;
    // Row places are relative to the bin window, which moves as the list scrolls. Its origin is
    // added to them, not the pop-up's, so a scrolled list still gives the rows' places on the
    // screen.
    GdkWindow* bin = gtk_tree_view_get_bin_window(list);
    int bx = 0, by = 0;
    if (bin) gdk_window_get_origin(bin, &bx, &by);
    // A list without a model, or with an empty one, gives the pop-up's record and no rows.
    for (bool more = model && gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        // The first text column that holds a text.
        gchar* text = nullptr;
        for (int c = 0; c < gtk_tree_model_get_n_columns(model) && !(text && *text); ++c) {
            // Only string columns may be read into text: another type would be written through a
            // pointer of the wrong kind.
            if (gtk_tree_model_get_column_type(model, c) != G_TYPE_STRING) continue;
            // The model hands out a copy of the string. An empty one from an earlier column is
            // freed before the next is tried; the last one is freed at the end of the row.
            g_free(text);
            text = nullptr;
            gtk_tree_model_get(model, &iter, c, &text, -1);
        }
        const wxString label = wxString::FromUTF8(text ? text : "");
        GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
        GdkRectangle cell{};
        gtk_tree_view_get_background_area(list, path, nullptr, &cell);
        gtk_tree_path_free(path);
        // The fixed 1 and 0 stand where a menu's item has its enabled and checked fields, so both
        // kinds of pop-up share one record layout.
        out << "popupitem\t" << index << '\t'
            << Rect(wxRect(bx + cell.x, by + cell.y, cell.width, cell.height)) << "\t1\t0\t"
            << Field(label) << '\n';
        g_free(text);
    }
}

// The texts of the toolkit's own dialogs on the screen (the file chooser),
// whose widgets are no wx windows.
void ReportToolkitDialogs(std::ostream& out) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWidget* window = GTK_WIDGET(l->data);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !gtk_widget_get_mapped(window)) continue;
        // A std::function, so that the walk can call itself and its address can go through GTK's
        // untyped data pointer. The calls return before it goes out of scope.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            // A hidden widget ends its branch: the labels below it are not reported even if they
            // are themselves marked visible.
            if (!gtk_widget_get_visible(w)) return;
            if (GTK_IS_LABEL(w))
                out << "toolkitlabel\t"
                    << Field(wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(w)))) << '\n';
            // Unlike a plain listing of the children, forall also visits a container's internal
            // ones. The callback captures nothing, as a C function pointer requires, and gets the
            // walk through its data.
            if (GTK_IS_CONTAINER(w))
                gtk_container_forall(
                    GTK_CONTAINER(w),
                    [](GtkWidget* child, gpointer data) {
                        (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
                    },
                    &walk);
        };
        walk(window);
    }
    g_list_free(windows);
}

// The menus open on the screen: GTK's pop-up windows that hold a menu.
void ReportPopups(std::ostream& out) {
    GList* windows = gtk_window_list_toplevels();
    // Counts only the pop-ups that are reported. Menus and lists share the numbering, which ties
    // each item record to the pop-up record before it.
    int index = 0;
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        GtkWidget* menu = gtk_bin_get_child(GTK_BIN(window));
        if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP || !menu ||
            !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        if (!GTK_IS_MENU(menu)) {
            // A combo box's list that the theme shows as a list.
            if (GtkTreeView* list = FindTreeView(menu)) ReportListPopup(out, index++, window, list);
            continue;
        }
        auto screenRect = [](GtkWidget* w) {
            GtkAllocation a;
            gtk_widget_get_allocation(w, &a);
            int x = 0, y = 0;
            // The origin is that of the GDK window the widget draws in. For an item without its
            // own window the allocation is added: origin 100, 200 and allocation 0, 30 give 100,
            // 230. For a widget with one, the origin is already its place, and adding the
            // allocation would count the offset twice.
            if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_get_origin(gw, &x, &y);
            // A widget without a window of its own is placed in its parent's.
            if (gtk_widget_get_has_window(w)) a.x = a.y = 0;
            return wxRect(x + a.x, y + a.y, a.width, a.height);
        };
        out << "popup\t" << index << '\t' << Rect(screenRect(GTK_WIDGET(window))) << '\n';
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next) {
            GtkWidget* item = GTK_WIDGET(i->data);
            if (!gtk_widget_get_visible(item)) continue;
            // A separator is a kind of menu item in GTK too, so it is told apart first and written
            // as "-". The label of any other item belongs to the widget and is not freed.
            const bool separator = GTK_IS_SEPARATOR_MENU_ITEM(item);
            const char* label = separator || !GTK_IS_MENU_ITEM(item)
                                    ? nullptr
                                    : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
            const bool checked = GTK_IS_CHECK_MENU_ITEM(item) &&
                                 gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            out << "popupitem\t" << index << '\t' << Rect(screenRect(item)) << '\t'
                << (gtk_widget_is_sensitive(item) ? 1 : 0) << '\t' << (checked ? 1 : 0) << '\t'
                << (separator ? std::string("-") : Field(wxString::FromUTF8(label ? label : "")))
                << '\n';
        }
        g_list_free(items);
        ++index;
    }
    g_list_free(windows);
}

// The count is stored in the widget's object data as the pointer value itself, so it needs no
// memory of its own and goes away with the widget.
constexpr char kPaintsKey[] = "qv-test-paints";

// Counts the frames a top-level window draws: GTK draws a window's whole
// tree from its top-level widget, so one draw there is one frame.
gboolean OnTopLevelDrawn(GtkWidget* widget, cairo_t*, gpointer) {
    // A widget without a count yet gives a null pointer, which reads as 0.
    const guint frames = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), kPaintsKey));
    g_object_set_data(G_OBJECT(widget), kPaintsKey, GUINT_TO_POINTER(frames + 1));
    // FALSE lets the emission go on, so counting does not take the drawing away from other
    // handlers.
    return FALSE;
}

void CountPaintsOf(GtkWidget* widget) {
    // The hook passes in widgets of all sorts, and the same window can come again with each
    // report. The mark keeps a second handler off it, which would count every frame twice.
    if (!widget || !gtk_widget_is_toplevel(widget) ||
        g_object_get_data(G_OBJECT(widget), "qv-test-counted"))
        return;
    g_object_set_data(G_OBJECT(widget), "qv-test-counted", GUINT_TO_POINTER(1));
    g_signal_connect_after(widget, "draw", G_CALLBACK(OnTopLevelDrawn), nullptr);
}

// Every top-level widget made from now on gets the counter before it can
// draw: GTK emits "draw" only to widgets with a handler, so a hook on that
// signal itself would miss them.
gboolean OnRealizeEmission(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    // The first value of an emission is the object it is made on.
    GObject* object = count ? static_cast<GObject*>(g_value_get_object(&params[0])) : nullptr;
    if (object && GTK_IS_WIDGET(object)) CountPaintsOf(GTK_WIDGET(object));
    // TRUE keeps the hook in place; FALSE would remove it after the first widget.
    return TRUE;
}

// Where a top-level window stands, its frame included, as the display has
// it now: the toolkit's own figure follows the window manager's moves only
// once their notice has come (a window shown without the focus may keep
// the place it was made at for a while), while the places of its children
// are read from the display.
wxRect TopOnScreen(wxWindow* w) {
    GtkWidget* widget = w->GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    // A window that is not realized or not visible has no place on the display to ask for, so the
    // toolkit's figure is used.
    if (!window || !gdk_window_is_visible(window)) return w->GetScreenRect();
    GdkRectangle r{};
    gdk_window_get_frame_extents(window, &r);
    return wxRect(r.x, r.y, r.width, r.height);
}

// A window made before the counting began (the frame) counts from its
// first report on.
unsigned PaintsOf(wxWindow* w) {
    GtkWidget* widget = w->GetHandle();
    // Attaching comes before reading, so a window met here for the first time reports 0 and its
    // later frames are counted. On a window already counted this call changes nothing.
    CountPaintsOf(widget);
    return widget ? GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), kPaintsKey)) : 0;
}

void ReportWindows(std::ostream& out) {
    // Indexes number the shown windows in wx's order, so they can differ from one report to the
    // next. The -1 values remain when no window is active or none of the listed children has the
    // focus.
    int top = 0, active = -1;
    int focusTop = -1, focusWin = -1;
    const wxWindow* focus = wxWindow::FindFocus();
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShown()) continue;
        if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(w); tlw && tlw->IsActive()) active = top;
        out << "top\t" << top << '\t' << ClassOf(w) << '\t' << Rect(TopOnScreen(w)) << '\t'
            << Field(w->GetLabel()) << '\t' << Rect(ClientOnScreen(w)) << '\t' << PaintsOf(w)
            << '\n';
        // Numbers the children afresh in each top-level window, parents before their children. A
        // panel holding a button, followed by a second panel, gives the indexes 0, 1, 2 with the
        // parents -1, 0, -1.
        int next = 0;
        std::function<void(wxWindow*, int)> walk = [&](wxWindow* parent, int parentIndex) {
            for (wxWindow* c : parent->GetChildren()) {
                // A dialog is also a child of its owner but has a record of its own as a top-level
                // window. A hidden child is left out with everything inside it.
                if (c->IsTopLevel() || !c->IsShown()) continue;
                const int index = next++;
                if (c == focus) {
                    focusTop = top;
                    focusWin = index;
                }
                // A text box shows its text, a mark-up label what it drew,
                // a choice its chosen entry.
                const auto* entry = dynamic_cast<wxTextEntryBase*>(c);
                const auto* markup = dynamic_cast<CHtmlStatic*>(c);
                const auto* choice = dynamic_cast<wxChoice*>(c);
                // The order of the tests matters: under GTK a combo box is both a text entry and a
                // choice, and taking the entry first reports what stands in its box.
                const wxString label = entry    ? entry->GetValue()
                                       : markup ? ShownText(*markup)
                                       : choice ? choice->GetStringSelection()
                                                : c->GetLabel();
                out << "win\t" << top << '\t' << index << '\t' << parentIndex << '\t' << ClassOf(c)
                    << '\t' << CommandFromWxId(c->GetId()) << '\t' << Rect(c->GetScreenRect())
                    << '\t' << Field(label) << '\t' << (c->IsEnabled() ? 1 : 0) << '\t'
                    << Rect(ClientOnScreen(c)) << '\t' << (ScrollsChildren(c) ? 1 : 0) << '\n';
                // The child's index becomes the parent index of the records below it.
                walk(c, index);
            }
        };
        walk(w, -1);
        ++top;
    }
    out << "active\t" << active << '\n';
    out << "focus\t" << focusTop << '\t' << focusWin << '\n';
    ReportPopups(out);
    ReportToolkitDialogs(out);
}

// A reading view's activity for its page on show, four fields.
std::string Activity(const CQuorvelView& view) {
    const CQuorvelView::CActivity& a = view.GetActivity();
    std::ostringstream out;
    out << a.calls << '\t' << a.notices << '\t' << a.leaves << '\t' << a.refused;
    return out.str();
}

void ReportMenu(std::ostream& out, CMainFrame& frame, wxMenu* menu, const std::string& path) {
    int i = 0;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // The path names an item by its positions: "2.0.3" is the fourth entry of the submenu that
        // is the first entry of the third menu. Separators count too, though they do nothing.
        const std::string here = path + "." + std::to_string(i++);
        const char* kind = item->IsSeparator() ? "separator"
                           : item->IsSubMenu() ? "submenu"
                                               : "item";
        const UINT id = CommandFromWxId(item->GetId());
        // The state the menu takes when it opens: the command's rule.
        const bool enabled =
            item->IsSubMenu() || item->IsSeparator()
                ? item->IsEnabled()
                : (frame.GetCommandRouter().IsKnown(id) ? frame.GetCommandRouter().IsEnabled(id)
                                                        : item->IsEnabled());
        // A submenu is written with command 0. Its record comes before those of its entries.
        out << "menu\t" << here << '\t' << kind << '\t' << (item->IsSubMenu() ? 0 : id) << '\t'
            << (enabled ? 1 : 0) << '\t' << Field(item->GetItemLabel()) << '\n';
        if (item->IsSubMenu()) ReportMenu(out, frame, item->GetSubMenu(), here);
    }
}

// Each part is looked up on its own and left out when the frame does not have it, so a missing
// pane shortens the report without stopping it.
void ReportFrame(std::ostream& out, CMainFrame& frame) {
    out << "frame\t" << Rect(TopOnScreen(&frame)) << '\t' << (frame.IsMaximized() ? 1 : 0) << '\t'
        << (frame.IsIconized() ? 1 : 0) << '\t' << frame.GetRefreshTicks() << '\n';

    // Only toolbars that are direct children of the frame are found here, not those deeper in its
    // panes.
    for (wxWindow* child : frame.GetChildren()) {
        auto* bar = dynamic_cast<wxAuiToolBar*>(child);
        if (!bar) continue;
        for (size_t i = 0; i < bar->GetToolCount(); ++i) {
            wxAuiToolBarItem* t = bar->FindToolByIndex(static_cast<int>(i));
            if (!t || t->GetKind() == wxITEM_SEPARATOR) continue;
            // The rectangle is looked up by the tool's wx id and is relative to the bar; the
            // command written is that id translated.
            const wxRect r = bar->GetToolRect(t->GetId());
            out << "tool\t" << Field(bar->GetName()) << '\t' << CommandFromWxId(t->GetId()) << '\t'
                << (t->GetBitmapBundle().IsOk() ? 1 : 0) << '\t' << (t->GetWindow() ? 1 : 0) << '\t'
                << Field(t->GetShortHelp()) << '\t'
                << Rect(wxRect(bar->ClientToScreen(r.GetTopLeft()), r.GetSize())) << '\n';
        }
    }

    if (wxStatusBar* status = frame.GetStatusBar()) {
        for (int i = 0; i < status->GetFieldsCount(); ++i) {
            wxRect r;
            status->GetFieldRect(i, r);
            r.SetPosition(status->ClientToScreen(r.GetPosition()));
            out << "status\t" << i << '\t' << Rect(r) << '\t' << Field(status->GetStatusText(i))
                << '\n';
        }
    }

    CMdiClient* background = nullptr;
    // Searches depth first from the frame. Once a background is found no further window is
    // entered, so the first one stands. Other top-level windows are not searched.
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        if (auto* b = dynamic_cast<CMdiClient*>(w)) background = b;
        for (wxWindow* c : w->GetChildren())
            if (!background && !c->IsTopLevel()) find(c);
    };
    find(&frame);
    if (background) {
        const wxRect pic = background->GetPictureRect();
        out << "background\t" << (frame.IsBackgroundShown() ? 1 : 0) << '\t'
            << (background->IsAnimating() ? 1 : 0) << '\t'
            << Rect(wxRect(background->ClientToScreen(pic.GetTopLeft()), pic.GetSize())) << '\n';
    }

    if (CReadingTabs* tabs = frame.GetReadingTabs()) {
        for (size_t i = 0; i < tabs->GetPageCount(); ++i) {
            wxRect r;
            // A tab for which no rectangle can be had is still listed, with "0 0 0 0", so the page
            // numbers stay without gaps.
            if (!tabs->GetTabScreenRect(tabs->GetPage(i), r)) r = wxRect();
            out << "tab\t" << i << '\t' << Rect(r) << '\t' << Field(tabs->GetPageText(i)) << '\t'
                << tabs->GetTabImage(tabs->GetPage(i));
            auto* child = dynamic_cast<CChildFrame*>(tabs->GetPage(i));
            // The four activity fields are added only for a page with an active view: such a
            // record has nine fields with its kind word, another has five.
            if (CQuorvelView* view = child ? child->GetActiveView() : nullptr)
                out << '\t' << Activity(*view);
            out << '\n';
        }
    }
    if (CQuorvelView* view = frame.GetActiveHtmlView()) {
        wxWebView* web = view->GetWebView();
        // The busy field is 1 while the web view loads or the view itself renders; either alone is
        // enough. Without a web view the address is empty and the place is the reading view's own.
        out << "view\t" << view->GetContentId() << '\t' << view->GetViewMode() << '\t'
            << (view->IsProgramPage() ? 1 : 0) << '\t'
            << ((web && web->IsBusy()) || view->IsRendering() ? 1 : 0) << '\t'
            << Field(web ? web->GetCurrentURL() : wxString()) << '\t'
            << Rect(web ? web->GetScreenRect() : view->GetScreenRect()) << '\t' << Activity(*view)
            << '\n';
    }

    if (CBlogChannelPane* pane = frame.GetBlogChannelPane()) {
        CSkinTreeCtrl* tree = pane->GetTree();
        // Writes an item before its children and does not write the root itself. The records carry
        // no depth, only this order.
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
            for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
                const CBlogNodeData* data = pane->GetModel().GetNodeData(c);
                wxRect r;
                // Four dashes hold the field of the rectangle when the item has no place on the
                // screen, so the fields after it do not shift.
                std::string place = "- - - -";
                if (tree->IsShownOnScreen() && tree->GetItemRect(c, &r, true)) {
                    r.SetPosition(tree->ClientToScreen(r.GetPosition()));
                    place = Rect(r);
                }
                // An item without data is still written, with the id -1 and as no group.
                out << "tree\t" << (data ? data->blogId : -1) << '\t'
                    << (data && data->isGroup ? 1 : 0) << '\t' << (tree->GetItemBold(c) ? 1 : 0)
                    << '\t' << place << '\t' << Field(wxString::FromUTF8(tree->GetItemText(c)))
                    << '\n';
                walk(c);
            }
        };
        if (HTREEITEM root = tree->GetRootItem()) walk(root);
    }

    // The tabs of the panes on the left, and the favourites tree.
    for (UINT pane : {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ACCOUNT_PANE}) {
        wxWindow* page = frame.GetPanePage(pane);
        auto* group = page ? dynamic_cast<wxAuiNotebook*>(page->GetParent()) : nullptr;
        wxAuiTabCtrl* tabs = nullptr;
        int index = -1;
        // FindTab fills in both the tab strip and the page's index in it, so the index is valid
        // only after it succeeds. A page outside a notebook, or one whose strip is not on the
        // screen, gets no record.
        if (!group || !group->FindTab(page, &tabs, &index) || !tabs || !tabs->IsShownOnScreen())
            continue;
        wxRect r = tabs->GetPage(index).rect;
        r.SetPosition(tabs->ClientToScreen(r.GetPosition()));
        out << "panetab\t" << pane << '\t' << Rect(r) << '\n';
    }
    if (CFavoritesPane* fav = frame.GetFavoritesPane()) {
        CSkinTreeCtrl* tree = fav->GetTree();
        // The same walk as for the blog tree: parents first, the root left out. An item without
        // data has kind 0.
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
            for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
                const CFavNodeData* data = fav->GetModel().GetNodeData(c);
                wxRect r;
                std::string place = "- - - -";
                if (tree->IsShownOnScreen() && tree->GetItemRect(c, &r, true)) {
                    r.SetPosition(tree->ClientToScreen(r.GetPosition()));
                    place = Rect(r);
                }
                out << "favtree\t" << (data ? data->kind : 0) << '\t' << place << '\t'
                    << Field(wxString::FromUTF8(tree->GetItemText(c))) << '\n';
                walk(c);
            }
        };
        if (HTREEITEM root = tree->GetRootItem()) {
            walk(root);
        }
    }

    if (CItemListPane* pane = frame.GetItemListPane()) {
        const CItemListModel& model = pane->GetModel();
        CSkinListCtrl* list = pane->GetShownList();
        const int mode = model.GetMode();
        const int top = list->GetTopIndex(), page = list->GetCountPerPage();
        // At most the first 500 rows are written, which bounds the report for a long list.
        for (int i = 0; i < std::min(list->GetItemCount(), 500); ++i) {
            const CItemListRow* row = model.GetRow(i);
            std::string place = "- - - -";
            // Only rows on the page in view have a place: with top 10 and 20 rows a page these are
            // rows 10 to 29. The others keep the dashes.
            if (list->IsShownOnScreen() && i >= top && i < top + page) {
                wxRect r = list->GetItemRect(i);
                r.SetPosition(list->ClientToScreen(r.GetPosition()));
                r.width = std::min(r.width, list->GetClientSize().x - r.x);
                place = Rect(r);
            }
            const bool header = model.IsGroupRow(i);
            // A header counts as neither read nor important, and a row the model does not give is
            // treated alike. In mode 1 any other row counts as read; in mode 0 its item decides.
            const bool read = row && !header && (mode == 1 || row->item.read);
            const bool important = row && !header && mode == 0 && row->item.importmant;
            // Two texts end the record: the first column as the list control gives it, and the
            // title as the model gives it, from the title column of the present mode.
            out << "row\t" << mode << '\t' << i << '\t' << (header ? 1 : 0) << '\t'
                << ((list->GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) ? 1 : 0) << '\t'
                << (read ? 1 : 0) << '\t' << (important ? 1 : 0) << '\t' << place << '\t'
                << Field(wxString::FromUTF8(list->GetItemText(i, 0))) << '\t'
                << Field(wxString::FromUTF8(
                       model.GetShownText(i, mode == 1 ? static_cast<int>(kFavColTitle)
                                                       : static_cast<int>(kColTitle))))
                << '\n';
        }
    }

    if (wxMenuBar* bar = frame.GetMenuBar()) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
            // A menu of the bar is written like a submenu that is enabled, with its position as
            // the whole path; its entries extend that path.
            out << "menu\t" << i << "\tsubmenu\t0\t1\t" << Field(bar->GetMenuLabel(i)) << '\n';
            ReportMenu(out, frame, bar->GetMenu(i), std::to_string(i));
        }
    }
}

}  // namespace

// The caller's number opens the report, so a reader can tell one report from the next. The size is
// that of the first display only. With a null frame the windows are still reported, but none of
// the frame's parts.
std::string BuildTestStateReport(CMainFrame* frame, unsigned number) {
    std::ostringstream out;
    out << "state\t" << number << '\n';
    const wxRect display = wxDisplay(0u).GetGeometry();
    out << "display\t" << display.width << ' ' << display.height << '\n';
    ReportWindows(out);
    if (frame) ReportFrame(out, *frame);
    return out.str();
}

void CountTopLevelPaints() {
    // The signal exists once GTK's widget class is loaded; if the lookup gives 0, no hook is set.
    // The hook is not removed again, so it stays for the rest of the run.
    if (const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET))
        g_signal_add_emission_hook(realize, 0, OnRealizeEmission, nullptr, nullptr);
}

std::string TestStateFile() {
    const char* path = std::getenv("QV_TEST_STATE_FILE");
    // An unset variable and an empty one give the same result, an empty string. The text is
    // copied, so a later change to the environment does not reach it.
    return path && *path ? path : std::string();
}

// Where the reading views' web views live: one WebKit web process for the
// pages the program makes, started ahead of the first page.
//
// WebKit gives every web view that is not related to another one a web
// process of its own, some 40 MiB each; wxWidgets makes its web views
// unrelated. Every reading view's web view is made here instead, related to
// the newest reading view on a program page, or while there is none to a
// hidden web view that only shows the blank page (the anchor, which goes
// once a reading view holds the process), so that the reading windows'
// program pages share one process. A web page of the Internet still gets a
// process of its own (WebKit swaps the process when a view goes to another
// site), and since a view is related only to a blank or program page,
// the program's pages never share a process with a web site. The process
// starts before wxWidgets asks for its web extension, so the wxWebView
// calls served by that extension (HasSelection, GetSelectedText,
// GetSelectedSource, GetPageText, DeleteSelection, ClearSelection) answer
// nothing in these views; the program makes none of them.
//
// Starting WebKit's web and network processes costs the better part of a
// second; PrewarmReadingWebViews starts them while the frame is idle, so that
// the user's first item does not wait for them.
#pragma once

class wxWebView;
class wxWindow;

// Makes the choices that must come before the first web view (compositing,
// the web context's caches), then the anchor, which starts the web process
// with its blank page; nothing while a reading view holds the process.
void PrewarmReadingWebViews();

// A web view for a reading view under parent, in the program pages' web
// process (started first when there is none); null when none can be made.
wxWebView* NewReadingWebView(wxWindow* parent);

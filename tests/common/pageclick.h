// The user's click on an element of the page in a reading view, as the user
// gives it: the element's place is asked of the page, and the click goes
// through the display's test extension to the view on the screen.
// A page may open a window or a dialog only in answer to such a click.
// Header-only.
#pragma once

#include <wx/evtloop.h>
#include <wx/webview.h>

#include <cstdio>
#include <string>

#include "mainwnd/reading/quorvelview.h"
#include "userinput.h"

namespace qvtest {

// False when the element is not there or the click could not be given.
inline bool ClickPageElement(CQuorvelView* view, const std::string& id) {
    wxWebView* web = view ? view->GetWebView() : nullptr;
    std::string at;
    if (!web || !view->RunScript("(function () { var r = document.getElementById('" + id +
                                     "').getBoundingClientRect();"
                                     " return Math.round(r.left + r.width / 2) + ' ' +"
                                     " Math.round(r.top + r.height / 2); })()",
                                 &at))
        return false;
    int x = 0, y = 0;
    if (std::sscanf(at.c_str(), "%d %d", &x, &y) != 2) return false;
    return Click(web->GetScreenPosition() + wxPoint(x, y));
}

}  // namespace qvtest

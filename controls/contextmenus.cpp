/*
 * Builds the popup menus of the lists and trees and shows prompts for their items in a frame.
 * LoadContextMenu picks a table by popup index, and Build turns it into a wxMenu with ids from
 * WxIdFromCommand. BindMenuPrompts goes the other way: it maps a highlighted item's id back to its
 * command and shows the text from CommandPrompt.
 */
#include "controls/contextmenus.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <initializer_list>

#include "controls/commandids.h"
#include "controls/wxtext.h"
#include "core/app/stringtable.h"

namespace {

// One row of a menu table. The text of a separator is not read, so it may be null.
struct CEntry {
    UINT cmd;  // 0: a separator
    const char* text;
};

std::unique_ptr<wxMenu> Build(std::initializer_list<CEntry> entries) {
    auto menu = std::make_unique<wxMenu>();
    for (const CEntry& e : entries) {
        if (e.cmd == 0)
            menu->AppendSeparator();
        else
            menu->Append(WxIdFromCommand(e.cmd), WxFromUtf8(e.text));
    }
    return menu;
}

}  // namespace

// Each successful call builds a new menu that the caller owns. Any other menu id, or an index
// without a case, gives null, so test the result before use.
std::unique_ptr<wxMenu> LoadContextMenu(UINT menuId, int popupIndex) {
    if (menuId != IDR_CONTEXT_MENUS) return nullptr;
    switch (popupIndex) {
        case 4:  // the feed items list
            return Build({{32801, "标记为未读"},
                          {32802, "标记为已读"},
                          {32803, "标记为重要"},
                          {32804, "标记为非重要"},
                          {0, nullptr},
                          {32904, "展开当前节点"},
                          {32905, "折叠当前节点"},
                          {0, nullptr},
                          {32852, "删除日记"},
                          {32903, "删除日记组"},
                          {32889, "删除日记列表"},
                          {0, nullptr},
                          {32791, "日记收藏"},
                          {32797, "日记保存"},
                          {0, nullptr},
                          {32907, "复制网址到剪贴板"},
                          {32908, "定位日记到博客"}});
        case 5:  // the blog channel tree
            return Build({{32841, "新建博客"},
                          {32778, "新建博客树"},
                          {32864, "浏览服务器博客"},
                          {0, nullptr},
                          {32784, "刷新当前博客"},
                          {32785, "停止刷新"},
                          {0, nullptr},
                          {32786, "删除博客"},
                          {0, nullptr},
                          {32919, "把全部日记标志为已读"},
                          {32920, "删除已读且非重要的日记"},
                          {0, nullptr},
                          {32842, "属性"},
                          {32921, "扩展属性"}});
        case 6:  // the favourite items list
            // Command 32797 is also in popup 4 under another caption: captions belong to the
            // popup, not to the command.
            return Build({{32797, "保存网页内容"},
                          {0, nullptr},
                          {32793, "删除日记收藏"},
                          {32898, "删除网页收藏"},
                          {32896, "删除历史浏览"},
                          {32900, "删除本地存储"},
                          {32902, "删除历史消息"},
                          {0, nullptr},
                          {32907, "复制网址到剪贴板"}});
        case 7:  // the favourites tree
            return Build({{32792, "添加日记收藏夹"},
                          {0, nullptr},
                          {32794, "删除日记收藏夹"},
                          {32895, "删除网页收藏夹"},
                          {32897, "删除历史浏览夹"},
                          {0, nullptr},
                          {32912, "整理日记收藏夹"},
                          {32901, "修改日记收藏夹"},
                          {32853, "整理网页收藏夹"},
                          {32899, "刷新历史浏览夹"}});
        case 11:  // the check tree of the organisers
            return Build({{32909, "选择"}, {32910, "不选择"}});
        default:
            return nullptr;
    }
}

// Keeps the part of the string before the first line break: "Open a file\nOpen" gives "Open a
// file". Without a line break, find returns npos and substr keeps the whole text.
std::string CommandPrompt(UINT cmd) {
    const std::string text = LoadResString(cmd);
    return text.substr(0, text.find('\n'));
}

// Call this once the menu is complete, because submenus added later get no handlers. A null frame
// binds nothing.
void BindMenuPrompts(wxMenu& menu, wxFrame* frame) {
    if (!frame) return;
    // The handlers live as long as the menu and may outlast the frame; the weak reference turns
    // null when the frame is destroyed.
    wxWeakRef<wxFrame> target(frame);
    menu.Bind(wxEVT_MENU_HIGHLIGHT, [target](wxMenuEvent& e) {
        if (!target) return;
        const int id = e.GetMenuId();
        // A highlight on a separator, or on no item, clears the prompt instead of looking up a
        // command.
        const bool item = id != wxID_SEPARATOR && id != wxID_NONE;
        target->DoGiveHelp(item ? WxFromUtf8(CommandPrompt(CommandFromWxId(id))) : wxString(),
                           true);
    });
    menu.Bind(wxEVT_MENU_CLOSE, [target](wxMenuEvent& e) {
        // False tells the frame that the help is over, so that it can bring back its earlier
        // status text.
        if (target) target->DoGiveHelp(wxEmptyString, false);
        e.Skip();
    });
    for (wxMenuItem* item : menu.GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu()) BindMenuPrompts(*sub, frame);
}

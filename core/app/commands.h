// The program's commands, each defined once: its name, its number (what its
// menus, tool bars, keys and window messages carry), its key in the main
// frame's accelerator table, and its string: the status-bar prompt and,
// after "\n", the tooltip. Numbers below 0x4000 are the controls of the
// browse tool bar; 32771 and up the program's own commands; 57600 and up
// the frame commands; 61446 and up the docking panes.
//
// The resources under res/ (menus, tool bars) name commands by these names;
// the accelerator table and the strings of the commands are made from this
// list. A command is added here, then named where it is shown.
#pragma once

#include <span>
#include <string_view>

#include "platform/wintypes.h"

// X(name, number, key, string)
#define QV_COMMAND_LIST(X)                                                               \
    X(ID_GO, 1, "", "转到地址栏中的网址\n转到")                                          \
    X(ID_SEARCH_BOX, 116, "", "输入要在网上搜索的文字\n搜索")                            \
    X(ID_ADDRESS_BOX, 117, "", "输入要打开的网址\n地址")                                 \
    X(ID_STYLE_MENU_BUTTON, 118, "", "选择日记的显示样式\n显示样式")                     \
    X(ID_TEXT_SIZE_MENU_BUTTON, 258, "", "改变网页的文字大小\n文字大小")                 \
    X(ID_NEW_BLOG_GROUP, 32778, "", "新建一个博客组\n新建博客组")                        \
    X(ID_REFRESH_SELECTED_BLOG, 32784, "F5", "刷新当前选中的博客\n刷新当前博客")         \
    X(ID_STOP_REFRESH, 32785, "", "停止刷新博客\n停止刷新")                              \
    X(ID_DELETE_BLOG, 32786, "", "删除选中的博客或博客组\n删除博客")                     \
    X(ID_DELETE_BLOG_NODE, 32787, "", "删除选中的博客或博客组\n删除博客")                \
    X(ID_COLLECT_ITEM, 32791, "Ctrl+B", "将博客日记添加到博客收藏夹\n日记收藏")          \
    X(ID_NEW_FAV_FOLDER, 32792, "", "新建日记收藏夹\n日记收藏夹")                        \
    X(ID_DELETE_FAV_ITEMS, 32793, "", "删除日记收藏\n删除日记收藏")                      \
    X(ID_DELETE_FAV_FOLDER, 32794, "", "删除选中的日记收藏夹\n删除日记收藏夹")           \
    X(ID_SAVE_PAGE, 32797, "Ctrl+S", "将网页内容保存到本地\n日记保存")                   \
    X(ID_MARK_UNREAD, 32801, "", "将当前日记标记为未读\n为未读")                         \
    X(ID_MARK_READ, 32802, "", "将当前日记标记为已读\n为已读")                           \
    X(ID_MARK_IMPORTANT, 32803, "Ctrl+I", "将当前日记标记为重要\n为重要")                \
    X(ID_MARK_UNIMPORTANT, 32804, "", "将当前日记标记为非重要\n为非重要")                \
    X(ID_SEARCH_ITEMS, 32805, "Ctrl+G", "搜索日记\n搜索日记")                            \
    X(ID_FULL_SCREEN, 32806, "F11", "全屏显示或退出全屏\n全屏显示")                      \
    X(ID_IMPORT_BLOGS, 32809, "", "从本地文件导入博客\n导入博客")                        \
    X(ID_DOWNLOAD_BLOGS, 32810, "", "从服务器端下载博客\n下载博客")                      \
    X(ID_EXPORT_BLOGS, 32811, "", "把博客导出到本地文件\n导出博客")                      \
    X(ID_UPLOAD_BLOGS, 32812, "", "把博客上传到服务器端\n上传博客")                      \
    X(ID_IMPORT_FAVORITES, 32813, "", "从本地文件导入收藏\n导入收藏")                    \
    X(ID_DOWNLOAD_FAVORITES, 32814, "", "从服务器端下载收藏\n下载收藏")                  \
    X(ID_EXPORT_FAVORITES, 32815, "", "把收藏导出到本地文件\n导出收藏")                  \
    X(ID_UPLOAD_FAVORITES, 32816, "", "把收藏上传到服务器端\n上传收藏")                  \
    X(ID_BROWSER_BACK, 32821, "", "后退到上一页\n后退")                                  \
    X(ID_BROWSER_FORWARD, 32822, "", "前进到下一页\n前进")                               \
    X(ID_BROWSER_STOP, 32823, "", "停止打开网页\n停止")                                  \
    X(ID_BROWSER_REFRESH, 32824, "", "刷新当前网页\n刷新")                               \
    X(ID_BROWSER_PRINT, 32825, "Ctrl+P", "打印当前网页\n打印")                           \
    X(ID_BROWSER_HOME, 32826, "", "打开主页\n主页")                                      \
    X(ID_NEW_BLOG, 32841, "Ctrl+N", "新建一个博客\n新建博客")                            \
    X(ID_BLOG_PROPERTIES, 32842, "F2", "查看选中博客的属性\n属性")                       \
    X(ID_CHECK_NEW_VERSION, 32843, "", "查看新版本\n查看新版本")                         \
    X(ID_LOGON, 32845, "", "登陆KX服务器\n登陆")                                         \
    X(ID_EDIT_BASIC_INFO, 32846, "", "修改基本信息\n修改基本信息")                       \
    X(ID_EDIT_PICTURE, 32847, "", "修改图片\n修改图片")                                  \
    X(ID_EDIT_DETAILS, 32848, "", "修改详细信息\n修改详细信息")                          \
    X(ID_EDIT_PASSWORD, 32849, "", "修改密码\n修改密码")                                 \
    X(ID_SYSTEM_SETTINGS, 32850, "", "修改系统设置\n系统设置")                           \
    X(ID_DELETE_ITEMS, 32852, "", "删除当前选择的日记\n删除日记")                        \
    X(ID_ORGANIZE_WEB_FAVORITES, 32853, "", "整理网页收藏夹\n整理网页收藏夹")            \
    X(ID_MY_BLOG_PROPERTIES, 32854, "", "查看我的博客属性\n属性")                        \
    X(ID_OPEN_IN_BROWSER, 32856, "F8", "在新窗口中打开当前网页\n在新窗口打开")           \
    X(ID_NOTE_FONT_NAME, 32857, "", "")                                                  \
    X(ID_NOTE_FONT_SIZE, 32858, "", "")                                                  \
    X(ID_NOTE_BOLD, 32859, "", "")                                                       \
    X(ID_NOTE_ITALIC, 32860, "", "")                                                     \
    X(ID_NOTE_UNDERLINE, 32861, "", "")                                                  \
    X(ID_NOTE_COLOR, 32862, "", "")                                                      \
    X(ID_NOTE_EMOTICON, 32863, "", "")                                                   \
    X(ID_BROWSE_SERVER_BLOGS, 32864, "", "浏览服务器上的博客\n浏览服务器博客")           \
    X(ID_TEXT_SIZE_LARGEST, 32866, "", "网页文字最大\n最大")                             \
    X(ID_TEXT_SIZE_LARGER, 32867, "", "网页文字较大\n较大")                              \
    X(ID_TEXT_SIZE_MEDIUM, 32868, "", "网页文字中等\n中")                                \
    X(ID_TEXT_SIZE_SMALLER, 32869, "", "网页文字较小\n较小")                             \
    X(ID_TEXT_SIZE_SMALLEST, 32870, "", "网页文字最小\n最小")                            \
    X(ID_PUBLISH_BLOG, 32872, "", "发布我的博客\n发布我的博客")                          \
    X(ID_NEW_WINDOW, 32873, "F6", "新建一个浏览窗口\n新建窗口")                          \
    X(ID_MSG_COPY, 32874, "", "拷贝选中的文字\n拷贝")                                    \
    X(ID_MSG_SELECT_ALL, 32875, "", "选中全部文字\n全选")                                \
    X(ID_SHOW_MAIN_WINDOW, 32876, "", "显示浏览器主界面\n显示主界面")                    \
    X(ID_REFRESH_ALL_BLOGS, 32877, "", "刷新全部博客\n刷新全部博客")                     \
    X(ID_SHOW_COLLECTION_BOX, 32879, "", "显示或隐藏收集框\n收集框显示")                 \
    X(ID_CHARSET_GB2312, 32880, "", "用简体中文显示\n简体中文")                          \
    X(ID_CHARSET_BIG5, 32881, "", "用繁体中文显示\n繁体中文")                            \
    X(ID_CHARSET_UTF8, 32882, "", "用 Unicode 显示\nUnicode")                            \
    X(ID_EDIT_MEDIA, 32883, "", "修改多媒体\n修改多媒体")                                \
    X(ID_PREV_ITEM, 32884, "F3", "查看上一条日记\n上一条日记")                           \
    X(ID_NEXT_ITEM, 32885, "F4", "查看下一条日记\n下一条日记")                           \
    X(ID_FIRST_ITEM, 32886, "", "查看第一条日记\n第一条日记")                            \
    X(ID_LAST_ITEM, 32887, "", "查看最后一条日记\n最后一条日记")                         \
    X(ID_EXIT_PROGRAM, 32888, "", "退出程序\n退出")                                      \
    X(ID_DELETE_ITEM_LIST, 32889, "", "删除当前日记列表中的所有日记\n删除日记列表")      \
    X(ID_MESSAGE_TEXT, 32890, "", "")                                                    \
    X(ID_MESSAGE_FILE, 32891, "", "")                                                    \
    X(ID_MESSAGE_MAIL, 32892, "", "")                                                    \
    X(ID_MESSAGE_HOME, 32893, "", "")                                                    \
    X(ID_RECEIVE_MESSAGES, 32894, "", "接收KX服务器的留言\n接收留言")                    \
    X(ID_DELETE_WEB_FAV_FOLDER, 32895, "", "删除选中的网页收藏夹\n删除网页收藏夹")       \
    X(ID_DELETE_HISTORY_ROWS, 32896, "", "删除历史浏览页\n删除历史浏览")                 \
    X(ID_DELETE_HISTORY_FOLDER, 32897, "", "删除选中的历史浏览夹\n删除历史浏览夹")       \
    X(ID_DELETE_WEB_FAVORITES, 32898, "", "删除收藏的网页\n删除网页收藏")                \
    X(ID_REFRESH_HISTORY, 32899, "", "刷新历史浏览夹\n刷新历史浏览夹")                   \
    X(ID_DELETE_LOCAL_FILES, 32900, "", "删除本地存储\n删除本地存储")                    \
    X(ID_RENAME_FAV_FOLDER, 32901, "", "修改日记收藏夹的名称\n修改日记收藏夹")           \
    X(ID_DELETE_MESSAGES, 32902, "", "删除历史消息\n删除历史消息")                       \
    X(ID_DELETE_ITEM_GROUP, 32903, "", "删除日记列表中的分组\n删除日记组")               \
    X(ID_EXPAND_GROUP, 32904, "", "展开当前节点\n展开当前节点")                          \
    X(ID_COLLAPSE_GROUP, 32905, "", "折叠当前节点\n折叠当前节点")                        \
    X(ID_TOGGLE_NEW_ITEM_POPUP, 32906, "", "打开或关闭新日记提示\n新日记提示")           \
    X(ID_COPY_ITEM_URL, 32907, "", "复制当前日记的URL到剪贴板\n复制网址")                \
    X(ID_LOCATE_ITEM_BLOG, 32908, "", "日记定位到博客树节点\n定位日记到博客")            \
    X(ID_CHECK_SELECT, 32909, "", "选择当前项\n选择")                                    \
    X(ID_CHECK_UNSELECT, 32910, "", "不选择当前项\n不选择")                              \
    X(ID_ORGANIZE_BLOG_TREE, 32911, "", "整理博客树\n整理博客树")                        \
    X(ID_ORGANIZE_FAVORITES, 32912, "", "整理日记收藏夹\n整理日记收藏夹")                \
    X(ID_ADD_WEB_FAVORITE, 32913, "", "把当前网页添加到网页收藏夹\n添加到网页收藏夹")    \
    X(ID_FAV_FOLDERS_MENU, 32914, "", "打开日记收藏夹中的日记\n日记收藏夹")              \
    X(ID_WEB_FAVORITES_MENU, 32915, "", "打开网页收藏夹中的网页\n网页收藏夹")            \
    X(ID_MARK_ALL_READ, 32919, "", "把全部日记标志为已读\n全部标志为已读")               \
    X(ID_DELETE_READ_ITEMS, 32920, "", "删除已读且非重要的日记\n删除已读日记")           \
    X(ID_BLOG_INTERVAL, 32921, "", "设置博客的刷新间隔\n扩展属性")                       \
    X(ID_WORK_OFFLINE, 32922, "", "脱机工作或联机工作\n脱机工作")                        \
    X(ID_HIDE_READ_ITEMS, 32923, "", "将日记列表中已经阅读的日记隐藏\n隐藏已阅读的日记") \
    X(ID_STYLES_MENU, 32924, "", "选择日记的显示样式\n样式")                             \
    X(ID_FILE_NEW, 57600, "", "")                                                        \
    X(ID_FILE_OPEN, 57601, "", "")                                                       \
    X(ID_FILE_CLOSE, 57602, "", "关闭当前窗口\n关闭")                                    \
    X(ID_FILE_PRINT_SETUP, 57606, "", "")                                                \
    X(ID_WINDOW_ARRANGE, 57649, "", "排列窗口图标\n排列图标")                            \
    X(ID_WINDOW_CASCADE, 57650, "", "层叠窗口\n层叠")                                    \
    X(ID_WINDOW_TILE_HORZ, 57651, "", "把窗口平铺在主窗口中\n平铺")                      \
    X(ID_APP_ABOUT, 57664, "F1", "显示程序信息、版本号和版权\n关于")                     \
    X(ID_APP_EXIT, 57665, "", "")                                                        \
    X(ID_VIEW_BLOG_PANE, 61446, "", "博客频道")                                          \
    X(ID_VIEW_FAV_PANE, 61447, "", "我的收藏夹")                                         \
    X(ID_VIEW_ITEM_LIST_PANE, 61448, "", "日记列表")                                     \
    X(ID_VIEW_ACCOUNT_PANE, 61450, "", "KX功能箱")

// Turns each name of the list into a constant with its number, so that code and resources use the
// same names. The enum is unscoped: the constants are visible wherever the header is included and
// convert to UINT without a cast, as in FindCommand(ID_GO). A name used twice does not compile,
// but a number used twice does: FindCommand would then answer both with the entry that comes
// first, and a switch could not have both as case labels. A new command therefore needs a number
// the list does not hold yet.
enum ECommandId : UINT {
// Uses the name and the number alone; key and text are parameters because the list passes four
// arguments to whatever macro it is given. The table in commands.cpp expands the same list with a
// macro of its own that keeps all four, so a further column has to be added to both macros. As the
// number is written out for every name and not counted up, lines can be moved or removed without
// renumbering the rest, and gaps such as the one from 32787 to 32791 do no harm.
#define QV_COMMAND_ENUM(name, number, key, text) name = number,
    // The line of ID_NEW_BLOG, for example, becomes "ID_NEW_BLOG = 32841," here; C++ allows the
    // comma that is left after the last constant. The helper macro is undefined right afterwards
    // so that it does not leak into the files that include this header, while QV_COMMAND_LIST has
    // to stay defined for commands.cpp.
    QV_COMMAND_LIST(QV_COMMAND_ENUM)
#undef QV_COMMAND_ENUM
};

// One row of the command table. The table fills it by position with number, name, key and text, so
// the order of the members must match the braces of QV_COMMAND_INFO in commands.cpp: name, key and
// text have the same type, and swapping two of them would still compile and give wrong answers.
// The three pointers lead to string literals, which live as long as the program, so a copy of the
// struct stays usable and nobody frees them. The members must remain types that a constexpr table
// can hold.
struct CCommandInfo {
    // Equal to the ECommandId constant of the same line, since both come from the same number in
    // the list. The numbers run from 1 to 61450 and so fit in 16 bits; 0 is not used by any
    // command, and looking it up gives null.
    UINT id;
    // The constant's name spelled as in the list, "ID_GO" for ID_GO, because the table makes it
    // with the preprocessor's # operator. Renaming a command in the list thus changes this string
    // too, and whatever still looks it up by the old name gets null from FindCommandByName.
    const char* name;
    // The key as the accelerator table writes it ("F5", "Ctrl+N"); empty
    // for none.
    const char* key;
    // Prompt "\n" tooltip; empty for none.
    const char* text;
};

// Every command, in the order of the list.
std::span<const CCommandInfo> AllCommands();
// The command with that number or name; null for none.
const CCommandInfo* FindCommand(UINT id);
// Compares the whole name and minds upper and lower case: "ID_GO" is found, while "id_go", "GO"
// and an empty name give null. The view need not end in a zero byte and is not kept after the
// call. The search walks the list, whose length is small and fixed. The pointer returned leads
// into the constant table, so it stays valid for the whole run and must not be deleted.
const CCommandInfo* FindCommandByName(std::string_view name);

// Messages the custom controls send to their parents or owners. Each is a wx
// event type named after the message; the numbers are those the program
// defines, for code that still speaks window messages.
#pragma once

#include <wx/event.h>

#include "platform/wintypes.h"

constexpr UINT WM_TREE_ITEM_EXPANDED = 0x46F;
constexpr UINT WM_TREE_ITEM_COLLAPSED = 0x4DE;
constexpr UINT WM_ICONTAB_SELCHANGED = 0x485;
constexpr UINT WM_NOTIFIER_CLICK = 0x47B;
constexpr UINT WM_EMOTICON_SELECTED = 0xBD4;
constexpr UINT WM_EMOTICON_CANCELLED = 0xBD5;
constexpr UINT WM_BITMAPSLIDER_MOVING = 0x28D1;
constexpr UINT WM_BITMAPSLIDER_MOVED = 0x28D2;
// Notify code of the tree list at the end of an in-place edit.
constexpr int TREELIST_EDIT_DONE = 512;
// The registered message of the hyperlink button.
constexpr const char* WM_LINK_CLICKED_NAME = "WM_LINK_CLICKED";

// wxCommandEvent carries the item / index / id in its int and the position
// or text in its extra fields.
wxDECLARE_EVENT(wxEVT_WM_TREE_ITEM_EXPANDED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_TREE_ITEM_COLLAPSED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_ICONTAB_SELCHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_NOTIFIER_CLICK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_EMOTICON_SELECTED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_EMOTICON_CANCELLED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_BITMAPSLIDER_MOVING, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_BITMAPSLIDER_MOVED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_WM_LINK_CLICKED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_TREELIST_EDIT_DONE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_TREELIST_SELCHANGED, wxCommandEvent);

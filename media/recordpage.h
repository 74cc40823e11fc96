// What the two recording pages share: the ids of their common controls,
// their face colour and their size.
#pragma once

#include <wx/gdicmn.h>

#include "media/mediaprompt.h"
#include "platform/wintypes.h"

constexpr int IDC_MEDIA_POSITION = 1107;
constexpr int IDC_MEDIA_LENGTH = 1108;
constexpr int IDC_MEDIA_RECORD = 1098;
constexpr int IDC_MEDIA_PLAY = 1099;
constexpr int IDC_MEDIA_PAUSE = 1100;
constexpr int IDC_MEDIA_RESUME = 1101;
constexpr int IDC_MEDIA_STOP = 1103;

// The page's face colour.
constexpr COLORREF kRecordPageColor = 0xF7EBE7;
// Both recording pages: the template's 163 x 96 dialog units, with room for
// the toolkit's taller drop-down lists and buttons.
inline const wxSize kRecordPageSize(CDialogUnits::X(163), CDialogUnits::Y(96) + 28);

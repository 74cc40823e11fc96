// What the new-group and refresh-interval dialogs decide without their
// windows: storing a new blog group, reading the minutes typed, and the
// state the interval dialog opens in. User-interface thread only.
#pragma once

#include <string>

#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

// Stores a group titled with the trimmed title under parentId (0: the top
// level); the record receives the row. FALSE for a blank title or when the
// row is not stored.
BOOL AddBlogGroup(CDataStore& store, const std::string& title, int parentId, CBlogNode* group);

// The longest interval that can be set: a year of minutes.
constexpr int kMaxIntervalMinutes = 525600;
// The minutes of the edit's text: its leading decimal digits ("12abc" is
// 12), at most kMaxIntervalMinutes; 0 when it does not start with a digit or
// the number is 0.
int ParseIntervalMinutes(const std::string& text);

// How the interval dialog opens. A feed with an interval of its own shows it
// and may change it; a feed without one (0) and every group open on the
// system's minutes. A group's own stored value is not shown: it says nothing
// about the feeds below it.
struct CIntervalDialogState {
    bool systemChecked = true;
    bool groupCheckShown = false;
    bool groupChecked = false;
    bool leadLabelShown = false;
    bool editEnabled = false;
    int minutes = 0;  // what the edit shows
};
CIntervalDialogState InitialIntervalState(bool isGroup, int storedMinutes, int globalMinutes);

// The caption texts and messages of the two dialogs.
extern const char* const kNewBlogGroupCaption;
extern const char* const kNewBlogGroupPrompt;
extern const char* const kBlankGroupTitleMessage;
extern const char* const kBlogIntervalCaption;
extern const char* const kBadIntervalMessage;

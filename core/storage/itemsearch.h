// The item search: what the user asked for, as the condition of an item
// query. Every typed text and date is a bound value; the condition text is
// the program's own, so no input can change what the statement does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "core/storage/database.h"
#include "core/storage/records.h"
#include "platform/wintypes.h"

struct CItemSearchCriteria {
    // Parts of the title, author and description; blank means "any".
    std::string title;
    std::string author;
    std::string description;
    // Publication days, from 00:00:00 of the first to 23:59:59 of the last;
    // only the calendar day of each value counts.
    std::optional<CDateTime> from;
    std::optional<CDateTime> to;
    // Only unread items; only important items.
    bool unread = false;
    bool important = false;
};

// The LIKE pattern that finds the text anywhere, taken literally: '%', '_'
// and '\' are escaped with '\' (the query says ESCAPE '\').
std::string MakeLikeContainsPattern(const std::string& text);

// The condition (with "?" for its values) for CDataStore::EnumItems. FALSE,
// with an empty condition, when the criteria ask for nothing.
BOOL BuildItemSearchCondition(const CItemSearchCriteria& criteria, CSqlQuery* condition);

class CDataStore;

enum class EItemSearchResult {
    kNoCriteria,  // nothing asked for: nothing was read
    kFailed,      // the query failed: the items are not the whole answer
    kFound,       // the items (perhaps none) are the whole answer
};

// Every matching item of every feed, newest publication date first, then by
// id, from the store. The items are cleared first.
EItemSearchResult SearchItems(CDataStore& store, const CItemSearchCriteria& criteria,
                              std::vector<CBlogItem>* items);

// Items a test puts into the open database, as the feed engine stores them.
#pragma once

#include <gtest/gtest.h>

#include "core/storage/datastore.h"
#include "testdatabase.h"

namespace qvtest {

// Stores the item as the caller filled it (its feed, title, link and dates
// at least), then marks it read and important as asked; its id, or 0 with
// a test failure when it cannot be stored.
inline int StoreItem(CBlogItem item, bool read = false, bool important = false) {
    if (!TestStore().InsertItem(&item)) {
        ADD_FAILURE() << "cannot store the item \"" << item.title << "\"";
        return 0;
    }
    int id = 0;
    EXPECT_TRUE(TestStore().GetLastIdentity(&id));
    if (read) {
        EXPECT_TRUE(TestStore().SetItemRead(id, 1)) << id;
    }
    if (important) {
        EXPECT_TRUE(TestStore().SetItemImportant(id, 1)) << id;
    }
    return id;
}

}  // namespace qvtest

// Fuzz target: ParseFeedIntoDb on any text, for a new feed and for a stored
// one, normalised or as it came, must neither crash, leak nor hang, and must
// leave the database consistent (no items without their feed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/xml/xmldocument.h"
#include "feedfuzzdb.h"
#include "feeds/feedparser.h"

namespace {

int CountOrphans() {
    CAdoRecordset rs(FuzzDatabase());
    if (!rs.Open("select count(*) as n from tbl_BlogItem where blog_id not in (select id from "
                 "tbl_Blog)"))
        return 0;
    int n = 0;
    rs.GetInt("n", &n);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzDatabase();
    // The first byte picks the record and whether the text is normalised.
    const int mode = data[0] % 4;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 1) NormalizeFeedXml(text);

    if (!FuzzDatabase().BeginTransaction()) abort();
    CBlogNode blog;
    blog.xml_url = "http://fuzz.test/feed";
    if (mode & 2) {
        // A stored feed, refreshed twice: the second pass meets its own items.
        CBlogNode stored;
        stored.title = "stored";
        stored.xml_url = "http://fuzz.test/stored";
        if (!FuzzStore().InsertBlog(&stored)) abort();
        blog.id = stored.id;
        ParseFeedIntoDb(FuzzStore(), text, blog);
        blog.id = stored.id;
    }
    ParseFeedIntoDb(FuzzStore(), text, blog);
    if (CountOrphans() != 0) abort();
    FuzzDatabase().RollbackTransaction();
    ClearFuzzTemp();
    return 0;
}

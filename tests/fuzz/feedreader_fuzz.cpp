// Fuzz target: ReadFeedDocument on any text, normalised or as it came, with
// no database. Besides neither crashing, leaking nor hanging, the value must
// hold together: every enclosure document is one the program can read back,
// and a read that leaves out the items known up to a date gives exactly the
// full read's items dated later, or undated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/dates/datetime.h"
#include "core/xml/xmldocument.h"
#include "feeds/feedreader.h"

namespace {

bool SameItem(const CBlogItem& a, const CBlogItem& b) {
    return a.title == b.title && a.link == b.link && a.author == b.author &&
           a.category == b.category && a.description == b.description && a.myext == b.myext &&
           a.pubdate == b.pubdate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks whether the text is normalised and whether the
    // feed has an address of its own to resolve relative addresses against.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) NormalizeFeedXml(text);
    const std::string address = data[0] & 2 ? "http://fuzz.test/a/b/feed.xml?x=1" : "";

    CFeedDocument full;
    if (!ReadFeedDocument(text, full, nullptr, address)) {
        if (!full.items.empty() || full.channel.title) abort();
        return 0;
    }
    for (const CFeedEntry& e : full.items) {
        if (e.item.myext.empty()) continue;
        CXmlDocument ext;
        if (!ext.loadXML(e.item.myext) || ext.documentElement().nodeName() != "EXT") abort();
    }

    const CDateTime known(2010, 6, 1, 12, 0, 0);
    CFeedDocument later;
    if (!ReadFeedDocument(text, later, &known, address)) abort();
    size_t j = 0;
    for (const CFeedEntry& e : full.items) {
        if (e.dated && !(e.item.pubdate > known)) continue;
        if (j >= later.items.size() || !SameItem(e.item, later.items[j].item)) abort();
        ++j;
    }
    if (j != later.items.size()) abort();
    return 0;
}

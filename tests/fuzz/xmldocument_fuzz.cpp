// Fuzz target: loading any text, feed-normalised or not, and walking it with
// the paths the program uses must neither crash, leak nor hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/xml/xmldocument.h"

namespace {

const char* const kPaths[] = {
    "/rss/channel/title",
    "/rss/channel/item",
    "./title",
    "./@rdf:about",
    "/feed/entry",
    "//item/link/@href",
    "/INFO/ITEM[@ID=2]",
    "/*/*[@type='x'][@rel]",
    ".",
    "//*",
};

void Walk(const CXmlDocument& doc) {
    std::string text;
    int n = 0;
    CDateTime date;
    for (const char* path : kPaths) {
        doc.GetNodeText(path, text);
        doc.GetNodeInt(path, n);
        doc.GetNodeDate(path, date);
        for (const CXmlNode& node : doc.selectNodes(path)) {
            CXmlDocument::GetNodeTextAt("./@*", text, node);
            node.attributes();
            node.xml();
        }
    }
    doc.xml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the mode, the rest is the text; a path taken from
    // the text is evaluated too.
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode == 1) NormalizeFeedXml(text);
    CXmlDocument doc;
    if (mode == 2) {
        const size_t cut = text.find('\n');
        const std::string path = text.substr(0, cut);
        if (doc.loadXML(cut == std::string::npos ? "<r a='1'><b>x</b></r>" : text.substr(cut + 1)))
            doc.selectNodes(path);
        return 0;
    }
    if (doc.loadXML(text)) Walk(doc);
    return 0;
}

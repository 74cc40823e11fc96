// Documents as a hostile feed host or account server sends them, for the
// tests and the benchmark of the XML reader: entity references by the
// hundred thousand (each of which made the parser copy the text gathered so
// far again), and a plain document of the same size to compare with.
#pragma once

#include <cstdio>
#include <string>

namespace qvtest {

// A feed of one item whose description is `body`, behind `head` (a
// declaration, a DOCTYPE).
inline std::string OneItemFeed(const std::string& head, const std::string& body) {
    return head +
           "<rss version=\"2.0\"><channel><title>Entities</title><link>http://127.0.0.1/</link>"
           "<item><title>many</title><link>http://127.0.0.1/1</link>"
           "<pubDate>Sat, 01 Jan 2005 10:00:00 GMT</pubDate><description>" +
           body + "</description></item></channel></rss>";
}

// count parts, taken from `parts` in turn.
inline std::string Repeated(const char* const* parts, size_t partCount, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += parts[i % partCount];
    return s;
}

// A feed without an XML declaration, so that its own DOCTYPE stays: an
// internal entity the one item's description references `count` times.
inline std::string DtdEntityFeed(size_t count) {
    const char* const refs[] = {"&e;"};
    return OneItemFeed("<!DOCTYPE rss [<!ENTITY e \"ent\">]>\n", Repeated(refs, 1, count));
}

// A profile reply of the account server whose NICKNAME holds `count` &nbsp;.
inline std::string NbspProfileReply(size_t count) {
    const char* const refs[] = {"&nbsp;"};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<INFO><MYUSER>bob</MYUSER><NICKNAME>" +
           Repeated(refs, 1, count) + "</NICKNAME><PIC>3</PIC><MSN></MSN></INFO>";
}

// A feed with an XML declaration, so that the program's own DTD stands in
// front of it: its description uses the entities that DTD declares, `count`
// references in all.
inline std::string ProgramEntityFeed(size_t count) {
    const char* const refs[] = {"&nbsp;", "&copy;", "&reg;"};
    return OneItemFeed("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", Repeated(refs, 3, count));
}

// A feed of about `bytes` bytes: dated items (a minute apart) with long
// descriptions, as a long podcast archive or a hostile host serves it.
inline std::string LargeFeed(size_t bytes, size_t descriptionBytes = 10000) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>Large"
        "</title><link>http://127.0.0.1/</link>";
    s.reserve(bytes + descriptionBytes + 1024);
    const std::string body(descriptionBytes, 'x');
    for (int i = 0; s.size() < bytes; ++i) {
        char date[64];
        std::snprintf(date, sizeof date, "Sat, %02d Jan 2005 %02d:%02d:00 GMT", 1 + i / 1440 % 28,
                      i / 60 % 24, i % 60);
        s += "<item><title>item " + std::to_string(i) + "</title><link>http://127.0.0.1/item/" +
             std::to_string(i) + "</link><pubDate>" + date + "</pubDate><description>" + body +
             "</description></item>\n";
    }
    return s + "</channel></rss>";
}

// The document with the text between the first `open` and the following
// `close` replaced by plain words of the same length.
inline std::string PlainOfSameSize(const std::string& doc, const std::string& open,
                                   const std::string& close) {
    const size_t from = doc.find(open);
    const size_t to = from == std::string::npos ? from : doc.find(close, from);
    if (to == std::string::npos) return doc;
    const size_t start = from + open.size();
    std::string words;
    while (words.size() < to - start) words += "plain text ";
    words.resize(to - start);
    return doc.substr(0, start) + words + doc.substr(to);
}

}  // namespace qvtest

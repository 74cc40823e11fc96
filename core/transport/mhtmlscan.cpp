/*
 * Collects the addresses a page or a style sheet refers to, each paired with the base it is
 * relative to and a kind. ScanMhtmlPage parses the HTML with libxml2, walks the tree in document
 * order and hands style elements and style attributes to ScanMhtmlStyleSheet, which appends to the
 * same list. The addresses are stored as written; ResolveMhtmlReference later joins one with its
 * base and normalises it. The style sheet scan also works alone, given the sheet's text and its
 * base.
 */
#include "core/transport/mhtmlscan.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/text/texthelpers.h"

namespace {

// Works byte by byte, so the result has the length of the input and a position in it is valid in
// the original too; ScanMhtmlStyleSheet relies on that.
std::string ScanLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The address of a url( at p, appended; the position after it.
size_t ReadUrl(const std::string& css, size_t p, const std::string& base, EMhtmlKind kind,
               std::vector<CMhtmlReference>& references) {
    while (p < css.size() && std::isspace(static_cast<unsigned char>(css[p]))) ++p;
    // An unquoted address keeps blanks before the ")"; ResolveMhtmlReference trims them.
    std::string ref;
    size_t end;
    if (p < css.size() && (css[p] == '"' || css[p] == '\'')) {
        const size_t close = css.find(css[p], p + 1);
        // An unclosed quote or an unquoted address without ")" records nothing and ends the scan.
        // A quoted address that lacks only the ")" is still recorded.
        if (close == std::string::npos) return css.size();
        ref = css.substr(p + 1, close - p - 1);
        end = css.find(')', close);
    } else {
        end = css.find(')', p);
        if (end == std::string::npos) return css.size();
        ref = css.substr(p, end - p);
    }
    references.push_back({ref, base, kind});
    return end == std::string::npos ? css.size() : end + 1;
}

// A missing attribute and an empty one both give "". xmlGetProp returns a copy that the caller
// must free with xmlFree.
std::string Attribute(xmlNodePtr node, const char* name) {
    std::string v;
    if (xmlChar* p = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name))) {
        v = reinterpret_cast<const char*>(p);
        xmlFree(p);
    }
    return v;
}

}  // namespace

CMhtmlPageScan ScanMhtmlPage(std::string_view html, const std::string& location) {
    CMhtmlPageScan scan;
    // htmlReadMemory takes the length as an int, so a larger page is not parsed and yields an
    // empty scan.
    if (html.empty() || html.size() > static_cast<size_t>(INT32_MAX)) return scan;
    htmlDocPtr doc = htmlReadMemory(
        html.data(), static_cast<int>(html.size()), location.c_str(), nullptr,
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return scan;
    if (doc->encoding) scan.charset = reinterpret_cast<const char*>(doc->encoding);
    std::vector<CMhtmlReference>& refs = scan.references;
    std::string base = location;
    // An explicit stack replaces recursion, so deeply nested markup does not use up the call
    // stack.
    std::vector<xmlNodePtr> stack;
    for (xmlNodePtr n = xmlDocGetRootElement(doc); n; n = n->next) stack.push_back(n);
    std::reverse(stack.begin(), stack.end());
    bool baseSeen = false;
    while (!stack.empty()) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        if (node->type != XML_ELEMENT_NODE) continue;
        std::vector<xmlNodePtr> kids;
        for (xmlNodePtr c = node->children; c; c = c->next) kids.push_back(c);
        // Children are pushed in reverse so that the first one is popped next. This keeps document
        // order, which matters because a base element affects only the references found after it.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());

        const std::string name = ScanLower(reinterpret_cast<const char*>(node->name));
        auto attr = [node](const char* a) { return Attribute(node, a); };
        // The first base element with a non-empty href counts and later ones are ignored, even if
        // its address could not be built and the page's location stays the base.
        if (name == "base" && !baseSeen) {
            const std::string href = attr("href");
            if (!href.empty()) {
                xmlChar* b = xmlBuildURI(reinterpret_cast<const xmlChar*>(href.c_str()),
                                         reinterpret_cast<const xmlChar*>(base.c_str()));
                if (b) {
                    base = reinterpret_cast<const char*>(b);
                    xmlFree(b);
                }
                baseSeen = true;
            }
        } else if (name == "img" || (name == "input" && ScanLower(attr("type")) == "image")) {
            // Without a src the reference is empty; ResolveMhtmlReference gives "" for it.
            refs.push_back({attr("src"), base, EMhtmlKind::kImage});
        } else if (name == "link") {
            // rel is a list of words, and the added blanks let whole words be matched: "shortcut
            // icon" contains " icon ", while "apple-touch-icon" does not.
            const std::string rel = " " + ScanLower(attr("rel")) + " ";
            if (rel.find(" stylesheet ") != std::string::npos)
                refs.push_back({attr("href"), base, EMhtmlKind::kStyle});
            else if (rel.find(" icon ") != std::string::npos)
                refs.push_back({attr("href"), base, EMhtmlKind::kImage});
        } else if (name == "frame" || name == "iframe") {
            refs.push_back({attr("src"), base, EMhtmlKind::kFrame});
        } else if (name == "style") {
            if (xmlChar* text = xmlNodeGetContent(node)) {
                ScanMhtmlStyleSheet(reinterpret_cast<const char*>(text), base, refs);
                xmlFree(text);
            }
        }
        // This stands outside the chain above, as does the style attribute below, so both are
        // looked at whatever branch the element took.
        if (name == "body" || name == "table" || name == "td" || name == "th")
            refs.push_back({attr("background"), base, EMhtmlKind::kImage});
        const std::string style = attr("style");
        if (!style.empty()) ScanMhtmlStyleSheet(style, base, refs);
    }
    xmlFreeDoc(doc);
    return scan;
}

void ScanMhtmlStyleSheet(const std::string& css, const std::string& base,
                         std::vector<CMhtmlReference>& references) {
    // Keywords are sought in the lower-case copy, but addresses are cut from css, since their case
    // can matter.
    const std::string lower = ScanLower(css);
    size_t i = 0;
    while (i < css.size()) {
        // Skipping comments keeps addresses inside them out of the list; an unclosed comment hides
        // the rest of the sheet.
        if (lower.compare(i, 2, "/*") == 0) {
            const size_t end = lower.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 2;
            continue;
        }
        // Both forms of import, a quoted string and url(, are recorded as style sheets. They must
        // be handled before the plain url( test below, which would record the second form as an
        // image.
        if (lower.compare(i, 7, "@import") == 0) {
            size_t p = i + 7;
            while (p < css.size() && std::isspace(static_cast<unsigned char>(css[p]))) ++p;
            if (p < css.size() && (css[p] == '"' || css[p] == '\'')) {
                const size_t close = css.find(css[p], p + 1);
                if (close == std::string::npos) break;
                references.push_back({css.substr(p + 1, close - p - 1), base, EMhtmlKind::kStyle});
                i = close + 1;
                continue;
            }
            if (lower.compare(p, 4, "url(") == 0) {
                i = ReadUrl(css, p + 4, base, EMhtmlKind::kStyle, references);
                continue;
            }
            // Neither form follows, so scanning resumes after the keyword; p is at least i + 7, so
            // the loop moves on.
            i = p;
            continue;
        }
        if (lower.compare(i, 4, "url(") == 0) {
            i = ReadUrl(css, i + 4, base, EMhtmlKind::kImage, references);
            continue;
        }
        ++i;
    }
}

// The rule counts only at the very first byte and in exactly this spelling. For @charset "utf-8"
// the name starts at 10 and the quote is found at 15, giving five characters; a name longer than
// 40 is refused.
std::string MhtmlCssCharset(const std::string& css) {
    constexpr std::string_view kRule = "@charset \"";
    if (css.compare(0, kRule.size(), kRule) != 0) return {};
    const size_t end = css.find('"', kRule.size());
    if (end == std::string::npos || end - kRule.size() > 40) return {};
    return css.substr(kRule.size(), end - kRule.size());
}

// Cuts the fragment and percent-escapes blanks, control characters, non-ASCII bytes, quotes and
// angle brackets. A "%" is left alone, so existing escapes are not escaped twice.
std::string MhtmlNormalizeAddress(std::string_view url) {
    url = url.substr(0, url.find('#'));
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : url) {
        // The unsigned value is needed for the range test and the table index: a space (0x20)
        // gives "%20", and the byte 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string ResolveMhtmlReference(const CMhtmlReference& reference) {
    const std::string trimmed = Trim(reference.ref);
    if (trimmed.empty()) return {};
    xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(trimmed.c_str()),
                                 reinterpret_cast<const xmlChar*>(reference.base.c_str()));
    // An empty result means there is no address to use: the reference was blank or libxml2 could
    // not join it with its base.
    if (!built) return {};
    std::string location = MhtmlNormalizeAddress(reinterpret_cast<const char*>(built));
    xmlFree(built);
    return location;
}

// The XML text helpers: preparing texts before they are parsed and after
// they are produced.
#include <algorithm>
#include <cctype>

#include "core/xml/xmldocument.h"

const char* const g_strBuiltinW3HtmlDtd =
    "<!DOCTYPE W3HTML [\r\n"
    "<!ENTITY nbsp     \" \">\r\n"
    "<!ENTITY copy     \"&#169;\">\r\n"
    "<!ENTITY reg      \"&#174;\">\r\n"
    "]>\r\n";

std::string g_strW3HtmlDtd = g_strBuiltinW3HtmlDtd;

namespace {

const char kUtf16Prolog[] = "<?xml version='1.0' encoding='utf-16'?>";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// The end (one past the ">") of a DOCTYPE starting at pos, stepping over its
// internal subset and quoted texts; npos when it does not end.
size_t DoctypeEnd(const std::string& text, size_t pos) {
    char quote = 0;
    int depth = 0;
    for (size_t i = pos + 9; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if (c == '>' && depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

void LoadW3HtmlDtd(std::string_view iniText) {
    if (iniText.substr(0, 9) == "<!DOCTYPE")
        g_strW3HtmlDtd = std::string(iniText);
    else
        g_strW3HtmlDtd = g_strBuiltinW3HtmlDtd;
}

BOOL IsNonUtf8Xml(std::string_view text) {
    if (text.find("<?xml") == std::string_view::npos) return FALSE;
    const size_t gt = text.find('>');
    if (gt == std::string_view::npos) return FALSE;
    std::string head(text.substr(0, gt));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A declaration without an encoding declares UTF-8, XML's default.
    if (head.find("encoding") == std::string::npos) return FALSE;
    return head.find("utf-8") == std::string::npos ? TRUE : FALSE;
}

void MaskXmlChars(std::string& text) {
    for (char& c : text) {
        if (c == '&' || c == '\'' || c == '>' || c == '<' || c == '"') c = '?';
    }
}

void NormalizeFeedXml(std::string& text) {
    std::string prefix = std::string(kUtf16Prolog) + "\r\n";
    const size_t decl = text.find("<?xml");
    size_t marker = text.find("<rss");
    if (marker == std::string::npos) marker = text.find("http://purl.org/rss/1.0/");
    if (marker == std::string::npos) marker = text.find("http://purl.org/atom/ns#");
    if (marker == std::string::npos) marker = text.find("http://www.w3.org/2005/Atom");

    if (decl != std::string::npos && marker != std::string::npos && decl < marker) {
        const size_t gt = text.find('>');
        if (gt == std::string::npos) return;
        // A feed's own DOCTYPE (an RSS 0.91 one, say) would make a second one
        // behind ours, which no parser accepts; ours declares the entities.
        // Only one before the root element counts, so the search ends there.
        const size_t body = gt + 1;
        const size_t root = marker > gt ? text.rfind('<', marker) : std::string::npos;
        size_t doctype = std::string::npos;
        if (root != std::string::npos && root >= body) {
            doctype = std::string_view(text).substr(body, root - body).find("<!DOCTYPE");
            if (doctype != std::string::npos) doctype += body;
        }
        if (doctype != std::string::npos) {
            const size_t end = DoctypeEnd(text, doctype);
            if (end != std::string::npos && end <= root) text.erase(doctype, end - doctype);
        }
        // The declaration gives way to ours in one move of the text.
        text.replace(0, body, prefix + g_strW3HtmlDtd);
        return;
    }
    const size_t lt = text.find('<');
    if (lt != std::string::npos) text.erase(0, lt);
    // A text's own declaration (a server reply, an OPML list) would stand
    // behind ours, and no parser takes a second one.
    if (text.compare(0, 5, "<?xml") == 0 && text.size() > 5 &&
        (std::isspace(static_cast<unsigned char>(text[5])) || text[5] == '?')) {
        const size_t end = text.find("?>");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    text.insert(0, prefix);
}

std::string StripUtf16Prolog(std::string_view text) {
    std::string out(text);
    ReplaceAll(out, kUtf16Prolog, "");
    return out;
}

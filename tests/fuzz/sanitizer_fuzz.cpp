// Fuzz target: SanitizeHtml on any bytes. Its output, read back as a browser
// would, holds no script, frame, object, event attribute, script address or
// style that can load anything, and is its own sanitised form:
// S(S(x)) == S(x).
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/xml/htmlsanitizer.h"

namespace {

// The texts are printed as C strings, so an input with a zero byte shows only up to that byte. The
// abort is what makes the fuzzer keep the input.
void Fail(const char* why, const std::string& in, const std::string& out) {
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", why, in.c_str(), out.c_str());
    abort();
}

// A null pointer gives an empty string, so a missing name or value needs no test in Check. The
// cast to unsigned char is needed because tolower is undefined for negative values, which bytes
// from 0x80 up can be.
std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects text already in lower case. Bytes up to 0x20 are dropped first, so "data: image/png;"
// still matches. The semicolon is part of each prefix, so "data:image/svg+xml;" is no match.
bool IsRasterImageData(const std::string& lower) {
    std::string compact;
    for (char c : lower)
        if (static_cast<unsigned char>(c) > 0x20) compact += c;
    for (const char* t : {"data:image/png;", "data:image/gif;", "data:image/jpeg;",
                          "data:image/jpg;", "data:image/webp;", "data:image/bmp;"})
        if (compact.rfind(t, 0) == 0) return true;
    return false;
}

// Returns the first reason found, or nullptr for a clean tree; a null node, such as a missing
// root, counts as clean. Siblings are taken in the loop and children by recursion, so the stack
// grows with nesting and not with the length of a list.
const char* Check(const xmlNode* n) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string name = Lower(reinterpret_cast<const char*>(n->name));
        for (const char* bad :
             {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "input",
              "svg", "math", "style", "link", "meta", "base", "noscript", "template"})
            if (name == bad) return "a dangerous element survived";
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            const std::string attr = Lower(reinterpret_cast<const char*>(a->name));
            // The content comes back as an allocated string that must be released with xmlFree, so
            // it is copied into value first and no return below can leak it.
            xmlChar* raw = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
            const std::string value = Lower(reinterpret_cast<const char*>(raw));
            xmlFree(raw);
            // Any name that begins with "on" counts, whether or not it is a known event.
            if (attr.rfind("on", 0) == 0) return "an event attribute survived";
            // Image data is accepted in src alone; the same address in href or cite must pass
            // IsSafeLinkUrl.
            if ((attr == "href" || attr == "src" || attr == "cite") && !IsSafeLinkUrl(value) &&
                !(attr == "src" && IsRasterImageData(value)))
                return "a script address survived";
            if (attr == "style") {
                // A CSS escape can spell a name in another way, "\75rl(" for "url(", which the
                // plain text searches below would miss.
                if (value.find('\\') != std::string::npos) return "an escape in a style";
                for (size_t p = value.find('('); p != std::string::npos; p = value.find('(', p + 1))
                    if (!(p >= 3 && value.compare(p - 3, 3, "rgb") == 0) &&
                        !(p >= 4 && value.compare(p - 4, 4, "rgba") == 0))
                        return "a function in a style";
                // Every declaration names one property; none may place a box.
                for (size_t start = 0; start < value.size();) {
                    // For "color:red;top:0" the first end is 9, so decl is "color:red" and the
                    // next start is 10. Without a further semicolon the end is the size, and start
                    // = end + 1 then ends the loop.
                    size_t end = value.find(';', start);
                    if (end == std::string::npos) end = value.size();
                    const std::string decl = value.substr(start, end - start);
                    start = end + 1;
                    const size_t colon = decl.find(':');
                    if (colon == std::string::npos) continue;
                    // The property test below reads just the text before the first colon, so a
                    // second name behind it, as in "color:red position:fixed", has to be refused
                    // here.
                    if (decl.find(':', colon + 1) != std::string::npos)
                        return "a declaration with two colons";
                    // The colon found above is itself no space, so b is at most colon and substr
                    // cannot throw.
                    const size_t b = decl.find_first_not_of(' ');
                    const std::string property = decl.substr(b, colon - b);
                    // The name is searched anywhere in the property, so "background-position" is
                    // refused too.
                    if (property.find("position") != std::string::npos ||
                        property.find("z-index") != std::string::npos)
                        return "positioning in a style";
                }
            }
        }
        if (const char* why = Check(n->children)) return why;
    }
    return nullptr;
}

void SilentError(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xmlSetGenericErrorFunc(nullptr, SilentError);
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string out = SanitizeHtml(in);
    const std::string page = "<html><body>" + out + "</body></html>";
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (doc) {
        // The reasons are string literals, so why stays valid after the tree is freed.
        const char* why = Check(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
        if (why) Fail(why, in, out);
    }
    // Runs even when the parser gave no tree, since it needs only the two strings.
    if (SanitizeHtml(out) != out) Fail("not idempotent", in, out);
    return 0;
}

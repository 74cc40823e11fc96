// What a page or a style sheet uses, as the web archive (mhtmlwriter.h)
// looks for it: images, style sheets and frames, each with the address it
// resolves against. Pages come from anywhere, so reading trusts nothing;
// nothing here fetches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class EMhtmlKind { kPage, kImage, kStyle, kFrame };

struct CMhtmlReference {
    std::string ref;   // as the page writes it
    std::string base;  // the address it resolves against
    EMhtmlKind kind;
};

struct CMhtmlPageScan {
    // The charset the mark-up declares; "" when it names none.
    std::string charset;
    // In document order.
    std::vector<CMhtmlReference> references;
};

// The resources of an HTML page served from location: images (img, input
// of type image, icons, background attributes of body, table, td and th),
// style sheets (link rel stylesheet), frames and iframes, and what the
// style elements and style attributes use. The page's first base element
// with an address is the base of everything after it.
CMhtmlPageScan ScanMhtmlPage(std::string_view html, const std::string& location);

// The url() references (images) and @import rules (style sheets) of a style
// sheet, appended in order; comments are passed over.
void ScanMhtmlStyleSheet(const std::string& css, const std::string& base,
                         std::vector<CMhtmlReference>& references);

// The charset of a style sheet's leading @charset rule; "" when it has none.
std::string MhtmlCssCharset(const std::string& css);

// The address as an ASCII header value: bytes outside printable ASCII (UTF-8
// of non-Latin paths, blanks, line ends) percent-encoded, the fragment gone.
std::string MhtmlNormalizeAddress(std::string_view url);

// The address a reference names, resolved against its base and normalised;
// "" when it names none.
std::string ResolveMhtmlReference(const CMhtmlReference& reference);

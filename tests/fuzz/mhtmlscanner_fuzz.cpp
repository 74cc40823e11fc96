// Fuzz target: the web archive's scanners of pages and style sheets on any
// bytes, with every reference they find resolved as the archive resolves
// it. Every reference has the base it was found under (the page's address
// or one its base element named), and every resolved address is a single
// ASCII header value without a fragment.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/transport/mhtmlscan.h"

namespace {

const std::string kLocation = "http://example.com/dir/page.html";

void Fail(const char* why, const std::string& in, const std::string& what) {
    std::fprintf(stderr, "%s\n  in:   %s\n  what: %s\n", why, in.c_str(), what.c_str());
    std::abort();
}

void CheckResolved(const std::vector<CMhtmlReference>& refs, const std::string& in) {
    for (const CMhtmlReference& r : refs) {
        const std::string address = ResolveMhtmlReference(r);
        for (char ch : address) {
            const auto c = static_cast<unsigned char>(ch);
            if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '#')
                Fail("a resolved address is no header value", in, address);
        }
    }
}

void SilentError(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xmlSetGenericErrorFunc(nullptr, SilentError);
    const std::string in(reinterpret_cast<const char*>(data), size);
    const CMhtmlPageScan page = ScanMhtmlPage(in, kLocation);
    // Only the first base element with an address changes the base, and
    // only for what comes after it.
    std::string other;
    for (const CMhtmlReference& r : page.references) {
        if (r.base == kLocation && other.empty()) continue;
        if (other.empty()) other = r.base;
        if (r.base != other) Fail("references under a second base", in, r.base);
    }
    CheckResolved(page.references, in);
    std::vector<CMhtmlReference> sheet;
    ScanMhtmlStyleSheet(in, kLocation, sheet);
    for (const CMhtmlReference& r : sheet) {
        if (r.kind != EMhtmlKind::kImage && r.kind != EMhtmlKind::kStyle)
            Fail("a style sheet refers to a page or frame", in, r.ref);
        if (in.find(r.ref) == std::string::npos) Fail("a reference not in the sheet", in, r.ref);
    }
    CheckResolved(sheet, in);
    MhtmlCssCharset(in);
    return 0;
}

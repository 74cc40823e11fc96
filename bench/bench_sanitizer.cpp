// Times the HTML sanitiser on one element with 60,000 attributes beside a
// flat document of the same size (paragraphs of text), best of five runs.
// Prints both times and their ratio (target: at most 2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/xml/htmlsanitizer.h"

namespace {

double BestSeconds(const std::string& html) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string out = SanitizeHtml(html);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        if (out.empty()) std::fprintf(stderr, "empty output\n");
    }
    return best;
}

}  // namespace

int main() {
    std::string attributes = "<span";
    for (int i = 0; i < 60000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += ">text</span>";
    std::string flat;
    while (flat.size() < attributes.size())
        flat += "<p>Some words of a paragraph, <b>bold</b>.</p>";
    flat.resize(attributes.size());

    const double a = BestSeconds(attributes);
    const double f = BestSeconds(flat);
    std::printf("input %zu bytes (best of 5 runs)\n", attributes.size());
    std::printf("flat document              %8.4f s\n", f);
    std::printf("60,000 attributes          %8.4f s  ratio %.2f (target <= 2)\n", a, a / f);
    return 0;
}

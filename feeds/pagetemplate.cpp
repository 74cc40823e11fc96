// Page template filling.
#include "feeds/pagetemplate.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/text/texthelpers.h"
#include "core/xml/htmlsanitizer.h"

// One pass from left to right; a value is appended to the result and never scanned again, so a "%"
// inside a value cannot start a placeholder or shift the values after it.
std::string FillPageTemplate(std::string_view templ, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(templ.size());
    size_t next = 0;
    size_t i = 0;
    while (i < templ.size()) {
        const char c = templ[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Tested before the flag scan, so "100%%" gives "100%" and uses up no value.
        if (i + 1 < templ.size() && templ[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        size_t j = i + 1;
        // strchr also finds the terminating NUL of its set, so without the second test a NUL byte
        // in the template would pass as a flag.
        while (j < templ.size() && std::strchr("-+ #0123456789.", templ[j]) && templ[j] != '\0')
            ++j;
        // For "%-5.2d" j stops at the "d" and copying resumes after it. A space is a flag too, so
        // "50% of" loses its "% o" to a value; literal text needs "%%" there.
        if (j < templ.size() && std::isalpha(static_cast<unsigned char>(templ[j]))) {
            if (next < values.size()) out += values[next];
            ++next;
            i = j + 1;
        } else {
            // Only the "%" is consumed; the characters scanned after it are read again as plain
            // text, so "%5;" comes out unchanged.
            out.push_back('%');  // starts no placeholder
            ++i;
        }
    }
    return out;
}

namespace {

std::string Link(const std::string& url) {
    // The address is checked in its raw form and escaped afterwards.
    return EscapeMarkupAttribute(SafeLinkUrl(url));
}

std::string DoubleBackslashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\\') out.push_back('\\');
    }
    return out;
}

}  // namespace

std::string FillItemPage(std::string_view templ, const std::string& link, const std::string& title,
                         const std::string& description, const std::string& author,
                         const std::string& pubDate, int itemSeconds) {
    // Zero or a negative time-out counts as 1, giving 50 and 1000 below.
    const int secs = std::max(1, itemSeconds);
    // Values are matched by position alone, so the link is listed twice, and a changed template
    // needs the same change here.
    return FillPageTemplate(
        templ, {Link(link), EscapeMarkupAttribute(title), EscapeMarkupAttribute(author),
                EscapeMarkupAttribute(pubDate), SanitizeHtml(description),
                std::to_string(secs * 50), Link(link), std::to_string(secs * 1000)});
}

std::string FillDownPage(std::string_view templ, const std::string& link, const std::string& title,
                         const std::string& description, const std::string& author,
                         const std::string& pubDate, int itemId, const std::string& myext) {
    return FillPageTemplate(
        templ, {Link(link), EscapeMarkupAttribute(title), EscapeMarkupAttribute(author),
                EscapeMarkupAttribute(pubDate), SanitizeHtml(description), std::to_string(itemId),
                EscapeMarkupAttribute(myext)});
}

std::string FillMediaPage(std::string_view templ, const CMediaPageInfo& info,
                          const std::string& path, int itemSeconds) {
    const int secs = std::max(1, itemSeconds);
    return FillPageTemplate(
        templ,
        {EscapeMarkupAttribute(info.keywords), EscapeMarkupAttribute(info.title),
         EscapeMarkupAttribute(info.author), EscapeMarkupAttribute(info.created),
         EscapeMarkupAttribute(info.subject), EscapeMarkupAttribute(path),
         EscapeMarkupAttribute(DoubleBackslashes(path)), EscapeMarkupAttribute(info.comments),
         std::to_string(secs * 50), EscapeMarkupAttribute(path), std::to_string(secs * 1000)});
}

std::string FillHostStyleSheet(std::string_view css, const std::string& gifUrl) {
    size_t chars = 0;
    for (unsigned char c : css) {
        // Bytes 0x80 to 0xBF continue a UTF-8 character and are not counted: three Chinese
        // characters are 9 bytes but count as 3, which selects the fallback.
        if ((c & 0xC0) != 0x80) ++chars;
    }
    if (chars < 4) return "BODY {}";
    return FillPageTemplate(css, {gifUrl});
}

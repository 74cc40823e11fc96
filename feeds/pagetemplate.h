// The page templates of the reading view (Data/load.htm, down.htm,
// media.htm) and the host style sheet (Data/load.css). A template is HTML
// with printf-like placeholders that one substitution fills in order from a
// fixed list of values; a template is never used as a format string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Copies the template, replacing each placeholder (a "%", optional flag,
// width and precision characters "-+ #0123456789.", and one letter) by the
// next value as it stands; placeholders after the last value become "",
// values left over are ignored, "%%" gives "%", and a "%" that starts no
// placeholder is copied. Flags, width and precision change nothing.
std::string FillPageTemplate(std::string_view templ, const std::vector<std::string>& values);

// The fills of the three templates. The values are made safe for the page
// first: texts that are mark-up go through the HTML allow-list filter, plain
// texts and addresses are escaped (addresses that could run script become
// ""), so a template may put any value into element text or a quoted
// attribute. itemSeconds is the item time-out (at least 1).
// load.htm: link, title, author, date, description, seconds*50, link,
// seconds*1000.
std::string FillItemPage(std::string_view templ, const std::string& link, const std::string& title,
                         const std::string& description, const std::string& author,
                         const std::string& pubDate, int itemSeconds);
// down.htm: link, title, author, date, description, item id, the enclosure
// document (escaped, for the page's script to read as text).
std::string FillDownPage(std::string_view templ, const std::string& link, const std::string& title,
                         const std::string& description, const std::string& author,
                         const std::string& pubDate, int itemId, const std::string& myext);

// The summary properties of a local media file, "" when absent.
struct CMediaPageInfo {
    std::string keywords, title, author, created, subject, comments;
};
// media.htm: keywords, title, author, created, subject, path, path with every
// backslash doubled, comments, seconds*50, path, seconds*1000.
std::string FillMediaPage(std::string_view templ, const CMediaPageInfo& info,
                          const std::string& path, int itemSeconds);

// The host style sheet: a text of 4 characters or more filled with the one
// value (the address of Data/load.gif); "BODY {}" for a shorter text.
std::string FillHostStyleSheet(std::string_view css, const std::string& gifUrl);

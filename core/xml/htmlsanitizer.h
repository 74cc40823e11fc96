// The allow-list filter that feed texts pass before they enter a page the
// program makes itself. Those pages can call into the program, so nothing of
// a feed may run there: no scripts, no event handlers, no script addresses,
// no frames, objects, embeds or forms. Ordinary formatting, links, images and
// tables stay.
#pragma once

#include <string>
#include <string_view>

// The HTML fragment (UTF-8) reduced to the allowed elements and attributes,
// as HTML text in UTF-8. Plain text comes back as text with & < > escaped.
// Elements that are not allowed lose their tags but keep their text, except
// the dangerous ones (script, style, frames, objects, forms, ...), which go
// with everything inside them. Comments go too.
std::string SanitizeHtml(std::string_view html);

// The text a browser shows of the HTML fragment, as plain text: tags gone,
// references decoded, scripts and styles dropped with their content, runs of
// blanks and line breaks one space, no blank at either end.
std::string HtmlToPlainText(std::string_view html);

// TRUE when an address may stand in a link of a program page: a relative
// address, or one of the schemes http, https, ftp, mailto, news. Blanks and
// control characters inside the scheme do not hide it.
bool IsSafeLinkUrl(std::string_view url);
// The address, or "" when IsSafeLinkUrl rejects it.
std::string SafeLinkUrl(std::string_view url);

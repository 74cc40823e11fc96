// The RTF form of a note: the subset that the note editor writes and that
// the blog card and the editor read back (faces, sizes, bold, italic,
// underline, colours, paragraphs, Chinese text as \uN or code-page-936
// \'hh bytes, PNG and JPEG pictures).
//
// Notes come back from the account server, written by other users' programs,
// so reading trusts nothing: embedded objects, fields' instructions, style
// sheets, headers and every starred destination are skipped unread, unknown
// control words are ignored, nothing is ever run or fetched; groups nest at
// most kMaxRtfDepth deep, a picture's data is capped at kMaxRtfPictureBytes
// (a larger one is dropped) and a binary run never reaches past the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/richdocument.h"
#include "platform/wintypes.h"

constexpr int kMaxRtfDepth = 64;
constexpr std::size_t kMaxRtfPictureBytes = std::size_t{8} << 20;

// The document as RTF: a font table with an empty entry for the default face,
// a colour table whose entry 0 is automatic, one group per run of text,
// \par between paragraphs, characters outside ASCII as \uN (with '?' for
// readers that know no Unicode), pictures as hex \pngblip or \jpegblip.
std::string WriteRtf(const CRichDocument& doc);

// Reads RTF into doc (emptied first). FALSE with a reason when the text is
// no RTF, nests too deep or ends before its last group closes; doc then
// holds everything read before the fault.
BOOL ReadRtf(std::string_view rtf, CRichDocument& doc, std::string* error = nullptr);

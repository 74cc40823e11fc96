// Fuzz target: ReadRtf on any bytes, as a note that another user's program
// wrote. The reader ends with a reason or without one, as it returns; the
// document it leaves holds text that is UTF-8 without line ends and
// pictures within the cap; and the document written back as RTF reads back
// the same (a paragraph's own format aside, which nothing shows, and a
// face's characters outside code page 936, in which faces are written).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/rtfcodec.h"
#include "platform/codepage.h"

namespace {

void Fail(const char* why, std::string_view in) {
    std::fprintf(stderr, "%s\n  in: %.*s\n", why, static_cast<int>(in.size()), in.data());
    std::abort();
}

// The document as the writer can keep it: faces are written in code page
// 936, so a face's other characters come back as '?' (and runs whose faces
// then agree join).
CRichDocument AsWritten(const CRichDocument& doc) {
    CRichDocument out;
    for (const CRichPiece& p : doc.Pieces()) {
        CRichCharFormat f = p.format;
        f.face = GbkToUtf8(Utf8ToGbk(f.face));
        if (p.kind == CRichPiece::Kind::Text) out.AppendText(p.text, f);
        if (p.kind == CRichPiece::Kind::Paragraph) out.AppendParagraph(f);
        if (p.kind == CRichPiece::Kind::Picture)
            out.AppendPicture(p.picture, p.data, p.width, p.height);
    }
    return out;
}

bool SameContent(const CRichDocument& a, const CRichDocument& b) {
    if (a.Pieces().size() != b.Pieces().size()) return false;
    for (std::size_t i = 0; i < a.Pieces().size(); ++i) {
        const CRichPiece& p = a.Pieces()[i];
        const CRichPiece& q = b.Pieces()[i];
        if (p.kind != q.kind) return false;
        if (p.kind != CRichPiece::Kind::Paragraph && !(p == q)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    CRichDocument doc;
    std::string error;
    const BOOL read = ReadRtf(in, doc, &error);
    if (read != error.empty()) Fail("the reason does not match the result", in);
    for (const CRichPiece& p : doc.Pieces()) {
        if (p.kind == CRichPiece::Kind::Text && (p.text.empty() || !IsValidUtf8(p.text) ||
                                                 p.text.find_first_of("\r\n") != std::string::npos))
            Fail("a text run that is empty, no UTF-8 or holds a line end", in);
        if (p.kind == CRichPiece::Kind::Picture &&
            (p.data.empty() || p.data.size() > kMaxRtfPictureBytes || p.width < 0 || p.height < 0))
            Fail("a picture beyond the caps", in);
    }
    const std::string written = WriteRtf(doc);
    CRichDocument back;
    if (!ReadRtf(written, back)) Fail("the written document does not read", in);
    if (!SameContent(AsWritten(doc), back)) Fail("the written document reads back otherwise", in);
    return 0;
}

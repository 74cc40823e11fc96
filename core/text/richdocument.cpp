/*
 * Builds a document as a flat list of pieces, splitting incoming text at line ends, and joins the
 * texts and breaks again for PlainText.
 */
#include "core/text/richdocument.h"

#include <utility>

void CRichDocument::AppendText(const std::string& text, const CRichCharFormat& format) {
    std::size_t start = 0;
    // The bound includes the size, so a text ending in a line break gets one last round, which
    // finds an empty part and stops.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            // Joins only with a directly preceding text run; a paragraph or picture in between
            // starts a new one.
            if (!m_pieces.empty() && m_pieces.back().kind == CRichPiece::Kind::Text &&
                m_pieces.back().format == format) {
                m_pieces.back().text += part;
            } else {
                CRichPiece piece;
                piece.text = part;
                piece.format = format;
                m_pieces.push_back(std::move(piece));
            }
        }
        if (end == std::string::npos) break;
        AppendParagraph(format);
        // Steps over the second half of "\r\n", so "a\r\nb" gives a, one break and b.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

void CRichDocument::AppendParagraph(const CRichCharFormat& format) {
    CRichPiece piece;
    piece.kind = CRichPiece::Kind::Paragraph;
    piece.format = format;
    m_pieces.push_back(std::move(piece));
}

// Takes the bytes over by move; the format keeps its default.
void CRichDocument::AppendPicture(CRichPictureKind kind, std::vector<BYTE> data, int width,
                                  int height) {
    CRichPiece piece;
    piece.kind = CRichPiece::Kind::Picture;
    piece.picture = kind;
    piece.data = std::move(data);
    piece.width = width;
    piece.height = height;
    m_pieces.push_back(std::move(piece));
}

std::string CRichDocument::PlainText() const {
    std::string out;
    for (const CRichPiece& p : m_pieces) {
        if (p.kind == CRichPiece::Kind::Text)
            out += p.text;
        else if (p.kind == CRichPiece::Kind::Paragraph)
            out += '\r';
    }
    return out;
}

// A rich-text document as plain values: runs of text with one character
// format, paragraph breaks and pictures. The note editor and the blog card
// move a note between their rich edit and its RTF file through it, so the
// windows and the RTF reader and writer never meet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The colour value of "automatic" (the editor's default text colour).
constexpr COLORREF kRichAutoColor = 0xFFFFFFFF;

struct CRichCharFormat {
    std::string face;     // empty: the default face
    int halfPoints = 20;  // size in half points (RTF's \fs): 20 is 10 points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    COLORREF color = kRichAutoColor;  // 0x00BBGGRR, or automatic

    bool operator==(const CRichCharFormat&) const = default;
};

// Picture data as the file formats RTF can carry.
enum class CRichPictureKind { Png, Jpeg };

struct CRichPiece {
    enum class Kind { Text, Paragraph, Picture };
    Kind kind = Kind::Text;
    std::string text;  // UTF-8, without line ends (Text)
    CRichCharFormat format;
    // Picture: the file bytes and the size in pixels.
    CRichPictureKind picture = CRichPictureKind::Png;
    std::vector<BYTE> data;
    int width = 0, height = 0;

    bool operator==(const CRichPiece&) const = default;
};

class CRichDocument {
public:
    // Appends text in a format; joins the previous run when the format is
    // the same. Line ends in the text ("\r\n", "\r", "\n") become paragraph
    // breaks.
    void AppendText(const std::string& text, const CRichCharFormat& format);
    void AppendParagraph(const CRichCharFormat& format = CRichCharFormat());
    void AppendPicture(CRichPictureKind kind, std::vector<BYTE> data, int width, int height);

    // The text with paragraph breaks as "\r" (as the rich edit reports its
    // text); a picture counts as nothing.
    std::string PlainText() const;
    bool IsEmpty() const { return m_pieces.empty(); }
    void Clear() { m_pieces.clear(); }

    const std::vector<CRichPiece>& Pieces() const { return m_pieces; }
    bool operator==(const CRichDocument&) const = default;

private:
    std::vector<CRichPiece> m_pieces;
};

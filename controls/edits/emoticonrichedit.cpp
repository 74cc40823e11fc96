#include "controls/edits/emoticonrichedit.h"

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/skinscheme.h"
#include "core/text/emoticontable.h"

namespace {

const char kUserProperty[] = "user";

// The "user" value of a picture object; 0 for anything else.
long PictureUserValue(const wxRichTextObject* obj) {
    const auto* image = wxDynamicCast(obj, wxRichTextImage);
    if (!image) return 0;
    const wxRichTextProperties& props = const_cast<wxRichTextImage*>(image)->GetProperties();
    return props.HasProperty(kUserProperty) ? props.GetPropertyLong(kUserProperty) : 0;
}

}  // namespace

CEmoticonRichEdit::CEmoticonRichEdit(wxWindow* parent, wxWindowID id, long style)
    : wxRichTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style) {
    wxRichTextAttr basic;
    basic.SetFontFaceName(wxString::FromUTF8("宋体"));
    basic.SetFontSize(10);
    basic.SetFontWeight(wxFONTWEIGHT_NORMAL);
    basic.SetFontStyle(wxFONTSTYLE_NORMAL);
    basic.SetFontUnderlined(false);
    basic.SetLineSpacing(10);
    // A note is a page of its own, in its writer's colours chosen on white:
    // under a dark desktop it stays white, its automatic text dark.
    if (GetSkinScheme().dark) {
        SetBackgroundColour(*wxWHITE);
        basic.SetTextColour(ToWxColour(LightArtPalette().windowText));
    }
    SetBasicStyle(basic);
    SetDefaultStyle(wxRichTextAttr());
    Bind(wxEVT_TEXT, &CEmoticonRichEdit::OnTextChanged, this);
    Bind(wxEVT_CHAR, &CEmoticonRichEdit::OnChar, this);
}

void CEmoticonRichEdit::SetPictureList(const PictureList* pictures) {
    m_pictures = pictures;
    m_blocks.clear();
}

bool CEmoticonRichEdit::HasPicture(int picture) const {
    return m_pictures && picture >= 0 && picture < static_cast<int>(m_pictures->size()) &&
           (*m_pictures)[picture] && (*m_pictures)[picture]->IsLoaded();
}

const wxRichTextImageBlock* CEmoticonRichEdit::EmoticonBlock(int picture) {
    if (!HasPicture(picture)) return nullptr;
    if (m_blocks.size() < m_pictures->size()) m_blocks.resize(m_pictures->size());
    if (!m_blocks[picture]) {
        auto block = std::make_unique<wxRichTextImageBlock>();
        if (!block->MakeImageBlockDefaultQuality((*m_pictures)[picture]->GetImage(),
                                                 wxBITMAP_TYPE_PNG))
            return nullptr;
        m_blocks[picture] = std::move(block);
    }
    return m_blocks[picture].get();
}

void CEmoticonRichEdit::InsertPictureAt(long pos, const wxRichTextImageBlock& block, long userValue,
                                        const wxRichTextAttr& attr) {
    wxRichTextAttr charAttr(attr);
    auto* image = new wxRichTextImage(block, nullptr, &charAttr);
    image->GetProperties().SetProperty(kUserProperty, userValue);
    GetFocusObject()->InsertObjectWithUndo(&GetBuffer(), pos, image, this, 0);
}

void CEmoticonRichEdit::ReplaceEmoticons(long start) {
    if (!m_replace || m_replacing || !m_pictures) return;
    // The control's characters by position: a picture is one position, a
    // paragraph's end another.
    GetBuffer().UpdateRanges();
    std::u32string chars;
    for (auto pn = GetBuffer().GetChildren().GetFirst(); pn; pn = pn->GetNext()) {
        auto* para = wxDynamicCast(pn->GetData(), wxRichTextParagraph);
        if (!para) continue;
        for (auto cn = para->GetChildren().GetFirst(); cn; cn = cn->GetNext()) {
            wxRichTextObject* obj = cn->GetData();
            if (auto* text = wxDynamicCast(obj, wxRichTextPlainText)) {
                for (wxUniChar c : text->GetText())
                    chars.push_back(static_cast<char32_t>(c.GetValue()));
            } else {
                chars.append(static_cast<std::size_t>(std::max(1L, obj->GetRange().GetLength())),
                             kEmoticonObjectChar);
            }
        }
        chars.push_back(U'\n');
    }
    const std::vector<CEmoticonHit> hits =
        FindEmoticons(chars, static_cast<std::size_t>(std::max(0L, start)),
                      [this](int p) { return HasPicture(p); });
    if (hits.empty()) return;
    m_replacing = true;
    long caret = GetInsertionPoint();
    long shift = 0;
    BeginBatchUndo(wxT("emoticons"));
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        const long at = static_cast<long>(it->start);
        const long len = static_cast<long>(it->length);
        wxRichTextAttr attr;
        GetStyle(at, attr);
        const std::vector<int> pictures = EmoticonPictures(it->entry);
        GetFocusObject()->DeleteRangeWithUndo(wxRichTextRange(at, at + len - 1), this,
                                              &GetBuffer());
        long pos = at;
        for (int p : pictures) InsertPictureAt(pos++, *EmoticonBlock(p), p + 1, attr);
        if (at + len <= caret) shift += len - static_cast<long>(pictures.size());
    }
    EndBatchUndo();
    SetInsertionPoint(std::max(0L, caret - shift));
    m_replacing = false;
}

void CEmoticonRichEdit::InsertEmoticon(int picture) {
    const wxRichTextImageBlock* block = EmoticonBlock(picture);
    if (!block) return;
    if (HasSelection()) DeleteSelection();
    const long pos = GetInsertionPoint();
    wxRichTextAttr attr;
    GetStyle(pos > 0 ? pos - 1 : pos, attr);
    m_replacing = true;
    InsertPictureAt(pos, *block, picture + 1, attr);
    m_replacing = false;
    SetInsertionPoint(pos + 1);
}

void CEmoticonRichEdit::EmoticonsToText() {
    const bool replace = m_replace;
    m_replace = FALSE;
    SetDocument(GetDocument());
    m_replace = replace;
}

void CEmoticonRichEdit::Refresh(bool eraseBackground, const wxRect* rect) {
    if (rect && (rect->width <= 0 || rect->height <= 0)) return;
    wxRichTextCtrl::Refresh(eraseBackground, rect);
}

void CEmoticonRichEdit::AppendText(const wxString& text) {
    SetInsertionPointEnd();
    const long from = GetInsertionPoint();
    m_replacing = true;
    WriteText(text);
    m_replacing = false;
    ReplaceEmoticons(from);
    SetInsertionPointEnd();
}

BOOL CEmoticonRichEdit::AppendImageFile(const std::string& path) {
    CImageHolder holder;
    if (!holder.LoadFile(nullptr, path, 0, 0)) return FALSE;
    wxImage image = holder.GetImage();
    wxRichTextImageBlock block;
    if (!block.MakeImageBlockDefaultQuality(image, wxBITMAP_TYPE_PNG)) return FALSE;
    const bool empty = GetLastPosition() == 0;
    SetInsertionPointEnd();
    m_replacing = true;
    if (!empty) Newline();
    InsertPictureAt(GetInsertionPoint(), block, kPictureFileUserValue, wxRichTextAttr());
    m_replacing = false;
    SetInsertionPointEnd();
    ScrollToEnd();
    return TRUE;
}

void CEmoticonRichEdit::ScrollToEnd() {
    ShowPosition(GetLastPosition());
}

void CEmoticonRichEdit::ApplyCharAttr(const wxRichTextAttr& attr) {
    if (HasSelection()) {
        SetStyleEx(GetSelectionRange(), attr,
                   wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE |
                       wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    } else {
        // A style set again at the same place adds to the one set there;
        // elsewhere it starts from the text at the caret.
        if (!TypingStyleHolds()) SetDefaultStyleToCursorStyle();
        wxRichTextAttr style = GetDefaultStyleEx();
        style.Apply(attr);
        SetDefaultStyle(style);
        m_typingStyleAt = GetInsertionPoint();
    }
}

bool CEmoticonRichEdit::TypingStyleHolds() {
    if (m_typingStyleAt >= 0 && m_typingStyleAt != GetInsertionPoint()) m_typingStyleAt = -1;
    return m_typingStyleAt >= 0;
}

void CEmoticonRichEdit::OnChar(wxKeyEvent& event) {
    // The control types in its default style and keeps it after a deletion
    // or an edit moved the caret; what is typed takes the style the tool
    // bar shows, that of the text at the caret unless one was just set.
    if (!HasSelection() && !TypingStyleHolds()) SetDefaultStyleToCursorStyle();
    event.Skip();
}

void CEmoticonRichEdit::SetSelFontName(const wxString& face) {
    wxRichTextAttr attr;
    attr.SetFontFaceName(face);
    ApplyCharAttr(attr);
}

void CEmoticonRichEdit::SetSelFontSize(int points) {
    wxRichTextAttr attr;
    attr.SetFontSize(std::max(1, std::abs(points)));
    ApplyCharAttr(attr);
}

void CEmoticonRichEdit::SetSelColor(COLORREF color) {
    wxRichTextAttr attr;
    attr.SetTextColour(wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    ApplyCharAttr(attr);
}

void CEmoticonRichEdit::ToggleSelBold() {
    wxRichTextAttr attr;
    attr.SetFontWeight(IsSelBold() ? wxFONTWEIGHT_NORMAL : wxFONTWEIGHT_BOLD);
    ApplyCharAttr(attr);
}

void CEmoticonRichEdit::ToggleSelItalic() {
    wxRichTextAttr attr;
    attr.SetFontStyle(IsSelItalic() ? wxFONTSTYLE_NORMAL : wxFONTSTYLE_ITALIC);
    ApplyCharAttr(attr);
}

void CEmoticonRichEdit::ToggleSelUnderline() {
    wxRichTextAttr attr;
    attr.SetFontUnderlined(!IsSelUnderline());
    ApplyCharAttr(attr);
}

CRichCharFormat CEmoticonRichEdit::GetSelFormat() {
    wxRichTextAttr attr;
    if (HasSelection()) {
        GetStyle(GetSelectionRange().GetStart(), attr);
    } else {
        GetStyle(std::max(0L, GetAdjustedCaretPosition(GetCaretPosition())), attr);
        if (TypingStyleHolds()) attr.Apply(GetDefaultStyleEx());
    }
    return FormatFromAttr(attr);
}

int CEmoticonRichEdit::GetSelUniformSize() {
    if (!HasSelection()) return GetSelFormat().halfPoints / 2;
    const wxRichTextRange range = GetSelectionRange();
    int size = -1;
    for (long p = range.GetStart(); p < range.GetEnd(); ++p) {
        wxRichTextAttr attr;
        GetStyle(p, attr);
        const int s = FormatFromAttr(attr).halfPoints / 2;
        if (size >= 0 && s != size) return 0;
        size = s;
    }
    return size < 0 ? 0 : size;
}

BOOL CEmoticonRichEdit::IsSelBold() {
    return GetSelFormat().bold;
}
BOOL CEmoticonRichEdit::IsSelItalic() {
    return GetSelFormat().italic;
}
BOOL CEmoticonRichEdit::IsSelUnderline() {
    return GetSelFormat().underline;
}

CRichCharFormat CEmoticonRichEdit::FormatFromAttr(const wxRichTextAttr& attr) {
    CRichCharFormat f;
    if (attr.HasFontFaceName()) f.face = attr.GetFontFaceName().utf8_string();
    if (attr.HasFontSize()) f.halfPoints = std::max(1, attr.GetFontSize() * 2);
    f.bold = attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD;
    f.italic = attr.HasFontItalic() && attr.GetFontStyle() == wxFONTSTYLE_ITALIC;
    f.underline = attr.HasFontUnderlined() && attr.GetFontUnderlined();
    if (attr.HasTextColour() && attr.GetTextColour().IsOk()) {
        const wxColour& c = attr.GetTextColour();
        f.color = static_cast<COLORREF>(c.Red() | c.Green() << 8 | c.Blue() << 16);
    }
    return f;
}

wxRichTextAttr CEmoticonRichEdit::AttrFromFormat(const CRichCharFormat& f) {
    wxRichTextAttr attr;
    if (!f.face.empty()) attr.SetFontFaceName(wxString::FromUTF8(f.face));
    attr.SetFontSize(std::max(1, (f.halfPoints + 1) / 2));
    attr.SetFontWeight(f.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    attr.SetFontStyle(f.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    attr.SetFontUnderlined(f.underline);
    if (f.color != kRichAutoColor)
        attr.SetTextColour(wxColour(f.color & 0xFF, (f.color >> 8) & 0xFF, (f.color >> 16) & 0xFF));
    return attr;
}

void CEmoticonRichEdit::SetDocument(const CRichDocument& doc) {
    m_replacing = true;
    Freeze();
    Clear();
    SetDefaultStyle(wxRichTextAttr());
    m_typingStyleAt = -1;
    for (const CRichPiece& p : doc.Pieces()) {
        switch (p.kind) {
            case CRichPiece::Kind::Text:
                BeginStyle(AttrFromFormat(p.format));
                WriteText(WxFromUtf8(p.text));
                EndStyle();
                break;
            case CRichPiece::Kind::Paragraph:
                Newline();
                break;
            case CRichPiece::Kind::Picture: {
                wxImage image;
                if (!CImageHolder::PictureFromMemory(p.data.data(), p.data.size(), image)) break;
                wxRichTextImageBlock block;
                // The block keeps the picture's own bytes, so a note read and
                // saved again carries the same picture.
                const wxBitmapType type =
                    p.picture == CRichPictureKind::Jpeg ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG;
                unsigned char* bytes = new unsigned char[p.data.size()];
                std::copy(p.data.begin(), p.data.end(), bytes);
                block.SetData(bytes);
                block.SetDataSize(p.data.size());
                block.SetImageType(type);
                InsertPictureAt(GetInsertionPoint(), block, kPictureFileUserValue,
                                wxRichTextAttr());
                SetInsertionPointEnd();
                break;
            }
        }
    }
    m_replacing = false;
    ReplaceEmoticons(0);
    Thaw();
    SetInsertionPoint(0);
    DiscardEdits();
}

CRichDocument CEmoticonRichEdit::GetDocument() const {
    CRichDocument doc;
    bool firstPara = true;
    for (auto pn = GetBuffer().GetChildren().GetFirst(); pn; pn = pn->GetNext()) {
        auto* para = wxDynamicCast(pn->GetData(), wxRichTextParagraph);
        if (!para) continue;
        if (!firstPara) doc.AppendParagraph();
        firstPara = false;
        for (auto cn = para->GetChildren().GetFirst(); cn; cn = cn->GetNext()) {
            wxRichTextObject* obj = cn->GetData();
            const CRichCharFormat format =
                FormatFromAttr(para->GetCombinedAttributes(obj->GetAttributes()));
            if (auto* text = wxDynamicCast(obj, wxRichTextPlainText)) {
                doc.AppendText(text->GetText().utf8_string(), format);
                continue;
            }
            const long user = PictureUserValue(obj);
            if (user >= 1 && user <= kEmoticonEntries) {
                doc.AppendText(g_EmoticonCodes[user - 1], format);
            } else if (auto* image = wxDynamicCast(obj, wxRichTextImage)) {
                wxRichTextImageBlock& block = image->GetImageBlock();
                if (!block.IsOk()) continue;
                wxImage decoded;
                wxRichTextImageBlock copy(block);
                if (!copy.Load(decoded)) continue;
                const bool jpeg = block.GetImageType() == wxBITMAP_TYPE_JPEG;
                std::vector<BYTE> bytes;
                if (jpeg || block.GetImageType() == wxBITMAP_TYPE_PNG) {
                    bytes.assign(block.GetData(), block.GetData() + block.GetDataSize());
                } else {
                    wxRichTextImageBlock png;
                    png.MakeImageBlockDefaultQuality(decoded, wxBITMAP_TYPE_PNG);
                    bytes.assign(png.GetData(), png.GetData() + png.GetDataSize());
                }
                doc.AppendPicture(jpeg ? CRichPictureKind::Jpeg : CRichPictureKind::Png,
                                  std::move(bytes), decoded.GetWidth(), decoded.GetHeight());
            }
        }
    }
    return doc;
}

void CEmoticonRichEdit::OnTextChanged(wxCommandEvent& event) {
    event.Skip();
    if (m_replacing || m_replacePending || !m_replace) return;
    // Typing a code turns it into its picture once the edit has settled.
    m_replacePending = true;
    CallAfter([this] {
        m_replacePending = false;
        ReplaceEmoticons(0);
    });
}

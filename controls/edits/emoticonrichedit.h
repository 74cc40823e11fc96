// A rich edit that shows emoticon codes such as ":-)" as their pictures and
// gives the codes back when its text is read; it also takes picture files.
// Every picture carries what it stands for in its "user" property: 1 to 70
// the emoticon picture (value - 1), 1000 a picture file, which stays a
// picture in the document.
//
// The note editor and the blog card move a note in and out through
// CRichDocument (SetDocument, GetDocument), which the RTF reader and writer
// speak.
#pragma once

#include <wx/richtext/richtextctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/pictures/imageholder.h"
#include "core/text/richdocument.h"
#include "platform/wintypes.h"

constexpr long kPictureFileUserValue = 1000;

class CEmoticonRichEdit : public wxRichTextCtrl {
public:
    using PictureList = std::vector<std::unique_ptr<CImageHolder>>;

    CEmoticonRichEdit(wxWindow* parent, wxWindowID id, long style);

    // The emoticon pictures (g_GifArray); none until set.
    void SetPictureList(const PictureList* pictures);
    // While off, ReplaceEmoticons does nothing (on from construction).
    void SetReplaceEnabled(BOOL on) { m_replace = on; }

    // Every code from position start on becomes its picture (entry 70: five
    // pictures); a code whose picture is missing stays text.
    void ReplaceEmoticons(long start);
    // Puts picture index in place of the selection, in the format there.
    void InsertEmoticon(int picture);
    // Every emoticon picture becomes its code again; picture files stay.
    void EmoticonsToText();
    // Appends at the end (not at the caret) and turns the codes of the new
    // text into pictures.
    void AppendText(const wxString& text) override;
    // Appends a picture file as a paragraph of its own (unless the control
    // is empty); FALSE when it cannot be read as a picture.
    BOOL AppendImageFile(const std::string& path);
    void ScrollToEnd();
    // The rich-text base asks for the rows from a change down to the bottom
    // of the view to be repainted; for a change below the view that area is
    // upside down (a negative height), which the drawing library refuses
    // with a complaint. An area of no size holds nothing to repaint.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // Character format of the selection (or of what is typed next when
    // nothing is selected).
    void SetSelFontName(const wxString& face);
    void SetSelFontSize(int points);  // |points|
    void SetSelColor(COLORREF color);
    void ToggleSelBold();
    void ToggleSelItalic();
    void ToggleSelUnderline();
    BOOL IsSelBold();
    BOOL IsSelItalic();
    BOOL IsSelUnderline();
    // The format at the selection's start; without one, the format typed
    // next: the style set at the caret while the caret has not left that
    // place, else the style of the character before the caret (the next
    // one at a paragraph's start).
    CRichCharFormat GetSelFormat();
    // The size in points shared by the whole selection; 0 when they differ.
    int GetSelUniformSize();

    // Replaces the content with the document, codes shown as pictures.
    void SetDocument(const CRichDocument& doc);
    // The content with emoticon pictures as their codes.
    CRichDocument GetDocument() const;
    // The plain text of GetDocument (paragraphs end with "\r").
    std::string GetPlainText() const { return GetDocument().PlainText(); }

    static CRichCharFormat FormatFromAttr(const wxRichTextAttr& attr);
    static wxRichTextAttr AttrFromFormat(const CRichCharFormat& format);

private:
    bool HasPicture(int picture) const;
    const wxRichTextImageBlock* EmoticonBlock(int picture);
    void InsertPictureAt(long pos, const wxRichTextImageBlock& block, long userValue,
                         const wxRichTextAttr& attr);
    void ApplyCharAttr(const wxRichTextAttr& attr);
    // True while the caret stands where a style was set for the next
    // character; once it left, that style is dropped.
    bool TypingStyleHolds();
    void OnTextChanged(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);

    const PictureList* m_pictures = nullptr;
    std::vector<std::unique_ptr<wxRichTextImageBlock>> m_blocks;
    BOOL m_replace = TRUE;
    bool m_replacing = false;
    bool m_replacePending = false;
    long m_typingStyleAt = -1;  // the caret position the typing style was set at
};

// The emoticon rich edit and the emoticon picker on the display: codes turn
// into pictures and back, picture files survive the RTF road, the picker's
// grid, keys and every way it closes reach the owner.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/mstream.h>

#include <cstdio>
#include <filesystem>

#include "controls/edits/emoticonpicker.h"
#include "controls/edits/emoticonrichedit.h"
#include "controls/toolkit/controlevents.h"
#include "core/files/filehelpers.h"
#include "core/text/rtfcodec.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace {

// Needs the PNG handler to be registered, which SetUp does before its first call here.
std::vector<BYTE> PngOf(const wxColour& colour, int w, int h) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), colour.Red(), colour.Green(), colour.Blue());
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<BYTE> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// What the process writes to its standard error meanwhile: where the drawing
// library reports a rectangle it refuses.
class CStderrCapture {
public:
    // Works on descriptor 2 itself, so text that a library writes past this program's own streams
    // is caught too. The flush first sends text already buffered to the real standard error.
    CStderrCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~CStderrCapture() { Stop(); }
    // Gives standard error back and returns what was caught. A second call, such as the
    // destructor's after an explicit Stop, finds m_saved at -1 and returns without touching the
    // closed file.
    std::string Stop() {
        if (m_saved < 0) return m_text;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
        // Writes through descriptor 2 moved the file offset it shares with m_file, so reading must
        // start over from the front.
        std::rewind(m_file);
        for (int c; (c = std::fgetc(m_file)) != EOF;) m_text.push_back(static_cast<char>(c));
        std::fclose(m_file);
        return m_text;
    }

private:
    std::FILE* m_file;
    int m_saved = -1;
    std::string m_text;
};

// Gives each test a shown frame with an edit and 70 pictures, and gathers the picker's answers as
// they reach the frame.
class EmoticonControlsTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureImageHandlers();
        for (int i = 0; i < 70; ++i) {
            auto holder = std::make_unique<CImageHolder>();
            const std::vector<BYTE> png = PngOf(wxColour(i * 3, 100, 200), 19, 19);
            holder->LoadFromMemory(nullptr, png.data(), png.size(), 0, 0);
            pictures.push_back(std::move(holder));
        }
        frame = new wxFrame(nullptr, wxID_ANY, "emoticons", wxPoint(50, 50), wxSize(420, 300));
        edit = new CEmoticonRichEdit(frame, wxID_ANY, wxRE_MULTILINE);
        // The edit works from this same list, so a test that frees a picture changes what the edit
        // can show.
        edit->SetPictureList(&pictures);
        frame->Bind(wxEVT_WM_EMOTICON_SELECTED, [this](wxCommandEvent& e) {
            answers.push_back({true, e.GetInt()});
        });
        frame->Bind(wxEVT_WM_EMOTICON_CANCELLED, [this](wxCommandEvent& e) {
            answers.push_back({false, e.GetInt()});
        });
        frame->Show();
        EXPECT_TRUE(WaitLaidOut(frame));
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy only schedules the deletion of a top-level window; waiting for it keeps pictures
        // and answers alive as long as the windows and handlers that use them.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    }
    CEmoticonRichEdit::PictureList pictures;
    wxFrame* frame = nullptr;
    CEmoticonRichEdit* edit = nullptr;
    std::vector<std::pair<bool, int>> answers;
};

TEST_F(EmoticonControlsTest, CodesBecomePicturesAndComeBack) {
    // Codes match whatever their case, yet read back in the picture's own form: ":-D" returns as
    // ":-d". Three of the four dots make a picture and one stays.
    CRichDocument doc;
    doc.AppendText("a:-D b(Y) plorick-tavu ....", CRichCharFormat());
    edit->SetDocument(doc);
    // On the screen only the text between the pictures is left.
    EXPECT_EQ(edit->GetValue().utf8_string(), "a b  .");
    // Read back: each picture is its own code, entry 70 five of them.
    EXPECT_EQ(edit->GetPlainText(), "a:-d b(y) (x)(f)(l)(f)(z) ....");

    // Appending turns only the new codes.
    edit->SetReplaceEnabled(FALSE);
    // An empty document clears the edit, then ":-)" goes in with replacing off. Turning it on does
    // not touch text already there, so only the appended ":-(" becomes a picture.
    edit->SetDocument(CRichDocument());
    edit->WriteText(":-)");
    edit->SetReplaceEnabled(TRUE);
    edit->AppendText(" :-(");
    EXPECT_EQ(edit->GetValue().utf8_string(), ":-) ");
    // A change by the user turns every code of the text once the edit
    // settles.
    edit->SetInsertionPointEnd();
    edit->WriteText("(k)");
    EXPECT_TRUE(RunEventLoopUntil([&] { return edit->GetValue().utf8_string() == " "; }, 10000));
    EXPECT_EQ(edit->GetValue().utf8_string(), " ");
    EXPECT_EQ(edit->GetPlainText(), ":-) :-((k)");

    // A code without its picture stays text.
    pictures[39]->Free();
    // Entry 39 belongs to (Y). With its picture freed the code stays as typed, capital and all,
    // while the others still turn.
    edit->SetDocument(doc);
    EXPECT_EQ(edit->GetValue().utf8_string(), "a b(Y)  .");
}

TEST_F(EmoticonControlsTest, TextBelowTheViewAsksForNoUpsideDownRepaint) {
    frame->SetClientSize(300, 160);
    ASSERT_TRUE(WaitLaidOut(frame));
    CStderrCapture err;
    for (int i = 0; i < 60; ++i)
        edit->AppendText(wxString::Format(wxString::FromUTF8("第 %d 行\n"), i));
    // Laid out, then painted where it came to rest.
    EXPECT_TRUE(WaitLaidOut(frame));
    // Paints what is pending while standard error is still captured.
    edit->Update();
    const std::string said = err.Stop();
    EXPECT_EQ(said.find("Invalid rectangle"), std::string::npos) << said;
    EXPECT_GE(edit->GetNumberOfLines(), 60);
}

TEST_F(EmoticonControlsTest, PictureFilesAndFormatsSurviveTheRtfRoad) {
    testfiles::CTempDir dir("qv_emoticon");
    const std::string file = (dir.Path() / "Photo.png").string();
    const std::vector<BYTE> png = PngOf(*wxRED, 24, 16);
    ASSERT_TRUE(WriteBytesToFile(file, png.data(), png.size()));
    EXPECT_TRUE(edit->AppendImageFile(file));  // empty: no paragraph before it
    edit->AppendText("x");
    EXPECT_TRUE(edit->AppendImageFile(file));
    EXPECT_FALSE(edit->AppendImageFile((dir.Path() / "missing.png").string()));
    edit->SelectAll();
    edit->ToggleSelBold();
    edit->SetSelFontSize(-12);
    edit->SetSelColor(0x0000FF);
    edit->SetSelFontName(wxString::FromUTF8("宋体"));
    edit->SelectNone();
    const CRichDocument doc = edit->GetDocument();
    // Picture, text, paragraph, picture: the second image brings its own paragraph because the
    // edit was no longer empty, and the missing file adds nothing.
    ASSERT_EQ(doc.Pieces().size(), 4u);
    EXPECT_EQ(doc.Pieces()[0].kind, CRichPiece::Kind::Picture);
    EXPECT_EQ(doc.Pieces()[0].width, 24);
    EXPECT_EQ(doc.Pieces()[1].text, "x");
    EXPECT_EQ(doc.Pieces()[1].format.halfPoints, 24);
    EXPECT_TRUE(doc.Pieces()[1].format.bold);
    EXPECT_EQ(doc.Pieces()[1].format.color, 0x0000FFu);
    EXPECT_EQ(doc.Pieces()[1].format.face, "宋体");
    EXPECT_EQ(doc.Pieces()[2].kind, CRichPiece::Kind::Paragraph);
    EXPECT_EQ(doc.Pieces()[3].kind, CRichPiece::Kind::Picture);
    CRichDocument back;
    ASSERT_TRUE(ReadRtf(WriteRtf(doc), back));
    edit->SetDocument(back);
    EXPECT_TRUE(edit->GetDocument() == doc);
}

TEST_F(EmoticonControlsTest, PickerGridKeysAndClosing) {
    auto* picker = new CEmoticonPicker(frame, &pictures);
    EXPECT_EQ(picker->GetRows(), 7);
    // Ten columns and seven rows of 29-pixel cells with a border of 2 on each side: 294 x 207.
    EXPECT_EQ(picker->GetClientSize(), wxSize(290 + 4, 7 * 29 + 4));
    EXPECT_EQ(picker->GetHighlight(), 1);
    // Column 3 of row 1 gives 1 * 10 + 3 = 13; the third point falls in a row 7, below the last
    // one.
    EXPECT_EQ(picker->HitTest(wxPoint(2 + 3 * 29 + 5, 2 + 29 + 5)), 13);
    EXPECT_EQ(picker->HitTest(wxPoint(2 + 9 * 29 + 5, 2 + 6 * 29 + 5)), 69);
    EXPECT_EQ(picker->HitTest(wxPoint(2 + 5, 2 + 7 * 29 + 5)), -1);
    EXPECT_EQ(CEmoticonPicker::GetTooltipText(0), "笑脸:-)");
    // Near the bottom of the screen the grid opens above the point.
    EXPECT_EQ(picker->PopupRect(wxPoint(10, 100), 1024), wxRect(10, 100, 294, 207));
    // 900 + 207 passes the screen's 1024, so the grid ends 22 above the point, with its top at
    // 671.
    EXPECT_EQ(picker->PopupRect(wxPoint(10, 900), 1024), wxRect(10, 900 - 22 - 207, 294, 207));
    // Left and right run through the list and wrap at its ends. Up and down do not keep the column
    // when they wrap: 5 goes up to 69, not 65, and 65 goes down to 0, not 5.
    const struct {
        int from, key, to;
    } keys[] = {
        {9, WXK_RIGHT, 10}, {69, WXK_RIGHT, 0}, {0, WXK_LEFT, 69}, {10, WXK_LEFT, 9},
        {5, WXK_UP, 69},    {15, WXK_UP, 5},    {65, WXK_DOWN, 0}, {3, WXK_DOWN, 13},
    };
    for (const auto& k : keys) {
        picker->ChangeSelection(k.from);
        picker->HandleKey(k.key);
        EXPECT_EQ(picker->GetHighlight(), k.to) << k.from << " " << k.key;
    }
    picker->ShowPicker(frame->ClientToScreen(wxPoint(10, 10)));
    EXPECT_TRUE(WaitLaidOut(picker));
    SaveScreenshot(picker, "emoticonpicker");
    picker->ChangeSelection(39);
    picker->HandleKey(WXK_RETURN);
    // The highlight stays at 39 when the picker opens again, so both cancels below carry 39.
    picker->ShowPicker(frame->ClientToScreen(wxPoint(10, 10)));
    picker->HandleKey(WXK_ESCAPE);
    // Closed from outside (a click elsewhere, the focus gone): a cancel too.
    picker->ShowPicker(frame->ClientToScreen(wxPoint(10, 10)));
    EXPECT_TRUE(WaitLaidOut(picker));
    picker->DismissFromOutside();
    EXPECT_TRUE(RunEventLoopUntil([&] { return answers.size() >= 3; }));
    const std::vector<std::pair<bool, int>> expected = {{true, 39}, {false, 39}, {false, 39}};
    EXPECT_EQ(answers, expected);
    picker->Destroy();
}

}  // namespace

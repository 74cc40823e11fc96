// The note editor and the blog information card on the display, against the
// account-server double: a note written with bold text and emoticons is sent,
// stored, reopened identical and read by the card into the same document; a
// failed archive sends nothing and keeps the stored note; a reply that is not
// the server's message document is a failure. The card for a feed with and
// without an owner, widened, with its addresses built from hostile names,
// and the owner's picture as a refresh brings it, saved as it came.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "account/bloginfodlg.h"
#include "account/bloginfomodel.h"
#include "account/notearchive.h"
#include "account/usernotedialog.h"
#include "account/usernoteupload.h"
#include "accounttestdb.h"
#include "controls/pictures/gifwriter.h"
#include "controls/pictures/resourceimages.h"
#include "core/files/installdir.h"
#include "core/storage/datastore.h"
#include "core/text/emoticontable.h"
#include "core/text/rtfcodec.h"
#include "platform/resourcemodule.h"
#include "testdatabase.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Turns a document into one line, so that two documents can be compared and a difference read in
// the failure. Bold text in a face F of 24 half points and colour 0 gives "[F 24 b 0]text". A
// picture counts by the size of its data, not by its content.
std::string Describe(const CRichDocument& doc) {
    std::string out;
    for (const CRichPiece& p : doc.Pieces()) {
        if (p.kind == CRichPiece::Kind::Paragraph) {
            out += "[par]";
        } else if (p.kind == CRichPiece::Kind::Picture) {
            out += "[pict " + std::to_string(p.data.size()) + "]";
        } else {
            out += "[" + p.format.face + " " + std::to_string(p.format.halfPoints) +
                   (p.format.bold ? " b" : "") + (p.format.italic ? " i" : "") +
                   (p.format.underline ? " u" : "") + " " + std::to_string(p.format.color) + "]" +
                   p.text;
        }
    }
    return out;
}

// A portrait of w x h as GIF bytes: a head and shoulders on light blue, in
// two frames (the second with a blink) when animated.
std::string Portrait(int w, int h, bool animated) {
    // Four colours of three bytes each, picked by the indices written below: 0 for the background,
    // 1 for the shoulders, 2 for the head and 3 for the eyes.
    const std::vector<BYTE> palette = {0xDC, 0xE8, 0xF8, 0x3A, 0x6F, 0xB8,
                                       0xF2, 0xC9, 0xA0, 0x20, 0x20, 0x20};
    std::vector<CGifWriterFrame> frames(animated ? 2 : 1);
    for (size_t f = 0; f < frames.size(); ++f) {
        CGifWriterFrame& frame = frames[f];
        frame.width = w;
        frame.height = h;
        frame.delay = 40;
        frame.indices.assign(static_cast<size_t>(w * h), 0);
        // For 40 x 50 the head is a circle of radius 8.8 around (20, 17.5). The shoulders begin
        // below y = 31 and widen downwards: at y = 32 they reach 16 - 18 * 0.3 = 10.6 to each
        // side, at y = 49 they reach 15.7. Later assignments paint over earlier ones, so the eyes
        // come last.
        const double cx = w / 2.0, cy = h * 0.35, r = w * 0.22;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE& px = frame.indices[static_cast<size_t>(y * w + x)];
                const double dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= r * r) px = 2;
                if (y > h * 0.62 && std::abs(dx) < w * 0.4 - (h - y) * 0.3) px = 1;
                const bool eye =
                    std::abs(dy + r * 0.15) < 1.5 && std::abs(std::abs(dx) - r * 0.45) < 1.5;
                // The eyes are drawn in the first frame only, which makes the second frame the
                // blink. It also keeps the two frames different from each other.
                if (eye && f == 0) px = 3;
            }
    }
    return WriteGif(w, h, palette, frames);
}

// Pixels of the key colour in a part of a screenshot: a shaped or keyed
// bitmap that shows its key was drawn without it left out.
int KeyPixels(const wxImage& shot, const wxRect& part) {
    // wxRect's GetBottom and GetRight are the last row and column inside the rectangle, hence the
    // + 1 with a strict comparison. The part has to lie within the shot, as nothing here clips it.
    int n = 0;
    for (int y = part.y; y < part.GetBottom() + 1; ++y)
        for (int x = part.x; x < part.GetRight() + 1; ++x)
            if (shot.GetRed(x, y) == 255 && shot.GetGreen(x, y) == 0 && shot.GetBlue(x, y) == 255)
                ++n;
    return n;
}

// A child's rectangle inside a screenshot of its top-level window.
wxRect InShot(wxWindow* top, wxWindow* child) {
    // Both positions are taken on the screen, so the result holds for a child at any depth. It
    // assumes that the shot begins at the top-level window's own corner.
    const wxRect r = child->GetScreenRect();
    return wxRect(r.GetPosition() - top->GetScreenPosition(), r.GetSize());
}

// ---- Without windows ----

TEST(NoteUploadRules, RequestBodyAndReplies) {
    // The name 张三 goes out as its GBK bytes D5 C5 C8 FD, whose base64 is 1cXI/Q==, and the four
    // archive bytes become UEsDBA==. The text stands before the archive in the request.
    const std::vector<BYTE> archive = {'P', 'K', 3, 4};
    const std::string body = BuildUserNoteRequest("G-1", "张三", archive);
    EXPECT_EQ(body,
              "<INFO>\r\n<GUID>G-1</GUID>\r\n<MYNOTE2>1cXI/Q==</MYNOTE2><MYNOTE>UEsDBA=="
              "</MYNOTE>\r\n</INFO>");
    // A reply counts when its root is INFO and it holds text of its own; blanks and line ends
    // around the text are cut. An empty INFO, one with a child element instead of text, another
    // root and text that is not XML are failures, and they leave the message empty.
    const struct {
        const char* reply;
        bool ok;
        const char* message;
    } cases[] = {
        {"<INFO>详细信息已更新</INFO>", true, "详细信息已更新"},
        {"<INFO>\r\n  done \r\n</INFO>", true, "done"},
        {"<INFO></INFO>", false, ""},
        {"<INFO><ERROR>1</ERROR></INFO>", false, ""},
        {"<RESULT>ok</RESULT>", false, ""},
        {"<html><body>500</body></html>", false, ""},
        {"not xml <INFO>", false, ""},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(ReadNoteReplyMessage(c.reply, message), c.ok) << c.reply;
        EXPECT_EQ(message, c.message) << c.reply;
    }
}

TEST(NoteUploadRules, TempNamesKeepTheirCaseAndFilesGo) {
    // Only the suffix at the end changes: the directory "X.tmp.d" and the capitals in the file
    // name stay as they are.
    EXPECT_EQ(CNoteTempFile::ZipPathOf("/home/Ann/X.tmp.d/Temp/NoteAb12Cd.tmp"),
              "/home/Ann/X.tmp.d/Temp/NoteAb12Cd.zip");
    testfiles::CTempDir dir("qv_note Tmp");
    const std::string folder = (dir.Path() / "Temp").string();
    std::string made;
    {
        // The inner block ends the object's life, and its destructor removes the file. The path is
        // copied out first, so that the file's absence can be checked afterwards.
        CNoteTempFile temp(folder, "Note");
        ASSERT_TRUE(temp.Ok());
        made = temp.Path();
        EXPECT_EQ(fs::path(made).filename().string().substr(0, 4), "Note");
        EXPECT_EQ(fs::path(made).extension(), ".tmp");
        EXPECT_EQ(made.rfind(folder, 0), 0u);
    }
    EXPECT_FALSE(fs::exists(made));
    // Pack and unpack through files of that folder, which is empty after.
    std::vector<BYTE> archive;
    std::string error, rtf;
    ASSERT_TRUE(PackNoteArchive("{\\rtf1 x}", folder, archive, error)) << error;
    ASSERT_TRUE(UnpackNoteArchive(archive, folder, rtf, error)) << error;
    EXPECT_EQ(rtf, "{\\rtf1 x}");
    // A zip archive keeps its directory at the end, so the first half lacks it and cannot be
    // unpacked. The folder must be empty after this failure just as after the success before it.
    std::vector<BYTE> damaged(archive.begin(), archive.begin() + archive.size() / 2);
    EXPECT_FALSE(UnpackNoteArchive(damaged, folder, rtf, error));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(BlogInfoRules, AddressesFromServerNames) {
    const std::string base = "http://kx.example/";
    EXPECT_EQ(BlogInfoMediaUrl(base, "ann-1"), "http://kx.example/UserMedia.aspx?user=ann-1");
    // Without a name there is no address at all, rather than one with an empty parameter. The same
    // holds further down for a comment without a sender.
    EXPECT_EQ(BlogInfoMediaUrl(base, ""), "");
    // A name the server should never send is encoded, so it cannot add
    // parameters or a fragment.
    EXPECT_EQ(BlogInfoCommentUrl(base, "me", "a&b#c", false),
              "http://kx.example/Comment.aspx?From=me&To=a%26b%23c");
    // The last argument chooses between the two pages, Comment.aspx and CommentFile.aspx; the
    // parameters are the same for both.
    EXPECT_EQ(BlogInfoCommentUrl(base, "me", "ann", true),
              "http://kx.example/CommentFile.aspx?From=me&To=ann");
    EXPECT_EQ(BlogInfoCommentUrl(base, "", "ann", false), "");
    EXPECT_EQ(BlogInfoMailto("x@y.com"), "mailto:x@y.com");
    // The characters ?, = and & are encoded, so the whole text stays a single recipient and cannot
    // add a subject or a copy. The @ and the dots are kept.
    EXPECT_EQ(BlogInfoMailto("x@y.com?subject=..&cc=.."),
              "mailto:x@y.com%3Fsubject%3D..%26cc%3D..");
    // A text without an @ gives no address, and neither does one with nothing before the @. The
    // caller gets an empty string.
    EXPECT_EQ(BlogInfoMailto("--help"), "");
    EXPECT_EQ(BlogInfoMailto("@y.com"), "");
    // The owner's texts are escaped in the card's mark-up.
    CBlogInfoContent c;
    // With an owner set, the two lines are built from the owner's texts. Angle brackets and
    // ampersands must arrive as entities, or a nickname could change the card's mark-up.
    c.hasOwner = true;
    c.owner.nickname = "<b>Ann</b>";
    c.owner.msn = "a&b";
    EXPECT_NE(BlogInfoNameLine(c).find("&lt;b&gt;Ann&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(BlogInfoSecondLine(c).find("MSN:"), std::string::npos);
    EXPECT_NE(BlogInfoSecondLine(c).find("a&amp;b"), std::string::npos);
}

TEST(BlogInfoRules, LayoutFollowsTheWidth) {
    // The two calls differ by 100 in width alone. The right-hand buttons move by that amount, from
    // x = 258 to 358 and from 195 to 295, while the name line and the note frame keep their place
    // and grow by it. The picture frame does not change.
    const CBlogInfoLayout a = ComputeBlogInfoLayout(300, 210, 88, 120, 32, 14, 56, 18);
    const CBlogInfoLayout b = ComputeBlogInfoLayout(400, 210, 88, 120, 32, 14, 56, 18);
    EXPECT_EQ(a.noteFrame, (CBlogInfoLayout::Box{94, 56, 196, 114}));
    EXPECT_EQ(a.copyButton, (CBlogInfoLayout::Box{258, 20, 32, 14}));
    EXPECT_EQ(a.closeButton, (CBlogInfoLayout::Box{195, 187, 56, 18}));
    EXPECT_EQ(b.copyButton.x - a.copyButton.x, 100);
    EXPECT_EQ(b.closeButton.x - a.closeButton.x, 100);
    EXPECT_EQ(b.nameLine.cx - a.nameLine.cx, 100);
    EXPECT_EQ(b.noteFrame.cx - a.noteFrame.cx, 100);
    EXPECT_EQ(b.pictureFrame, a.pictureFrame);
    // The note view is placed relative to its frame and leaves a border of one pixel on each side:
    // 196 - 2 = 194 and 114 - 2 = 112.
    EXPECT_EQ(a.noteView, (CBlogInfoLayout::Box{1, 1, 194, 112}));
}

// ---- On the display ----

class NoteWindowTest : public accounttest::AccountTest {
protected:
    // Prepares the same person twice, as an account with a session at the server double and as a
    // row in the local store, because the note is sent to the one and kept in the other.
    // InsertUser fills in user.id, under which the note is read and written.
    void SetUp() override {
        AccountTest::SetUp();
        // The module is loaded by the first test and kept for the rest, while the pictures made
        // from it are loaded for each test, since TearDown frees them. QV_PROGRAM_DIR has to be
        // set and to end with a slash, as the file name is appended directly.
        if (!s_resources)
            s_resources =
                LoadResourceModule(std::string(std::getenv("QV_PROGRAM_DIR")) + "KXRes.so");
        LoadEmoticonPictures(s_resources);
        LoadSharedImageLists(s_resources);
        m_home.PointProgramHere();
        // Temp has to exist before a test asks whether it is empty, because fs::is_empty throws
        // for a path that is not there.
        fs::create_directories(m_home.Dir() / "Temp");
        qvtest::CServerAccount a;
        a.nickname = "安妮";
        a.pic = "3";
        a.msn = "ann@example.com";
        server.AddAccount("ann", a);
        server.AddSession("G-ann", "ann");
        SetAccount("ann", "G-ann");
        user.myuser = "ann";
        user.nickname = "安妮";
        user.pic = "3";
        user.msn = "ann@example.com";
        ASSERT_TRUE(TestStore().InsertUser(&user));
        ASSERT_GT(user.id, 0);
    }
    // Destroy only queues a top-level window in wxPendingDelete, and a later idle pass deletes it.
    // The loop has to run here before the pictures the windows draw with are freed.
    void TearDown() override {
        // The dialogs the test destroyed are gone before their pictures.
        EXPECT_TRUE(RunEventLoopUntil([] { return wxPendingDelete.IsEmpty(); }));
        FreeResourceImages();
        AccountTest::TearDown();
    }
    // The result of the read is not checked: when no note is stored the data stays empty, and the
    // tests take an empty result to mean just that.
    std::vector<BYTE> StoredNote() {
        CBlobData note;
        note.id = user.id;
        TestStore().ReadUserNote(&note);
        return note.data;
    }
    // OnInitDialog is called by hand and the dialog is shown without a modal loop, so the test
    // keeps control and can call OnOK itself. Messages go into the fixture's list. The editor
    // stays open after a send, and the caller destroys it.
    CUserNoteDialog* OpenEditor() {
        auto* dlg = new CUserNoteDialog(
            nullptr, TestStore(), m_settings,
            [this](wxWindow*, const std::string& text) { messages.push_back(text); });
        dlg->OnInitDialog();
        dlg->Show();
        dlg->Move(100, 60);
        EXPECT_TRUE(WaitLaidOut(dlg));
        return dlg;
    }
    // Writes "普通" plain, "粗体" bold, then the emoticon of the picker's
    // highlighted item and ":-D" typed as text.
    void WriteNote(CUserNoteDialog* dlg) {
        CEmoticonRichEdit* ed = dlg->GetEditor();
        ed->SetFocus();
        ed->WriteText(wxString::FromUTF8("普通"));
        // With nothing selected, the toggle sets the format of what is written next. The second
        // toggle ends the bold run, so the picture and the text after it are plain.
        ed->ToggleSelBold();
        ed->WriteText(wxString::FromUTF8("粗体"));
        ed->ToggleSelBold();
        dlg->OnEmoticon();
        ASSERT_NE(dlg->GetPicker(), nullptr);
        ASSERT_TRUE(WaitLaidOut(dlg->GetPicker()));
        // The picker opens with item 1 highlighted, and one step to the right reaches the item
        // whose code is ";-)". If the order of the pictures changes, the expected texts of the
        // tests change with it.
        EXPECT_EQ(dlg->GetPicker()->GetHighlight(), 1);
        SaveScreenshot(dlg->GetPicker(), "emoticonpicker-note");
        dlg->GetPicker()->HandleKey(WXK_RIGHT);  // ";-)"
        dlg->GetPicker()->HandleKey(WXK_RETURN);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !dlg->GetPicker()->IsShown(); }));
        // The picker is already hidden at this point, but the picture is put into the text by a
        // queued call. Appending the next text before that call has run would turn the order
        // round.
        EXPECT_TRUE(RunQueuedCalls()) << "the chosen picture is written";
        ed->AppendText(" :-D");
        EXPECT_TRUE(RunQueuedCalls());
    }
    bool TempIsEmpty() { return fs::is_empty(m_home.Dir() / "Temp"); }

    // Shared by the tests of this fixture and its subclasses, which is why it is static and is not
    // released in TearDown.
    static HMODULE s_resources;
    CUserInfo user;
    std::vector<std::string> messages;
};
HMODULE NoteWindowTest::s_resources = nullptr;

TEST_F(NoteWindowTest, EditorSendsStoresReopensAndTheCardShowsTheSame) {
    // Checked first, because without the loaded pictures the codes would stay plain text and the
    // later failures would be hard to read.
    ASSERT_EQ(g_GifArray.size(), 70u);
    CUserNoteDialog* dlg = OpenEditor();
    WriteNote(dlg);
    // Copied while the editor exists; the copy is the yardstick for the reopened editor and for
    // the card, both of which come after this dialog is destroyed.
    const CRichDocument written = dlg->GetEditor()->GetDocument();
    // Reading the document turns each picture back into its code. The typed ":-D" comes back as
    // ":-d", the spelling that belongs to the picture, so what was typed and what is sent can
    // differ in case.
    EXPECT_EQ(written.PlainText(), "普通粗体;-) :-d");
    // The codes are pictures on the screen.
    const std::string shown = dlg->GetEditor()->GetValue().utf8_string();
    EXPECT_EQ(shown.find(";-)"), std::string::npos) << shown;
    SaveScreenshot(dlg, "usernotedialog");

    dlg->OnOK();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !messages.empty(); }, 10000));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "详细信息已更新");
    ASSERT_EQ(server.RequestCount("/UserNote.aspx"), 1u);
    const std::string body = server.Requests().back().body;
    EXPECT_NE(body.find("</MYNOTE2><MYNOTE>"), std::string::npos);
    const qvtest::CServerAccount a = server.GetAccount("ann");
    EXPECT_EQ(a.noteText, "普通粗体;-) :-d");
    const std::vector<BYTE> stored = StoredNote();
    ASSERT_FALSE(stored.empty());
    // The local store holds the very bytes that the server received, so the archive is packed once
    // for both and not a second time for the store.
    EXPECT_EQ(std::string(stored.begin(), stored.end()), a.note);
    EXPECT_TRUE(TempIsEmpty());
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));

    // Reopened: the same document, bold and pictures included.
    dlg = OpenEditor();
    EXPECT_EQ(Describe(dlg->GetEditor()->GetDocument()), Describe(written));
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));

    // The card of the same account reads the same note.
    auto* card = new CBlogInfoDlg(nullptr, TestStore(), m_settings);
    // Names the account directly, with no feed involved; the cards of the later tests reach their
    // owner through a blog row.
    card->LoadUser("ann");
    card->OnInitDialog();
    card->Show();
    ASSERT_TRUE(WaitLaidOut(card));
    EXPECT_EQ(Describe(card->GetNoteView()->GetDocument()), Describe(written));
    card->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(card); }));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(NoteWindowTest, FailedArchiveSendsNothingAndKeepsTheNote) {
    // A stored note to keep.
    std::vector<BYTE> kept;
    std::string error;
    // Packs and stores a note as a successful send would have left it, so there is something that
    // the failing send could lose.
    CRichDocument old;
    old.AppendText("旧的", CRichCharFormat());
    ASSERT_TRUE(PackNoteArchive(WriteRtf(old), NoteTempFolder(), kept, error));
    CBlobData note;
    note.id = user.id;
    note.data = kept;
    ASSERT_TRUE(TestStore().WriteUserNote(&note));

    CUserNoteDialog* dlg = OpenEditor();
    // The editor is opened while Temp is still a folder, since reading the stored note unpacks it
    // through that folder. Were Temp replaced earlier, the editor would start empty.
    EXPECT_EQ(dlg->GetEditor()->GetPlainText(), "旧的");
    dlg->GetEditor()->AppendText(wxString::FromUTF8("新的"));
    // No temporary file can be made: Temp is a file.
    fs::remove_all(m_home.Dir() / "Temp");
    std::ofstream(m_home.Dir() / "Temp") << "x";
    dlg->OnOK();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !messages.empty(); }, 10000));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("更改描述信息失败!", 0), 0u) << messages.back();
    EXPECT_NE(messages.back().find("没有发送"), std::string::npos);
    // The archive is made before any connection, so its failure means no request at all, not a
    // request without a note.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(StoredNote(), kept);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    // The dialog keeps the old text and the unsaved addition and can be sent again, so the user
    // loses nothing by the failure.
    EXPECT_EQ(dlg->GetEditor()->GetPlainText(), "旧的新的");
    dlg->Destroy();
}

TEST_F(NoteWindowTest, RepliesThatAreNotTheMessageFail) {
    CUserNoteDialog* dlg = OpenEditor();
    dlg->GetEditor()->AppendText("x");
    const struct {
        int status;
        const char* body;
    } cases[] = {
        {200, "<INFO><ERROR>1</ERROR></INFO>"},
        {200, "<OTHER>ok</OTHER>"},
        {500, "<html><body>error</body></html>"},
    };
    for (const auto& c : cases) {
        server.SetReply("/UserNote.aspx", c.status, "text/xml", c.body);
        // The same dialog is used for all three replies and the list of messages keeps growing, so
        // the wait compares with the count before this attempt and not with zero.
        const size_t toldBefore = messages.size();
        dlg->OnOK();
        EXPECT_TRUE(RunEventLoopUntil([&] { return messages.size() > toldBefore; }, 10000));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind("更改描述信息失败!", 0), 0u) << c.body;
        // The local note is written after the server has accepted it. A refused note must not
        // appear in the store, where the card would show it as published.
        EXPECT_TRUE(StoredNote().empty()) << c.body;
        EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    }
    // The transport fails: the format with nothing after it.
    server.SetStall("/UserNote.aspx");
    dlg->OnOK();
    // Read straight after OnOK, so the message has to be there when the call returns. Here the
    // whole text is compared, not just its beginning as in the loop.
    EXPECT_EQ(messages.back(), "更改描述信息失败!");
    EXPECT_TRUE(TempIsEmpty());
    dlg->Destroy();
}

TEST_F(NoteWindowTest, StoredNoteThatDoesNotUnpackOpensEmpty) {
    CBlobData note;
    note.id = user.id;
    // Begins like a zip entry and then breaks off, so the note is found in the store but cannot be
    // unpacked. The editor must open empty and say nothing about it.
    note.data = {'P', 'K', 3, 4, 'x', 'y'};
    ASSERT_TRUE(TestStore().WriteUserNote(&note));
    CUserNoteDialog* dlg = OpenEditor();
    EXPECT_TRUE(dlg->GetEditor()->GetDocument().IsEmpty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(TempIsEmpty());
    dlg->Destroy();
}

// Adds feeds and cards to the note fixture. Pages and programs the card would open are recorded in
// navigated and opened, so no browser or mail program starts.
class BlogCardTest : public NoteWindowTest {
protected:
    // The title becomes part of the feed's address, so feeds with different titles do not collide.
    // An empty owner makes a feed that belongs to no account. The returned id is the one
    // InsertBlog has filled in.
    int AddFeed(const char* title, const char* owner) {
        CBlogNode blog;
        blog.title = title;
        blog.xml_url = std::string("http://feeds.example/") + title + ".xml";
        blog.web_url = "http://blog.example/home";
        blog.copyright = "© 2006 某某";
        blog.description = "关于本博客的描述";
        blog.myuser = owner;
        EXPECT_TRUE(TestStore().InsertBlog(&blog));
        return blog.id;
    }
    CBlogInfoDlg* OpenCard(int blogId) {
        // The first callback takes addresses of pages, the second takes targets for another
        // program and returns TRUE to report that it opened them. SetBlog comes before
        // OnInitDialog, so the blog is known when the card fills its fields.
        auto* card = new CBlogInfoDlg(
            nullptr, TestStore(), m_settings,
            [this](const std::string& url) { navigated.push_back(url); },
            [this](const std::string& target) {
                opened.push_back(target);
                return TRUE;
            });
        card->SetBlog(blogId);
        card->OnInitDialog();
        card->Show();
        card->Move(140, 90);
        EXPECT_TRUE(WaitLaidOut(card));
        return card;
    }
    std::vector<std::string> navigated, opened;
};

TEST_F(BlogCardTest, FeedWithoutAnOwner) {
    CBlogInfoDlg* card = OpenCard(AddFeed("无主博客", ""));
    EXPECT_FALSE(card->GetContent().hasOwner);
    EXPECT_NE(card->GetNameLine()->GetText().find("无主博客"), std::string::npos);
    EXPECT_NE(card->GetSecondLine()->GetText().find("版权:"), std::string::npos);
    EXPECT_NE(card->GetSecondLine()->GetText().find("© 2006 某某"), std::string::npos);
    const CRichDocument note = card->GetNoteView()->GetDocument();
    ASSERT_EQ(note.Pieces().size(), 1u);
    EXPECT_EQ(note.Pieces()[0].text, "关于本博客的描述");
    EXPECT_TRUE(note.Pieces()[0].format.bold);
    EXPECT_FALSE(card->GetRefreshButton()->IsEnabled());
    EXPECT_FALSE(card->GetMessageButton()->IsEnabled());
    // No owner, no picture: the control's icon in the middle of the frame,
    // and a click has nothing to save.
    CUserPictureStatic* picture = card->GetPicture();
    EXPECT_TRUE(picture->IsShown());
    EXPECT_TRUE(picture->GetUserPictureBytes().empty());
    EXPECT_EQ(picture->GetRect(),
              CenteredPictureRect(card->GetPictureFrame()->GetClientSize(), wxSize(16, 16)));
    // The chooser would set this flag, so a false value after the click shows that the control
    // returned before asking for a file name.
    bool asked = false;
    picture->SetFileChooser(
        [&](wxWindow*, bool, const std::string&, const std::string&, std::string&) {
            asked = true;
            return false;
        });
    picture->OnClick();
    EXPECT_FALSE(asked);
    const wxImage shot = SaveScreenshot(card, "bloginfodlg-noowner");
    ASSERT_TRUE(shot.IsOk());
    // The dimmed message button embosses its glyph; the key never shows.
    EXPECT_EQ(KeyPixels(shot, InShot(card, card->GetMessageButton())), 0);
    // Called directly, past the disabled button: the method itself must also refuse when there is
    // no owner to ask about.
    card->OnRefresh();
    EXPECT_EQ(server.RequestCount(), 0u);
    card->Destroy();
}

TEST_F(BlogCardTest, FeedWithAnOwnerRefreshesResizesAndSendsMessages) {
    CRichDocument doc;
    CRichCharFormat red;
    red.face = "宋体";
    red.color = 0x0000FF;
    doc.AppendText("你好 (y) plorick-tavu", red);
    std::vector<BYTE> archive;
    std::string error;
    ASSERT_TRUE(PackNoteArchive(WriteRtf(doc), NoteTempFolder(), archive, error));
    // The account is changed at the server only, while the local row keeps the old nickname. The
    // card therefore opens with 安妮, and the new name can come from nowhere but the refresh.
    qvtest::CServerAccount a = server.GetAccount("ann");
    a.nickname = "安妮二号";
    a.msn = "x@y.com?subject=..&cc=..";
    a.note.assign(archive.begin(), archive.end());
    a.picture = Portrait(56, 72, false);
    server.AddAccount("ann", a);

    CBlogInfoDlg* card = OpenCard(AddFeed("安妮的博客", "ann"));
    EXPECT_TRUE(card->GetContent().hasOwner);
    EXPECT_NE(card->GetNameLine()->GetText().find("安妮"), std::string::npos);
    EXPECT_NE(card->GetSecondLine()->GetText().find("MSN:"), std::string::npos);
    EXPECT_TRUE(card->GetRefreshButton()->IsEnabled());

    card->OnRefresh();
    // The nickname is the sign waited for, and the note is compared right after it. A card that
    // showed the name first and the note in a later pass would fail here.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return card->GetNameLine()->GetText().find("安妮二号") != std::string::npos; },
        10000));
    EXPECT_NE(card->GetNameLine()->GetText().find("安妮二号"), std::string::npos);
    // The five pictures of "plorick-tavu" come back as the codes of their
    // own pictures.
    CRichDocument expected;
    // Built with the same format as the original text, so the comparison also shows that the
    // pictures' codes keep the face and colour of the text they stand in.
    expected.AppendText("你好 (y) (x)(f)(l)(f)(z)", red);
    EXPECT_EQ(Describe(card->GetNoteView()->GetDocument()), Describe(expected));
    const std::string shown = card->GetNoteView()->GetValue().utf8_string();
    EXPECT_EQ(shown.find("(y)"), std::string::npos);
    const wxImage shot = SaveScreenshot(card, "bloginfodlg-owner");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(KeyPixels(shot, InShot(card, card->GetMessageButton())), 0);
    EXPECT_TRUE(card->GetMessageButton()->IsEnabled());

    const wxSize before = card->GetSize();
    const wxPoint copy = card->GetCopyButton()->GetPosition();
    const wxPoint close = card->GetCloseButton()->GetPosition();
    const int noteWidth = card->GetNoteFrame()->GetSize().x;
    // Asks for 120 more in width and 80 more in height. The card takes the width and keeps its
    // height, so the buttons move by 120 and the note frame widens by 120.
    card->SetSize(before.x + 120, before.y + 80);
    // The window system may apply a new size later, so the change is waited for before any child
    // is measured.
    EXPECT_TRUE(RunEventLoopUntil([&] { return card->GetSize().x != before.x; }));
    EXPECT_TRUE(WaitLaidOut(card));
    EXPECT_EQ(card->GetSize().y, before.y);
    const int grown = card->GetSize().x - before.x;
    EXPECT_EQ(grown, 120);
    EXPECT_EQ(card->GetCopyButton()->GetPosition().x - copy.x, grown);
    EXPECT_EQ(card->GetCloseButton()->GetPosition().x - close.x, grown);
    EXPECT_EQ(card->GetNoteFrame()->GetSize().x - noteWidth, grown);
    SaveScreenshot(card, "bloginfodlg-wide");

    // Messages: the owner's encoded address, the card's own home page.
    card->RunMessageCommand(ID_MESSAGE_MAIL);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "mailto:x@y.com%3Fsubject%3D..%26cc%3D..");
    card->RunMessageCommand(ID_MESSAGE_TEXT);
    card->RunMessageCommand(ID_MESSAGE_HOME);
    card->OnShowMedia();
    ASSERT_EQ(navigated.size(), 3u);
    // Sender and recipient are both ann, because the signed-in account also owns this feed.
    EXPECT_EQ(navigated[0], server.BaseUrl() + "/Comment.aspx?From=ann&To=ann");
    EXPECT_EQ(navigated[1], "http://blog.example/home");
    EXPECT_EQ(navigated[2], server.BaseUrl() + "/UserMedia.aspx?user=ann");
    card->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(card); }));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(BlogCardTest, TheOwnersPictureComesWithARefreshAndSavesAsItIs) {
    // The two pictures differ in size and in the number of frames, so the position of the control
    // and its playing state both tell which one is shown.
    const std::string animated = Portrait(40, 50, true), still = Portrait(60, 44, false);
    ASSERT_FALSE(animated.empty());
    qvtest::CServerAccount a = server.GetAccount("ann");
    a.nickname = "安妮/二号";  // not a file name as it stands
    a.picture = animated;
    server.AddAccount("ann", a);
    CBlogInfoDlg* card = OpenCard(AddFeed("安妮的博客", "ann"));
    CUserPictureStatic* picture = card->GetPicture();
    std::vector<std::string> offered;
    int saves = 0;
    picture->SetFileChooser([&](wxWindow*, bool save, const std::string& name, const std::string&,
                                std::string& chosen) {
        EXPECT_TRUE(save);
        offered.push_back(name);
        // The chosen path has no extension, and the file is looked for with ".gif", so the control
        // has to add it. The counter gives each save its own file, and saved() reads the latest
        // one.
        chosen = (m_home.Dir() / ("saved" + std::to_string(++saves))).string();
        return true;
    });
    auto saved = [&] {
        std::ifstream in(m_home.Dir() / ("saved" + std::to_string(saves) + ".gif"),
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const wxSize frame = card->GetPictureFrame()->GetClientSize();
    // Nothing stored yet: the icon, and nothing to save.
    EXPECT_TRUE(picture->GetUserPictureBytes().empty());
    // A click before any picture has come must not ask for a name. The assertion on the size
    // further down relies on this, as it expects the first offer to be the animated picture's.
    picture->OnClick();
    EXPECT_TRUE(offered.empty());

    // The refresh brings the animated picture; it plays, centred in the frame.
    card->OnRefresh();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return std::string(picture->GetUserPictureBytes().begin(),
                               picture->GetUserPictureBytes().end()) == animated;
        },
        10000));
    EXPECT_EQ(
        std::string(picture->GetUserPictureBytes().begin(), picture->GetUserPictureBytes().end()),
        animated);
    EXPECT_TRUE(picture->IsAnimatedGif());
    EXPECT_TRUE(picture->IsPlaying());
    EXPECT_EQ(picture->GetRect(), CenteredPictureRect(frame, wxSize(40, 50)));
    picture->OnClick();
    ASSERT_EQ(offered.size(), 1u);
    // The offered name is the account with the nickname in brackets. The slash in the nickname has
    // become a space, since it would otherwise split the name into a folder and a file.
    EXPECT_EQ(offered[0], "ann(安妮 二号).gif");
    // The saved file equals the served bytes, both frames included, so the picture is stored and
    // saved without being encoded anew.
    EXPECT_EQ(saved(), animated);

    // Another refresh replaces it while the card stays open.
    a.picture = still;
    server.AddAccount("ann", a);
    card->OnRefresh();
    // The old picture was animated and the new one has a single frame, so the end of playing shows
    // that the replacement has arrived.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !picture->IsPlaying(); }, 10000));
    EXPECT_TRUE(WaitLaidOut(card));
    EXPECT_FALSE(picture->IsPlaying());
    EXPECT_EQ(picture->GetRect(), CenteredPictureRect(frame, wxSize(60, 44)));
    picture->OnClick();
    EXPECT_EQ(saved(), still);
    SaveScreenshot(card, "bloginfodlg-picture");
    card->Destroy();
}

// The reader moves to another account server that knows the owner
// without a picture or a note: a click on 刷新 shows the new server's
// nickname, and no picture or note of the old one stays.
TEST_F(BlogCardTest, ARefreshShowsOnlyWhatTheServerAskedHas) {
    CRichDocument doc;
    doc.AppendText("旧的说明", CRichCharFormat());
    std::vector<BYTE> archive;
    std::string error;
    ASSERT_TRUE(PackNoteArchive(WriteRtf(doc), NoteTempFolder(), archive, error));
    qvtest::CServerAccount a = server.GetAccount("ann");
    a.nickname = "旧服务器的安妮";
    a.note.assign(archive.begin(), archive.end());
    a.picture = Portrait(40, 50, false);
    server.AddAccount("ann", a);
    CBlogInfoDlg* card = OpenCard(AddFeed("安妮的博客", "ann"));
    card->OnRefresh();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return !card->GetPicture()->GetUserPictureBytes().empty() &&
                   card->GetNoteView()->GetValue().utf8_string().find("旧的说明") !=
                       std::string::npos;
        },
        10000));
    // These two must hold before the server is changed; otherwise the empty picture and note at
    // the end could simply mean that nothing had ever been shown.
    ASSERT_FALSE(card->GetPicture()->GetUserPictureBytes().empty());
    ASSERT_NE(card->GetNoteView()->GetValue().utf8_string().find("旧的说明"), std::string::npos);

    qvtest::CAccountServer other;
    qvtest::CServerAccount b;
    b.nickname = "新服务器的安妮";
    other.AddAccount("ann", b);
    // The address changes while the card is open, so the refresh has to read it from the settings
    // at the click and not keep the one from when the card was made.
    m_settings.ChangeNetwork([&](CNetworkSettings& n) { n.SERVER = other.BaseUrl(); });
    const wxRect button = card->GetRefreshButton()->GetScreenRect();
    ASSERT_TRUE(InputUntil(
        [&] { return qvtest::Click(button); },
        [&] { return other.RequestCount() >= 3 && card->GetRefreshButton()->IsEnabled(); }));
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return card->GetNameLine()->GetText().find("新服务器的安妮") != std::string::npos; },
        10000));
    EXPECT_NE(card->GetNameLine()->GetText().find("新服务器的安妮"), std::string::npos);
    EXPECT_TRUE(card->GetPicture()->GetUserPictureBytes().empty()) << "the old server's picture";
    EXPECT_EQ(card->GetNoteView()->GetValue().utf8_string().find("旧的说明"), std::string::npos)
        << "the old server's note";
    // Hides the fixture's member of the same name on purpose of a fresh look: the row is found by
    // name, and its id leads to the stored picture and note.
    CUserInfo user;
    user.myuser = "ann";
    ASSERT_TRUE(TestStore().FindUserByName(&user));
    CBlobData stored;
    stored.id = user.id;
    TestStore().ReadUserPicture(&stored);
    // The store is checked besides the display, because a picture left there would come back the
    // next time a card is opened.
    EXPECT_TRUE(stored.data.empty());
    stored.data.clear();
    TestStore().ReadUserNote(&stored);
    EXPECT_TRUE(stored.data.empty());
    SaveScreenshot(card, "bloginfodlg-other-server");
    card->Destroy();
}

TEST_F(BlogCardTest, ARefreshThatFailsKeepsWhatIsStored) {
    CBlogInfoDlg* card = OpenCard(AddFeed("安妮的博客", "ann"));
    // Status 200 with a document that is cut off and holds an error: the refresh must judge the
    // content and not the status. The name stays and the button is free for another try.
    server.SetReply("/UserBase.aspx", 200, "text/xml", "<INFO><ERROR>1</ERROR>");
    card->OnRefresh();
    EXPECT_NE(card->GetNameLine()->GetText().find("安妮"), std::string::npos);
    EXPECT_TRUE(card->GetRefreshButton()->IsEnabled());
    card->Destroy();
}

}  // namespace

namespace {

// The tool bar on the display, driven by the pointer and the keyboard: the
// bold tool shows the text at the caret, and the emoticon tool comes up
// when the picker closes, however it closes.
class NoteToolBarTest : public NoteWindowTest {
protected:
    // Each waits for its input to come (the pointer there, the button or the
    // key released), then for what that queued.
    void Click(const wxPoint& screen) {
        // The pointer must have arrived before the click is sent, or the click would land where
        // the pointer was. The counter is created before the click, so the release cannot slip by
        // uncounted.
        m_sim.MouseMove(screen);
        EXPECT_TRUE(RunEventLoopUntil([&] { return wxGetMousePosition() == screen; }));
        CEventCount released(wxEVT_LEFT_UP);
        m_sim.MouseClick();
        EXPECT_TRUE(RunEventLoopUntil([&] { return released.count > 0; }, 10000));
        EXPECT_TRUE(RunQueuedCalls());
    }
    void Key(int key) {
        // Waits for the key's release and not its press, so one key is finished before the next is
        // sent, and then for the calls that the key queued.
        CEventCount released(wxEVT_KEY_UP);
        m_sim.Char(key);
        EXPECT_TRUE(RunEventLoopUntil([&] { return released.count > 0; }, 10000));
        EXPECT_TRUE(RunQueuedCalls());
    }
    wxPoint ToolPoint(int id) {
        // Needs m_dlg to be set. The point lies 8 pixels inside the tool's corner, given in screen
        // coordinates as the simulator expects them.
        wxAuiToolBar* tb = m_dlg->GetToolBar();
        return tb->ClientToScreen(tb->GetToolRect(id).GetPosition() + wxPoint(8, 8));
    }
    // Checked, and drawn as under the pointer.
    std::pair<bool, bool> ToolState(int id) {
        // The queued calls run first, because the tools follow the caret and the picker with a
        // delay; without this the state from before the last input would be read.
        EXPECT_TRUE(RunQueuedCalls());
        const int state = m_dlg->GetToolBar()->FindTool(id)->GetState();
        return {(state & wxAUI_BUTTON_STATE_CHECKED) != 0, (state & wxAUI_BUTTON_STATE_HOVER) != 0};
    }
    CUserNoteDialog* m_dlg = nullptr;
    wxUIActionSimulator m_sim;
};

TEST_F(NoteToolBarTest, BoldToolShowsTheTextAtTheCaret) {
    m_dlg = OpenEditor();
    m_dlg->Raise();
    ASSERT_TRUE(WaitLaidOut(m_dlg));
    CEmoticonRichEdit* ed = m_dlg->GetEditor();
    // A real click gives the editor the focus and a caret, which the simulated typing needs.
    Click(ed->ClientToScreen(wxPoint(40, 10)));
    m_sim.Text("ab");
    Click(ToolPoint(ID_NOTE_BOLD));  // no selection: bold is what comes next
    EXPECT_TRUE(ToolState(ID_NOTE_BOLD).first);
    m_sim.Text("cd");
    Click(ToolPoint(ID_NOTE_BOLD));
    EXPECT_FALSE(ToolState(ID_NOTE_BOLD).first);
    m_sim.Text("ef");
    EXPECT_TRUE(RunEventLoopUntil([&] { return ed->GetPlainText() == "abcdef"; }, 10000));
    // The tool shows the format of the character before the caret. From "abcdef" with bold "cd",
    // two steps left stand behind "d". The first Backspace leaves the caret behind the bold "c",
    // the second behind the plain "b". End then lands at 4, as "abef" is left, and Home at 0.
    const struct {
        int key;
        long caret;
        bool bold;
    } steps[] = {
        {WXK_LEFT, 5, false}, {WXK_LEFT, 4, true},   // after "d"
        {WXK_BACK, 3, true},  {WXK_BACK, 2, false},  // the bold text gone
        {WXK_END, 4, false},  {WXK_HOME, 0, false},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(ed->GetInsertionPoint(), s.caret) << s.key;
        EXPECT_EQ(ToolState(ID_NOTE_BOLD).first, s.bold) << "caret " << s.caret;
    }
    // What is typed after the bold text was deleted is as plain as the tool
    // says.
    Key(WXK_END);
    m_sim.Text("g");
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            const std::string text = ed->GetPlainText();
            return !text.empty() && text.back() == 'g';
        },
        10000));
    EXPECT_EQ(Describe(ed->GetDocument()).find(" b]"), std::string::npos)
        << Describe(ed->GetDocument());
    // A click into bold text checks it, one into plain text clears it.
    m_sim.Text("h");
    Click(ToolPoint(ID_NOTE_BOLD));
    m_sim.Text("ij");
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            const std::string text = ed->GetPlainText();
            return text.size() >= 2 && text.compare(text.size() - 2, 2, "ij") == 0;
        },
        10000));
    wxRect boldChar;
    // The text is now "abefghij", with the bold "i" at index 6. In wxRichTextCtrl a caret index
    // names the character the caret stands behind, so this is the place just after "i". The click
    // goes one pixel to its right, at half the line's height.
    ASSERT_TRUE(ed->GetCaretPositionForIndex(6, boldChar));
    Click(ed->ClientToScreen(boldChar.GetPosition() + wxPoint(1, boldChar.height / 2)));
    EXPECT_TRUE(ToolState(ID_NOTE_BOLD).first) << ed->GetInsertionPoint();
    // The same line at its far left, in front of the plain "a".
    Click(ed->ClientToScreen(wxPoint(2, boldChar.y + boldChar.height / 2)));
    EXPECT_FALSE(ToolState(ID_NOTE_BOLD).first) << ed->GetInsertionPoint();
    m_dlg->Destroy();
}

// Enter in the editor starts a new paragraph, and neither it nor Esc sends
// the note or closes the editor.
TEST_F(NoteToolBarTest, EnterStartsANewParagraphAndEscLeavesTheEditorOpen) {
    m_dlg = OpenEditor();
    m_dlg->Raise();
    ASSERT_TRUE(WaitLaidOut(m_dlg));
    CEmoticonRichEdit* ed = m_dlg->GetEditor();
    Click(ed->ClientToScreen(wxPoint(40, 10)));
    ASSERT_TRUE(RunEventLoopUntil([&] { return ed->HasFocus(); }, 1000));
    m_sim.Text("a");
    Key(WXK_RETURN);
    m_sim.Text("c");
    // A paragraph break reads as a single "\r" in the plain text and counts as one position, so
    // the caret stands at 3 after "a", the break and "c".
    EXPECT_TRUE(RunEventLoopUntil([&] { return ed->GetPlainText() == "a\rc"; }, 10000));
    EXPECT_EQ(ed->GetPlainText(), "a\rc") << Describe(ed->GetDocument());
    EXPECT_EQ(ed->GetInsertionPoint(), 3);
    // Enter on the number pad must add a break like the main key. Esc comes right after it, and
    // the expected text shows that it added and removed nothing.
    Key(WXK_NUMPAD_ENTER);
    Key(WXK_ESCAPE);
    EXPECT_TRUE(RunEventLoopUntil([&] { return ed->GetPlainText() == "a\rc\r"; }, 10000));
    EXPECT_EQ(ed->GetPlainText(), "a\rc\r") << Describe(ed->GetDocument());
    EXPECT_TRUE(m_dlg->IsShown());
    EXPECT_TRUE(messages.empty());
    m_dlg->Destroy();
}

TEST_F(NoteToolBarTest, EmoticonToolComesUpWhenThePickerCloses) {
    m_dlg = OpenEditor();
    m_dlg->Raise();
    ASSERT_TRUE(WaitLaidOut(m_dlg));
    CEmoticonRichEdit* ed = m_dlg->GetEditor();
    // Chosen with the pointer, the pointer then on the text.
    Click(ToolPoint(ID_NOTE_EMOTICON));
    ASSERT_NE(m_dlg->GetPicker(), nullptr);
    ASSERT_TRUE(m_dlg->GetPicker()->IsShown());
    // The pointer still rests on the tool, so it is both checked and drawn as hovered. The later
    // checks expect both to be gone, which is why the pointer is first moved onto the text.
    EXPECT_EQ(ToolState(ID_NOTE_EMOTICON), std::make_pair(true, true));
    CEmoticonPicker* picker = m_dlg->GetPicker();
    Click(picker->ClientToScreen(picker->CellRect(3).GetPosition() + wxPoint(10, 10)));
    EXPECT_FALSE(picker->IsShown());
    EXPECT_FALSE(ed->GetDocument().IsEmpty());
    m_sim.MouseMove(ed->ClientToScreen(wxPoint(60, 30)));
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return wxGetMousePosition() == ed->ClientToScreen(wxPoint(60, 30)); }));
    EXPECT_EQ(ToolState(ID_NOTE_EMOTICON), std::make_pair(false, false));
    // Dismissed by a click beside it, on the text.
    Click(ToolPoint(ID_NOTE_EMOTICON));
    ASSERT_TRUE(picker->IsShown());
    // This click lands on the editor, outside the picker. It closes the picker without a choice,
    // and the tool must come up just as it does after one.
    Click(ed->ClientToScreen(wxPoint(60, 30)));
    EXPECT_FALSE(picker->IsShown());
    EXPECT_EQ(ToolState(ID_NOTE_EMOTICON), std::make_pair(false, false));
    SaveScreenshot(m_dlg, "usernote-emoticon-closed");
    // A click on its own tool while it is open: the tool is down exactly
    // while the picker shows.
    Click(ToolPoint(ID_NOTE_EMOTICON));
    ASSERT_TRUE(picker->IsShown());
    Click(ToolPoint(ID_NOTE_EMOTICON));
    EXPECT_TRUE(RunQueuedCalls());
    // Whether the second click closes the picker or opens it anew is left open here; the check is
    // that the tool and the picker agree.
    EXPECT_EQ(ToolState(ID_NOTE_EMOTICON).first, picker->IsShown());
    m_dlg->Destroy();
}

// The first paragraph in view (each of the test's paragraphs is one line).
long FirstVisibleLine(CEmoticonRichEdit* ed) {
    // PositionToXY gives the number of the line as y, counted from 0. Since a paragraph of the
    // test fits on one line, this is also the paragraph's number.
    long x = 0, y = 0;
    ed->PositionToXY(ed->GetFirstVisiblePosition(), &x, &y);
    return y;
}

// The bitmap bar of a rich edit, on a text that is too long for it: its
// arrows and its thumb scroll the text, and it follows the text scrolled
// with the keys.
void CheckBarScrollsTheText(wxUIActionSimulator& sim, wxWindow* top, CEmoticonRichEdit* ed,
                            CVerticleScrollWnd* bar, const char* shot) {
    // The checks run in a fixed order, and later ones compare with the line reached by earlier
    // ones: arrow, drag, arrow back, then the keys. Expects a text short enough to need no bar at
    // the start, and replaces it.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTarget(), ed);
    // Bar and text are siblings, so their rectangles further down are in the same coordinates and
    // can be compared directly.
    EXPECT_EQ(bar->GetParent(), ed->GetParent());
    EXPECT_TRUE(WaitLaidOut(top));
    EXPECT_FALSE(bar->IsShown());  // the text fits
    wxString text;
    for (int i = 0; i < 40; ++i) text += wxString::Format(wxString::FromUTF8("第 %d 行\n"), i);
    ed->SetValue(text);
    // Puts the caret and the view at the top, so the first visible line starts from a known 0.
    ed->SetInsertionPoint(0);
    ed->ShowPosition(0);
    ASSERT_TRUE(RunEventLoopUntil([&] { return bar->IsShown(); }, 3000));
    // Along the text's right edge, inside its frame.
    const wxRect br = bar->GetRect(), er = ed->GetRect();
    EXPECT_EQ(br.GetRight(), er.GetRight());
    EXPECT_EQ(br.GetTop(), er.GetTop());
    EXPECT_TRUE(wxRect(ed->GetParent()->GetClientSize()).Contains(br)) << br.x << "," << br.width;
    ExpectChildrenInside(top, shot);
    EXPECT_EQ(FirstVisibleLine(ed), 0);
    auto click = [&](const wxPoint& client) {
        sim.MouseMove(bar->ClientToScreen(client));
        EXPECT_TRUE(
            RunEventLoopUntil([&] { return wxGetMousePosition() == bar->ClientToScreen(client); }));
        CEventCount released(wxEVT_LEFT_UP);
        sim.MouseClick();
        EXPECT_TRUE(RunEventLoopUntil([&] { return released.count > 0; }, 10000));
        EXPECT_TRUE(RunQueuedCalls());
    };
    // The down arrow: a line at a time.
    const CBarRect down = bar->GetPartRect(VSW_PART_DOWN);
    for (int i = 0; i < 3; ++i) click(wxPoint(4, (down.top + down.bottom) / 2));
    const long afterArrow = FirstVisibleLine(ed);
    EXPECT_GT(afterArrow, 0);
    // The thumb dragged down the track.
    EXPECT_TRUE(RunQueuedCalls());
    // Read after the arrow clicks, because they have moved the thumb; an older rectangle could
    // make the press miss it.
    const CBarRect thumb = bar->GetPartRect(VSW_PART_THUMB);
    ASSERT_FALSE(thumb.IsEmpty());
    const int grab = (thumb.top + thumb.bottom) / 2;
    sim.MouseMove(bar->ClientToScreen(wxPoint(4, grab)));
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return wxGetMousePosition() == bar->ClientToScreen(wxPoint(4, grab)); }));
    // Both counters exist before the button goes down. The press is waited for before the pointer
    // moves, or the first moves would come with no drag under way.
    CEventCount pressed(wxEVT_LEFT_DOWN), released(wxEVT_LEFT_UP);
    sim.MouseDown();
    EXPECT_TRUE(RunEventLoopUntil([&] { return pressed.count > 0; }, 10000));
    // Moves 40 pixels in steps of 5 and waits at each, so the bar sees a drag through points
    // between and not one jump that the event queue might merge.
    for (int y = grab; y <= grab + 40; y += 5) {
        sim.MouseMove(bar->ClientToScreen(wxPoint(4, y)));
        EXPECT_TRUE(RunEventLoopUntil(
            [&] { return wxGetMousePosition() == bar->ClientToScreen(wxPoint(4, y)); }));
        EXPECT_TRUE(RunQueuedCalls());
    }
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return released.count > 0; }, 10000));
    EXPECT_TRUE(RunQueuedCalls());
    const long afterDrag = FirstVisibleLine(ed);
    EXPECT_GT(afterDrag, afterArrow);
    SaveScreenshot(top, shot);
    // The up arrow back.
    const CBarRect up = bar->GetPartRect(VSW_PART_UP);
    for (int i = 0; i < 2; ++i) click(wxPoint(4, (up.top + up.bottom) / 2));
    EXPECT_LT(FirstVisibleLine(ed), afterDrag);
    // The keys move the text; the thumb follows it to the bottom and back.
    ed->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil([&] { return ed->HasFocus(); }, 10000));
    // Ctrl+End scrolls the text without touching the bar. At the bottom the thumb must end exactly
    // where the down arrow begins, and after Ctrl+Home it must start where the up arrow ends.
    sim.Char(WXK_END, wxMOD_CONTROL);
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return FirstVisibleLine(ed) > afterDrag &&
                   bar->GetPartRect(VSW_PART_THUMB).bottom == bar->GetPartRect(VSW_PART_DOWN).top;
        },
        10000));
    EXPECT_GT(FirstVisibleLine(ed), afterDrag);
    EXPECT_EQ(bar->GetPartRect(VSW_PART_THUMB).bottom, bar->GetPartRect(VSW_PART_DOWN).top);
    sim.Char(WXK_HOME, wxMOD_CONTROL);
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return FirstVisibleLine(ed) == 0 &&
                   bar->GetPartRect(VSW_PART_THUMB).top == bar->GetPartRect(VSW_PART_UP).bottom;
        },
        10000));
    EXPECT_EQ(FirstVisibleLine(ed), 0);
    EXPECT_EQ(bar->GetPartRect(VSW_PART_THUMB).top, bar->GetPartRect(VSW_PART_UP).bottom);
}

TEST_F(NoteToolBarTest, TheEditorScrollsWithItsBar) {
    m_dlg = OpenEditor();
    m_dlg->Raise();
    CheckBarScrollsTheText(m_sim, m_dlg, m_dlg->GetEditor(), m_dlg->GetScrollBar(),
                           "usernote-scrollbar");
    m_dlg->Destroy();
}

TEST_F(NoteToolBarTest, TheCardsNoteScrollsWithItsBar) {
    auto* card = new CBlogInfoDlg(nullptr, TestStore(), m_settings);
    // No note is stored for ann in this test, so the card's text fits its frame and the bar begins
    // hidden, as the shared check requires.
    card->LoadUser("ann");
    card->OnInitDialog();
    card->Show();
    card->Move(140, 90);
    card->Raise();
    ASSERT_TRUE(WaitLaidOut(card));
    CheckBarScrollsTheText(m_sim, card, card->GetNoteView(), card->GetNoteBar(),
                           "bloginfodlg-scrollbar");
    card->Destroy();
}

}  // namespace

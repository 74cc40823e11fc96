// The three profile dialogs against the account-server double: each change
// reaches the server and the local copy, local refusals send nothing, a
// reply that is not the server's answer document is a failure, and the
// password shows nowhere.
#include "account/profiledialogs.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <filesystem>
#include <fstream>

#include "accounttestdb.h"
#include "controls/pictures/resourceimages.h"
#include "core/files/installdir.h"
#include "core/storage/datastore.h"
#include "platform/resourcemodule.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Tests the profile dialogs for basic information, password and picture, together with the
// functions that build their request documents and judge the replies. SetUp puts the same account
// into the server double and into m_settings, so the dialogs start out logged on without a log-on
// request. Each change is followed to both ends: the account in the double, and the local row or
// settings. Sent proves that a local refusal reached no server page. Messages from all dialogs a
// test opens collect in told.
class ProfileDialogsTest : public accounttest::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // One test on the static handle guards all three steps, since image handlers and shared
        // image lists also last for the whole process.
        if (!s_resources) {
            s_resources =
                LoadResourceModule(std::string(std::getenv("QV_PROGRAM_DIR")) + "KXRes.so");
            wxInitAllImageHandlers();
            LoadSharedImageLists(s_resources);
        }
        m_home.PointProgramHere();
        qvtest::CServerAccount a;
        a.password = "old-pw";
        a.nickname = "安";
        a.pic = "2";
        server.AddAccount("ann", a);
        server.AddSession("GUID-ANN", "ann");
        // USERGUID must match the session added to the server above. ISSAVEPWD is 0, which the
        // password test relies on when it looks for the password in the stored row.
        m_settings.ChangeLogon([](CLogonSettings& l) {
            l.USERID = "ann";
            l.USERGUID = "GUID-ANN";
            l.USERPWD = "old-pw";
            l.ISSAVEPWD = 0;
        });
    }
    // The stored row of the account.
    static CUserInfo StoreUser() {
        CUserInfo user;
        user.myuser = "ann";
        user.nickname = "安";
        user.pic = "2";
        user.msn = "ann@old.test";
        EXPECT_TRUE(TestStore().InsertUser(&user));
        return user;
    }
    template <class D>
    D* Open(const char* shot = nullptr) {
        auto* dlg = new D(nullptr, TestStore(), m_settings,
                          [this](wxWindow*, const std::string& t) { told.push_back(t); });
        dlg->Show();
        dlg->Move(100, 80);
        EXPECT_TRUE(WaitLaidOut(dlg));
        if (shot) GrabWindow(dlg, shot);
        return dlg;
    }
    // Counts requests whose path matches exactly, whatever the server replied to them.
    size_t Sent(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.Requests())
            if (r.path == path) ++n;
        return n;
    }

    static HMODULE s_resources;
    std::vector<std::string> told;
};
HMODULE ProfileDialogsTest::s_resources = nullptr;

TEST(ProfileBodies, TheThreeDocuments) {
    // The nickname travels as Base64 of GBK: 张三 is the bytes D5 C5 C8 FD, which encode to
    // 1cXI/Q==. An empty MSN still gets its element.
    EXPECT_EQ(BuildBasicInfoBody("G", "张三", "", 7),
              "<INFO>\r\n<GUID>G</GUID>\r\n<NICKNAME>1cXI/Q==</NICKNAME>\r\n<MSN></MSN>\r\n"
              "<PIC>7</PIC>\r\n</INFO>");
    // Passwords stand in the document as given, without encoding, so a character such as < would
    // break the mark-up; the dialog refuses it beforehand.
    EXPECT_EQ(BuildPasswordBody("G", "a", "b"),
              "<INFO>\r\n<GUID>G</GUID>\r\n<OLDPWD>a</OLDPWD>\r\n<NEWPWD>b</NEWPWD>\r\n</INFO>");
    // The picture bytes are Base64 as well: 47 49 46 become R0lG.
    EXPECT_EQ(BuildPictureBody("G", {'G', 'I', 'F'}),
              "<INFO>\r\n<GUID>G</GUID>\r\n<PIC2>R0lG</PIC2>\r\n</INFO>");
}

TEST(ProfileBodies, RepliesThatCount) {
    // Success needs both an answer and an INFO document. The XML declaration is dropped and its
    // utf-16 claim is not followed, as the text arrives readable. A refused reply keeps its text
    // so that the user can be shown it.
    const struct {
        BOOL answered;
        const char* reply;
        BOOL ok;
        const char* text;
    } cases[] = {
        {TRUE, "<INFO>已更新</INFO>", TRUE, "已更新"},
        {TRUE, "<?xml version='1.0' encoding='utf-16'?><INFO>好</INFO>", TRUE, "好"},
        {TRUE, "<ERROR>1</ERROR>", FALSE, "<ERROR>1</ERROR>"},
        {TRUE, "<?xml version='1.0' encoding='utf-16'?>服务器忙", FALSE, "服务器忙"},
        {FALSE, "", FALSE, ""},
    };
    for (const auto& c : cases) {
        const CProfileChangeResult r = ReadProfileChangeReply(c.answered, c.reply);
        EXPECT_EQ(r.ok, c.ok) << c.reply;
        EXPECT_EQ(r.text, c.text) << c.reply;
    }
}

TEST_F(ProfileDialogsTest, BasicInformationChangesServerAndRow) {
    const CUserInfo stored = StoreUser();
    auto* dlg = Open<CBasicInfoDialog>("profile_basicinfo");
    EXPECT_EQ(dlg->GetNameEdit()->GetValue().utf8_string(), "安");
    // The avatar is stored as the decimal text of its position in the box: "2" selects entry 2,
    // and choosing entry 5 below stores "5".
    EXPECT_EQ(dlg->GetAvatarBox()->GetSelection(), 2);
    // Entry 5 is selected next, so the box needs at least six pictures.
    ASSERT_GT(dlg->GetAvatarBox()->GetCount(), 5u);
    dlg->GetNameEdit()->SetValue(wxString::FromUTF8("张三"));
    dlg->GetMsnEdit()->SetValue("zs@new.test");
    dlg->GetAvatarBox()->SetSelection(5);
    dlg->OnOK();
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "基本信息已更新");
    const qvtest::CServerAccount a = server.GetAccount("ann");
    EXPECT_EQ(a.nickname, "张三");
    EXPECT_EQ(a.msn, "zs@new.test");
    EXPECT_EQ(a.pic, "5");
    CUserInfo row;
    // Reads the row again, so the check sees what was stored and not what the dialog holds.
    ASSERT_TRUE(TestStore().GetUserById(stored.id, &row));
    EXPECT_EQ(row.nickname, "张三");
    EXPECT_EQ(row.msn, "zs@new.test");
    EXPECT_EQ(row.pic, "5");
    dlg->Destroy();

    // No avatar chosen: nothing is sent. A reply that is not the answer
    // document: a failure, the row unchanged, the dialog open.
    dlg = Open<CBasicInfoDialog>();
    dlg->GetAvatarBox()->SetSelection(wxNOT_FOUND);
    dlg->OnOK();
    EXPECT_EQ(told.back(), kNoAvatarText);
    // The one request is from the first dialog; the refusal added none.
    EXPECT_EQ(Sent("/UserBase.aspx"), 1u);
    dlg->GetAvatarBox()->SetSelection(1);
    dlg->GetNameEdit()->SetValue("x");
    // The status is 200 on purpose: the ERROR root alone must make this a failure, and the reply
    // is appended to the message.
    server.SetReply("/UserBase.aspx", 200, "text/xml", "<ERROR>1</ERROR>");
    dlg->OnOK();
    EXPECT_EQ(told.back(), "更改基本信息失败!<ERROR>1</ERROR>");
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    ASSERT_TRUE(TestStore().GetUserById(stored.id, &row));
    // The field says "x", but the row still has the name from the last accepted change.
    EXPECT_EQ(row.nickname, "张三");
    dlg->Destroy();
}

TEST_F(ProfileDialogsTest, PasswordChecksThenTheChange) {
    auto* dlg = Open<CChangePasswordDialog>("profile_password");
    // Each row gets past the checks before the one it aims at: the illegal password is confirmed
    // correctly, so the mismatch text cannot hide it. An empty new password counts as illegal.
    const struct {
        const char *oldPw, *newPw, *confirm, *message;
    } refusals[] = {
        {"wrong", "new-pw", "new-pw", "输入的旧密码不对,请重新输入!"},
        {"old-pw", "new-pw", "new-px", "输入的新密码和确认密码不同,请重新输入!"},
        {"old-pw", "new<pw", "new<pw", "输入的新密码不合法,请只输入字母和数字的组合!"},
        {"old-pw", "", "", "输入的新密码不合法,请只输入字母和数字的组合!"},
    };
    for (const auto& r : refusals) {
        dlg->GetOldEdit()->SetValue(r.oldPw);
        dlg->GetNewEdit()->SetValue(r.newPw);
        dlg->GetConfirmEdit()->SetValue(r.confirm);
        dlg->OnOK();
        EXPECT_EQ(told.back(), r.message) << r.newPw;
    }
    // The wrong old password was refused without a request too, so it is compared locally.
    EXPECT_EQ(Sent("/UserPwd.aspx"), 0u);
    // Trimmed, sent, held for this run; the row keeps no password without
    // the remember flag; no text the user saw carries it.
    dlg->GetOldEdit()->SetValue(" old-pw ");
    dlg->GetNewEdit()->SetValue("new-pw");
    dlg->GetConfirmEdit()->SetValue("new-pw ");
    dlg->OnOK();
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    EXPECT_EQ(told.back(), "密码已更新");
    EXPECT_EQ(server.GetAccount("ann").password, "new-pw");
    EXPECT_EQ(m_settings.Logon().USERPWD, "new-pw");
    // The new password is in m_settings for this run, but the stored row must not contain it while
    // ISSAVEPWD is 0.
    EXPECT_EQ(LogonRow().find("new-pw"), std::string::npos);
    for (const std::string& t : told) EXPECT_EQ(t.find("new-pw"), std::string::npos) << t;
    dlg->Destroy();
}

TEST_F(ProfileDialogsTest, PictureIsSentOnlyWhenItIsOne) {
    const CUserInfo stored = StoreUser();
    const fs::path good = m_home.Dir() / "me.png", bad = m_home.Dir() / "me.jpg";
    wxImage image(24, 30);
    image.SetRGB(wxRect(0, 0, 24, 30), 40, 120, 200);
    ASSERT_TRUE(image.SaveFile(wxString(good.string()), wxBITMAP_TYPE_PNG));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is chosen.
    std::ofstream(bad) << "this is no picture";
    std::string next;
    auto* dlg = Open<CUserPictureDialog>();
    // Answers with whatever next holds at the time of the click; an empty next acts as a cancelled
    // chooser. The save flag is false because this dialog picks a file to open.
    dlg->GetPicture()->SetFileChooser(
        [&](wxWindow*, bool save, const std::string&, const std::string&, std::string& chosen) {
            EXPECT_FALSE(save);
            chosen = next;
            return !next.empty();
        });
    // No file chosen: nothing happens. A file that is no picture is not
    // taken; a picture that became unreadable after the choice sends nothing.
    dlg->OnOK();
    EXPECT_TRUE(told.empty());
    next = bad.string();
    dlg->GetPicture()->OnClick();
    EXPECT_EQ(dlg->GetPicture()->GetPicturePath(), "");
    next = good.string();
    dlg->GetPicture()->OnClick();
    ASSERT_EQ(dlg->GetPicture()->GetPicturePath(), good.string());
    const wxRect shown = dlg->GetPicture()->GetRect();
    EXPECT_EQ(shown, CenteredPictureRect(dlg->GetFrame()->GetClientSize(), wxSize(24, 30)));
    EXPECT_TRUE(WaitLaidOut(dlg));
    GrabWindow(dlg, "profile_picture");
    // Read before the file is moved away, to compare later with what the server and the row
    // receive: the picture goes out byte for byte, not encoded anew.
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Moving the file after the choice makes the path stale while the picture is still shown. OnOK
    // reads the file again and has to notice.
    fs::rename(good, m_home.Dir() / "gone.png");
    dlg->OnOK();
    EXPECT_EQ(told.back(), PictureFailureMessage(kUnreadablePictureText));
    EXPECT_EQ(Sent("/UserPic.aspx"), 0u);
    fs::rename(m_home.Dir() / "gone.png", good);
    // The chosen path survived the failure, so putting the file back is enough and no new choice
    // is needed.
    dlg->OnOK();
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    EXPECT_EQ(told.back(), "头像已更新");
    EXPECT_EQ(server.GetAccount("ann").picture, bytes);
    CBlobData blob;
    // The blob is looked up by the id of the user's row.
    blob.id = stored.id;
    ASSERT_TRUE(TestStore().ReadUserPicture(&blob));
    EXPECT_EQ(std::string(blob.data.begin(), blob.data.end()), bytes);
    dlg->Destroy();
}

// A click on the picture offers every kind the upload takes, in the first
// filter; a square picture larger than the tall frame is shown square.
TEST_F(ProfileDialogsTest, ThePictureChooserOffersWhatUploadsAndKeepsItsProportions) {
    StoreUser();
    // The upper-case extension checks that such a file is taken as a picture; SaveFile is told the
    // type explicitly.
    const fs::path square = m_home.Dir() / "square.PNG";
    wxImage image(200, 200);
    image.SetRGB(wxRect(0, 0, 200, 200), 200, 40, 40);
    ASSERT_TRUE(image.SaveFile(wxString(square.string()), wxBITMAP_TYPE_PNG));
    auto* dlg = Open<CUserPictureDialog>();
    std::string filter;
    dlg->GetPicture()->SetFileChooser(
        [&](wxWindow*, bool, const std::string&, const std::string& f, std::string& chosen) {
            filter = f;
            chosen = square.string();
            return true;
        });
    const wxRect at = dlg->GetPicture()->GetScreenRect();
    // Clicks at the control's place on the screen instead of calling OnClick, so the path from
    // mouse to chooser is covered too.
    ASSERT_TRUE(InputUntil([&] { return qvtest::Click(at); },
                           [&] { return !dlg->GetPicture()->GetPicturePath().empty(); }));
    // The patterns of the first filter, as the chooser lists them.
    const std::string first = filter.substr(0, filter.find('|', filter.find('|') + 1));
    const wxString patterns = wxString::FromUTF8(first.substr(first.find('|') + 1));
    for (const char* name : {"a.png", "b.jpeg", "c.JPG", "d.bmp", "e.gif", "f.PNG", "g.JPEG"}) {
        bool shown = false;
        for (const wxString& p : wxSplit(patterns, ';'))
            shown = shown || wxMatchWild(p, name, false);
        EXPECT_TRUE(shown) << name << " in " << first;
    }
    const wxRect r = dlg->GetPicture()->GetRect();
    const wxSize frame = dlg->GetFrame()->GetClientSize();
    // One pixel of difference is allowed for rounding when the 200 by 200 picture is scaled down;
    // the checks below keep it inside the frame's margins and centred across.
    EXPECT_LE(std::abs(r.width - r.height), 1) << r.width << "x" << r.height;
    EXPECT_GE(r.x, 2);
    EXPECT_LE(r.GetRight(), frame.x - 2);
    EXPECT_LE(r.GetBottom(), frame.y - 10);
    EXPECT_LE(std::abs(r.x + r.width / 2 - frame.x / 2), 1);
    EXPECT_TRUE(WaitLaidOut(dlg));
    GrabWindow(dlg, "profile_picture_square");
    dlg->Destroy();
}

TEST_F(ProfileDialogsTest, ThePictureControlSavesTheStoredBytes) {
    const CUserInfo stored = StoreUser();
    CBlobData blob;
    blob.id = stored.id;
    // The length is given because the data contains zero bytes; without it the string would end at
    // the first one.
    const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    blob.data.assign(gif.begin(), gif.end());
    ASSERT_TRUE(TestStore().WriteUserPicture(&blob));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "picture");
    auto* picture = new CUserPictureStatic(frame, 114, wxPoint(0, 0), wxSize(16, 16));
    // In save mode a click writes the stored picture to a file instead of choosing one to upload.
    picture->SetSaveMode(TRUE);
    picture->ShowUserPicture(TestStore(), stored.id);
    // The name is built from the account and, in brackets, the nickname.
    EXPECT_EQ(picture->GetSaveName(), "ann(安)");
    std::string offered;
    const std::string target = (m_home.Dir() / "saved").string();
    picture->SetFileChooser([&](wxWindow*, bool save, const std::string& name, const std::string&,
                                std::string& chosen) {
        EXPECT_TRUE(save);
        offered = name;
        chosen = target;
        return true;
    });
    picture->OnClick();
    // The extension matches the stored bytes, which begin as a GIF; the store was given no file
    // name. The chosen target had no extension, so the file is expected with .gif added.
    EXPECT_EQ(offered, "ann(安).gif");
    std::ifstream in(target + ".gif", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, gif);
    // Not clickable: a click does nothing.
    picture->SetClickable(FALSE);
    offered.clear();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(picture);
    // Sent through the event handler, as a mouse click arrives, instead of calling OnClick. The
    // cleared name shows that the chooser was not opened.
    picture->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(offered.empty());
    // Destroying the frame also destroys the picture control, which is its child.
    frame->Destroy();
}

}  // namespace

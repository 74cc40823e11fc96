/*
 * Fills a CBlogInfoContent from the data store and derives from it what the card shows: the note
 * as a document, two lines of markup, web and mail addresses, and the boxes of its layout.
 * LoadBlogInfo reads the feed's row and passes on to LoadBlogOwner when that row names an owner;
 * otherwise it puts the feed's own texts into the owner's fields. The id of the note travels with
 * its bytes and later tells BlogNoteDocument how to read them. The address and layout functions
 * work from their arguments alone.
 */
#include "account/bloginfomodel.h"

#include <cstdio>

#include "account/notearchive.h"
#include "core/files/filehelpers.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/urlencode.h"
#include "platform/codepage.h"

namespace {

// Only the value is escaped. The label goes in as markup, so it must be a literal that needs no
// escaping.
std::string InfoLine(const char* label, const std::string& value) {
    return std::string("<font size=\"0\" face=\"宋体\" color=\"blue\">") + label +
           "</font><font size=\"0\" face=\"宋体\" color=\"DarkBlue\">" + EscapeMarkupText(value) +
           "</font>";
}

// The paths appended by the callers begin with "/", so each trailing slash is dropped here: a base
// ending in "//" still gives a single slash at the joint.
std::string TrimBase(const std::string& base) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b;
}

}  // namespace

BOOL LoadBlogInfo(CDataStore& store, int blogId, CBlogInfoContent& content) {
    content = CBlogInfoContent();
    CBlogNode blog;
    blog.id = blogId;
    if (blogId <= 0 || !store.GetBlog(&blog)) return FALSE;
    content.feedUrl = blog.xml_url;
    content.webUrl = blog.web_url;
    if (blog.myuser.empty()) {
        content.owner.nickname = blog.title;
        content.owner.msn = blog.copyright;
        content.note.id = 0;
        content.note.data.assign(blog.description.begin(), blog.description.end());
        return TRUE;
    }
    LoadBlogOwner(store, blog.myuser, content);
    return TRUE;
}

// Resets the owner and the note but leaves feedUrl and webUrl alone, because LoadBlogInfo has
// filled them before this call.
void LoadBlogOwner(CDataStore& store, const std::string& account, CBlogInfoContent& content) {
    content.hasOwner = !account.empty();
    content.owner = CUserInfo();
    content.owner.myuser = account;
    content.note = CBlobData();
    if (account.empty()) return;
    // A profile that cannot be synced gets id 0, so no note is read; its data stays empty and
    // BlogNoteDocument returns an empty document instead of taking the plain text path.
    if (!store.SyncUserProfile(&content.owner)) content.owner.id = 0;
    content.note.id = content.owner.id;
    if (content.note.id > 0) store.ReadUserNote(&content.note);
}

CRichDocument BlogNoteDocument(const CBlogInfoContent& content, const std::string& tempFolder) {
    CRichDocument doc;
    if (content.note.data.empty()) return doc;
    if (content.note.id == 0) {
        CRichCharFormat bold;
        bold.face = "宋体";
        bold.halfPoints = 20;
        bold.bold = true;
        doc.AppendText(ToValidUtf8(std::string(content.note.data.begin(), content.note.data.end())),
                       bold);
        return doc;
    }
    if (content.note.id > 0) ReadNoteArchive(content.note.data, tempFolder, doc);
    return doc;
}

std::string BlogInfoNameLine(const CBlogInfoContent& content) {
    return InfoLine("博客:", content.owner.nickname);
}

std::string BlogInfoSecondLine(const CBlogInfoContent& content) {
    return InfoLine(content.hasOwner ? "MSN:" : "版权:", content.owner.msn);
}

std::string AccountNameForUrl(const std::string& account) {
    return IsValidAccountName(account) ? account : UrlEncodeUtf8(account);
}

std::string BlogInfoMediaUrl(const std::string& base, const std::string& owner) {
    if (owner.empty()) return std::string();
    return TrimBase(base) + "/UserMedia.aspx?user=" + AccountNameForUrl(owner);
}

std::string BlogInfoCommentUrl(const std::string& base, const std::string& from,
                               const std::string& to, bool file) {
    if (from.empty() || to.empty()) return std::string();
    return TrimBase(base) + (file ? "/CommentFile.aspx?From=" : "/Comment.aspx?From=") +
           AccountNameForUrl(from) + "&To=" + AccountNameForUrl(to);
}

std::string BlogInfoMailto(const std::string& msn) {
    const std::string address = Trim(msn);
    const std::size_t at = address.find('@');
    // Refuses "@b" (at is 0) and "a@" (at + 1 is 2, the size); "a@b" passes with 2 below 3.
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return std::string();
    std::string out = "mailto:";
    // The byte must be unsigned: a negative char would be widened for %02X and print more than two
    // digits. "?" becomes "%3F", and buf holds just that and the terminator.
    for (unsigned char c : address) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// With w 400, h 300 and p 100, the name line starts at x 140 and is 218 wide, and the note frame
// starts at 106, is 284 wide and ends 10 short of the right edge. Nothing is clamped: w must
// exceed p + 82 and h must exceed 96, or sizes turn zero or negative. noteView is relative to the
// note frame, one pixel inside it.
CBlogInfoLayout ComputeBlogInfoLayout(int w, int h, int p, int ph, int copyWidth, int copyHeight,
                                      int closeWidth, int closeHeight) {
    CBlogInfoLayout l;
    l.pictureFrame = {2, 30, p, ph};
    l.avatar = {p + 6, 20, 32, 32};
    l.nameLine = {p + 40, 20, w - 42 - (p + 40), 16};
    l.secondLine = {p + 40, 36, w - 42 - (p + 40), 16};
    l.noteFrame = {p + 6, 56, w - 10 - (p + 6), h - 96};
    l.copyButton = {w - 10 - copyWidth, 20, copyWidth, copyHeight};
    l.closeButton = {w - 49 - closeWidth, h - 5 - closeHeight, closeWidth, closeHeight};
    l.noteView = {1, 1, l.noteFrame.cx - 2, l.noteFrame.cy - 2};
    return l;
}

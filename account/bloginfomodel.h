// What the blog information card shows and the addresses it opens, apart
// from its window: the blog's owner (or, for a feed without one, the feed's
// own title, copyright and description), the note as a document, the
// layout of the card for its size, and the addresses of the owner's media
// page, messages and mail.
//
// Account names and the MSN address come from the account server's
// replies: a name goes into an address as it is only when IsValidAccountName
// accepts it, percent-encoded otherwise; the mail address is percent-encoded
// whole (so "?" or "&" in it cannot add headers) and handed to the opener as
// one argument.
#pragma once

#include <string>

#include "core/storage/records.h"
#include "core/text/richdocument.h"
#include "platform/wintypes.h"

class CDataStore;

struct CBlogInfoContent {
    bool hasOwner = false;
    CUserInfo owner;      // nickname / msn hold title / copyright without an owner
    CBlobData note;       // id 0: plain text; above 0: the owner's archive
    std::string feedUrl;  // the blog's feed address (copied by the card)
    std::string webUrl;   // the blog's home page
};

// The card for a feed: its owner's profile when the feed has one, else the
// feed's own texts. FALSE when the feed's row cannot be read (content then
// empty).
BOOL LoadBlogInfo(CDataStore& store, int blogId, CBlogInfoContent& content);
// The card for an account (the owner's row and note as stored).
void LoadBlogOwner(CDataStore& store, const std::string& account, CBlogInfoContent& content);

// The note as the card shows it: the archive's document, or the plain text
// in bold 宋体 at 10 points. A note that does not unpack is empty.
CRichDocument BlogNoteDocument(const CBlogInfoContent& content, const std::string& tempFolder);

// The two lines of the card ("博客:" and "MSN:" or "版权:"), texts escaped.
std::string BlogInfoNameLine(const CBlogInfoContent& content);
std::string BlogInfoSecondLine(const CBlogInfoContent& content);

// An account name as it goes into an address.
std::string AccountNameForUrl(const std::string& account);
// base + "/UserMedia.aspx?user=" + owner; empty without an owner.
std::string BlogInfoMediaUrl(const std::string& base, const std::string& owner);
// base + "/Comment.aspx?From=" (or "/CommentFile.aspx?From=") + from +
// "&To=" + to; empty when either is missing.
std::string BlogInfoCommentUrl(const std::string& base, const std::string& from,
                               const std::string& to, bool file);
// "mailto:" + the address encoded; empty when the text holds no "@" with
// something on each side.
std::string BlogInfoMailto(const std::string& msn);

// Where the card's controls go for a client size W x H and a picture frame
// of width P (pixels).
struct CBlogInfoLayout {
    struct Box {
        int x = 0, y = 0, cx = 0, cy = 0;
        bool operator==(const Box&) const = default;
    };
    Box pictureFrame, avatar, nameLine, secondLine, noteFrame, copyButton, closeButton, noteView;
};
CBlogInfoLayout ComputeBlogInfoLayout(int w, int h, int frameWidth, int frameHeight, int copyWidth,
                                      int copyHeight, int closeWidth, int closeHeight);

// The message viewer's decisions without windows: the list of message ids,
// the request of one message and the reading of its reply, the mark-up of
// the labels, storing a shown message and advancing the poll's date mark,
// the reply pages, and the charset menu.
#pragma once

#include <string>
#include <vector>

#include "core/app/commands.h"
#include "platform/wintypes.h"

class CDataStore;

class CNetworkSettings;
class CProgramSettings;

// One message as the server gives it. Texts are UTF-8; the body is kept as
// its bytes (code page 936 as the server writes it, unless its page declares
// otherwise).
struct CServerMessageReply {
    int id = 0;  // the id the poll listed it by (RequestMessage)
    std::string title, fromUser, fromMyUser, pubDate;
    std::string bodyBytes;
    bool IsFileNote() const { return title.find("文件") != std::string::npos; }
};

// FALSE when the reply is not the INFO document. A missing element or a
// Base64 text that does not decode counts as empty.
BOOL ParseMessageReply(const std::string& reply, CServerMessageReply& message);
// Fetches message id (may run on a worker thread); FALSE when the request
// fails or the reply is not the INFO document.
BOOL RequestMessage(const CNetworkSettings& net, int id, const std::string& guid,
                    CServerMessageReply& message);

// The ids the viewer walks, and which one is on show (1-based; 0 none).
class CMessageIdList {
public:
    // A poll found new ids. While the viewer is closed the list becomes the
    // new ids; while it is open the message on show stays first, followed by
    // the ids after it that were not read yet and then the new ones (none
    // twice). The current index becomes 1.
    void SetMessageIds(const std::vector<int>& ids, bool closed);
    int Count() const { return static_cast<int>(m_ids.size()); }
    // The id at a 1-based index; 0 when out of range.
    int IdAt(int index) const;
    int GetCurrent() const { return m_current; }
    void SetCurrent(int index) { m_current = index; }
    const std::vector<int>& Ids() const { return m_ids; }

private:
    std::vector<int> m_ids;
    int m_current = 0;
};

// Label mark-up; the server's texts are escaped first.
std::string MessageTitleMarkup(const std::string& title);
std::string MessageSenderMarkup(const std::string& fromUser);
std::string MessageTimeMarkup(const std::string& pubDate);

// Stores a shown message for the account: its row (msgtype 2 for a file
// note), its body bytes, and the account's poll mark of the settings (also
// stored in its row) moved to its publication time (CMessageMark::Shown).
// A publication time that cannot be read leaves the mark as it is; a message already stored (same
// type, account, sender, name and time, and the same body) is not stored again. Returns the row id
// (0 on failure).
int StoreShownMessage(CDataStore& store, const CServerMessageReply& message,
                      const std::string& account, CProgramSettings& settings);

// The reply page of a text note or a file note; the sender's account name
// is percent-encoded.
std::string MessageReplyUrl(const std::string& server, bool fileNote, const std::string& from,
                            const std::string& to);

// The charset menu: ID_CHARSET_GB2312 GB2312, ID_CHARSET_BIG5 Big5, ID_CHARSET_UTF8 UTF-8.
// Whether the command's item carries the check mark for this page (its
// exact, case-sensitive "charset=..." text; none for an empty page).
bool IsCharsetChecked(const std::string& html, UINT command);
// The page's bytes with the two other charset texts replaced by the chosen
// one.
std::string ReplaceCharset(const std::string& htmlBytes, UINT command);
// The page as UTF-8 for the web view, decoded by the charset its text
// declares (GB2312 and anything undeclared as code page 936, Big5, UTF-8).
std::string DecodeMessagePage(const std::string& htmlBytes);
// A stored message as a reading window shows it: its body decoded as the
// viewer decodes it, reduced to what a program page may show, titled by the
// page's own title or else by the given one (the row the user opened).
std::string StoredMessagePage(const std::string& htmlBytes, const std::string& fallbackTitle);

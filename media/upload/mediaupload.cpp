/*
 * Uploads a media file to the server and fetches the list of media types it accepts. An upload
 * reads the file into memory, wraps it with the user's GUID and the note in an XML body, posts
 * that and interprets the reply. The type list takes the shorter path of a GET and a parse. Both
 * requests take server, proxy and transport from a CMediaUploadTarget, normally filled from the
 * settings. The text handed back by an upload is the server's answer or a local file error, and is
 * empty when the request itself failed.
 */
#include "media/upload/mediaupload.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/settings/settings.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "core/xml/xmldocument.h"

namespace {

// The casts matter: isspace is undefined for negative values, which bytes of UTF-8 text become
// where char is signed.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Text that cannot be decoded turns into an empty string, so one bad field does not reject the
// whole list.
std::string Decoded(const std::string& base64) {
    std::string text;
    if (!Base64DecodeGbkText(base64, text)) return std::string();
    return text;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Running one step past the end lets the last part be stored by the same branch. Empty parts
    // are kept: "a||b" gives three parts, and an empty string gives one empty part.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// Lets a case-sensitive file chooser match the usual spellings: "*.Mp3" becomes
// "*.Mp3;*.mp3;*.MP3". Repeats are dropped, so "*.mp3" becomes "*.mp3;*.MP3".
std::string BothCases(const std::string& patterns) {
    std::vector<std::string> out;
    for (const std::string& p : Split(patterns, ';')) {
        const std::string t = Trim(p);
        if (t.empty()) continue;
        std::string lower = t, upper = t;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& v : {t, lower, upper}) {
            bool seen = false;
            for (const auto& o : out) seen |= o == v;
            if (!seen) out.push_back(v);
        }
    }
    std::string joined;
    for (const auto& o : out) joined += (joined.empty() ? "" : ";") + o;
    return joined;
}

}  // namespace

BOOL ParseMediaTypeList(const std::string& reply, std::vector<CMediaTypeItem>& items) {
    // Cleared before parsing, so a reply that is not XML leaves an empty list and not the old one.
    items.clear();
    CXmlDocument doc;
    if (!doc.loadXML(reply)) return FALSE;
    for (const CXmlNode& node : doc.selectNodes("/INFO/ITEM")) {
        CMediaTypeItem item;
        std::string id, value;
        node.getAttribute("ID", id);
        node.getAttribute("VALUE", value);
        // atoi turns an ID that is empty or not a number into 0.
        item.typeId = std::atoi(id.c_str());
        item.filter = Decoded(value);
        item.caption = Decoded(node.text());
        items.push_back(std::move(item));
    }
    return TRUE;
}

// Converts description and pattern pairs: "Sound|*.mp3||" loses its closing bars and becomes
// "Sound|*.mp3;*.MP3".
std::string ConvertFileFilter(const std::string& windowsFilter) {
    std::string f = windowsFilter;
    while (!f.empty() && f.back() == '|') f.pop_back();
    const std::vector<std::string> parts = Split(f, '|');
    std::string out;
    // Stepping by pairs ignores a last description that has no pattern after it. If no pair is
    // left, the result is "*", which matches any file.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!out.empty()) out += "|";
        out += parts[i] + "|" + BothCases(parts[i + 1]);
    }
    return out.empty() ? "*" : out;
}

std::string BuildMediaUploadBody(const std::string& guid, const std::string& note,
                                 const std::vector<BYTE>& file) {
    CBase64 base64;
    std::string body64;
    base64.Encode(file, body64);
    std::string body = "<INFO xmlns:dt='urn:schemas-microsoft-com:datatypes'>\r\n";
    body += "<GUID>" + guid + "</GUID>\r\n";
    // The note and the file travel as Base64, so a character such as < in them cannot break the
    // markup.
    body += "<NOTE>" + Base64EncodeGbkText(Trim(note)) + "</NOTE>\r\n";
    body += "<BODY>" + body64 + "</BODY>\r\n";
    body += "</INFO>";
    return body;
}

std::string MediaUploadUrl(const std::string& server, int typeId) {
    return server + "/UserResource.aspx?op=1&type=" + std::to_string(typeId);
}

// An /INFO root is what decides success; its text is handed on without being examined. text is set
// on both outcomes.
EMediaUploadResult ReadMediaUploadReply(const std::string& reply, std::string& text) {
    CXmlDocument doc;
    if (doc.loadXML(reply)) {
        const CXmlNode info = doc.selectSingleNode("/INFO");
        if (info) {
            text = info.text();
            return EMediaUploadResult::Done;
        }
    }
    // Not the document the upload answers with: a failure, whatever it says.
    text = StripUtf16Prolog(reply);
    return EMediaUploadResult::Failed;
}

BOOL ReadMediaFile(const std::string& path, std::vector<BYTE>& bytes, std::string& failure) {
    char text[1024];
    struct stat st;
    // The size is checked before opening, so an oversized file is never loaded; one of exactly the
    // limit passes. If stat fails here, the check after the open reports it.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > kMaxMediaUploadBytes) {
        // The shift by 20 bits gives whole megabytes. snprintf cuts a very long path to fit the
        // buffer.
        std::snprintf(text, sizeof text, "文件：%s 超过 %u MB,不能上传!", path.c_str(),
                      static_cast<unsigned>(kMaxMediaUploadBytes >> 20));
        failure = text;
        return FALSE;
    }
    std::ifstream in(path, std::ios::binary);
    // Opening a directory for reading can succeed on POSIX systems, so the stream's state alone
    // does not prove this is a regular file.
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::snprintf(text, sizeof text, "加载文件：%s 失败!", path.c_str());
        failure = text;
        return FALSE;
    }
    // Stream buffer iterators take the bytes as they are, without skipping white space. An empty
    // file gives an empty vector and still counts as read.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::snprintf(text, sizeof text, "加载文件：%s 失败!", path.c_str());
        failure = text;
        return FALSE;
    }
    return TRUE;
}

CMediaUploadTarget CMediaUploadTarget::FromSettings(const CProgramSettings& settings) {
    const CNetworkSettings net = settings.Network();
    CMediaUploadTarget t;
    t.server = net.SERVER;
    t.guid = settings.Logon().USERGUID;
    t.proxyAuth = net.ISPROXY > 0 ? TRUE : FALSE;
    t.proxyUser = net.PROXYNAME;
    t.proxyPassword = net.PROXYPWD;
    // Both request functions dereference this without a check, so a target needs a transport
    // before it is used.
    t.network = net.transport;
    return t;
}

EMediaUploadResult UploadMediaFile(const CMediaUploadTarget& target, const std::string& path,
                                   int typeId, const std::string& note, std::string& text) {
    std::vector<BYTE> bytes;
    // On failure text already holds the message for the user, and nothing has been sent.
    if (!ReadMediaFile(path, bytes, text)) return EMediaUploadResult::Failed;
    const std::string body = BuildMediaUploadBody(target.guid, note, bytes);
    std::string reply;
    if (!HttpPostBinary(*target.network, MediaUploadUrl(target.server, typeId), target.proxyAuth,
                        target.proxyUser, target.proxyPassword, body, reply)) {
        // A successful read leaves text as the caller passed it, so it is emptied here lest an old
        // message be taken for the reason.
        text.clear();
        return EMediaUploadResult::Failed;
    }
    return ReadMediaUploadReply(reply, text);
}

BOOL FetchMediaTypeList(const CMediaUploadTarget& target, std::vector<CMediaTypeItem>& items) {
    // Emptied before the request, so a failed fetch leaves no old types behind.
    items.clear();
    std::string reply;
    if (!HttpGet(*target.network, target.server + "/Server.aspx?op=1", target.proxyAuth,
                 target.proxyUser, target.proxyPassword, reply, TRUE))
        return FALSE;
    return ParseMediaTypeList(reply, items);
}

// What every request to the account server has in common: its addresses
// (the SERVER base address of the network settings followed by one of the
// paths below), the form of the request documents, and what a reply must
// hold to count.
//
// Requests are small documents without a declaration: "<INFO>", one element
// per line, "</INFO>", each line but the last ending in CR LF. Free texts
// (nicknames, MSN names, notes, feed addresses) and files travel as Base64
// of their code-page-936 bytes, with CR LF after every 72 characters
// (Base64EncodeGbkText, CBase64::Encode); account names, passwords,
// identifiers and numbers travel as plain text.
//
// A request is answered when any response text comes back, whatever the
// HTTP status: a server that reports its own failure with an error status
// still sends its INFO document. The transport puts the UTF-16 declaration
// in front of the reply (in place of one the reply carries), then the reply
// must load as XML whose root element is INFO, and hold the element that the
// caller reads; anything else fails that request. A reply that merely loads
// counts as success for the requests that read nothing back (publishing,
// profile changes, uploads): the server's own text is what the user sees.
//
// The network user and password go to an authenticating proxy only, never
// to the account server (see httptransport.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/xml/xmldocument.h"
#include "platform/wintypes.h"

class CNetworkSettings;
class CProgramSettings;

// Paths after the base address, with the fixed part of their query.
inline constexpr char kUserLogonPath[] = "/UserLogon.aspx";  // log-on, registration, session
inline constexpr char kUserRssCountPath[] = "/UserRss.aspx?OP=0&ID=";  // + account name
inline constexpr char kUserRssPublishPath[] = "/UserRss.aspx?OP=1";
inline constexpr char kUserRssOwnerPath[] = "/UserRss.aspx?OP=2";
inline constexpr char kUserRssAddedPath[] = "/UserRss.aspx?OP=3";
inline constexpr char kUserBasePath[] = "/UserBase.aspx";  // POST: change; ?ID=: read
inline constexpr char kUserPwdPath[] = "/UserPwd.aspx";
inline constexpr char kUserPicPath[] = "/UserPic.aspx";
inline constexpr char kUserNotePath[] = "/UserNote.aspx";
inline constexpr char kMessagePollPath[] = "/AD.aspx";  // ?ID=: one message
inline constexpr char kMediaTypesPath[] = "/Server.aspx?op=1";
inline constexpr char kLinkPagesPath[] = "/Server.aspx?op=2";
inline constexpr char kStyleListPath[] = "/Server.aspx?op=3&v=8.0&s=";  // + style id
inline constexpr char kUserResourcePath[] = "/UserResource.aspx";       // + ?op=&type=
inline constexpr char kVersionPagePath[] = "/Version.aspx";
inline constexpr char kBlogPagePath[] = "/Blog.aspx";

// The base address followed by the path and query (a trailing "/" of the
// base address is not doubled).
std::string AccountServerUrl(const CNetworkSettings& net, std::string_view pathAndQuery);
// Whether a server address is set (SERVER is not blank). Without one no
// request of the background work (owner look-ups, the message poll) is sent.
bool HasAccountServer(const CNetworkSettings& net);

// A request document: "<INFO>\r\n" + "<NAME>value</NAME>\r\n" per element +
// "</INFO>". Values are written as given except that XML's own characters
// are escaped, so a value taken from a reply cannot change the mark-up;
// Base64, digits and the names the dialogs let through have none.
using InfoElement = std::pair<std::string_view, std::string_view>;
std::string BuildInfoRequest(std::initializer_list<InfoElement> elements);

// The document of /UserLogon.aspx: op 1 logs on, 0 registers (account name
// and password), 2 asks whether a session is still valid (the log-on
// identifier as the account, no password).
inline constexpr int kLogonOpRegister = 0;
inline constexpr int kLogonOpLogon = 1;
inline constexpr int kLogonOpSession = 2;
std::string BuildLogonRequest(int op, std::string_view account, std::string_view password);
// The log-on identifier that a /UserLogon.aspx reply grants: the text of
// /INFO/LOGONGUID, empty when the reply is not the INFO document or holds
// none.
std::string ReadLogonGuid(const std::string& reply);

// Synchronous requests to the server of net, with its proxy credentials;
// TRUE when a reply came back (whatever its status), decoded and normalised.
BOOL PostAccountRequest(const CNetworkSettings& net, std::string_view pathAndQuery,
                        const std::string& body, std::string& reply);
BOOL GetAccountRequest(const CNetworkSettings& net, std::string_view pathAndQuery,
                       std::string& reply);

// Asks the account server whether the kept log-on identifier (USERGUID of
// the settings) is still valid. With an empty identifier nothing is sent
// and the result is FALSE. When the reply carries no LOGONGUID (or the
// request failed) the identifier is cleared in memory and FALSE returned.
BOOL CheckLogonSession(CProgramSettings& settings);

// Loads a reply; TRUE when it is XML with the root element INFO.
BOOL LoadInfoReply(const std::string& reply, CXmlDocument& doc);
// The text of /INFO/<name>; FALSE (and text empty) when the element is
// missing.
BOOL ReadInfoText(const CXmlDocument& doc, std::string_view name, std::string& text);
// The text of /INFO/<name> as Base64 of code-page-936 bytes, in UTF-8; empty
// when the element is missing or does not decode.
std::string ReadInfoGbkText(const CXmlDocument& doc, std::string_view name);

// The space-address rules of the tool: where a contact's member page is,
// how a space's feed address is found in that page, and which found hosts
// may go on into the database, an OPML file or a link.
#pragma once

#include <string>

// The address of a space's feed in a member page: "http://", a host of one
// or more characters other than "/" and line feed, then "/feed.rss".
constexpr char kSpaceFeedPattern[] = "http://([^/\\n]{1,})/feed[\\.]rss";

// The member pages' host. Built in; the environment variable
// KESTRIN_MEMBER_HOST overrides it (the tests' local server).
constexpr char kDefaultMemberPagesHost[] = "members.msn.com";
std::string GetMemberPagesHost();
// The home page of the spaces service (the logo's link) and the maker's web
// site (the details link and the about box).
constexpr char kSpacesHomePage[] = "http://spaces.msn.com/";
constexpr char kMakerWebSite[] = "http://www.quorvel.example/";
constexpr char kMakerContact[] = "support@quorvel.example";

// "http://" + member host + "/" + the sign-in name, percent-encoded (only
// unreserved characters and "@" stay as they are).
std::string MakeMemberPageUrl(const std::string& memberHost, const std::string& signinName);

// A host as it may be stored or opened: letters, digits, "." and "-", with
// an optional ":port" of 1 to 5 digits; at most 253 bytes before the port.
bool IsValidSpaceHost(const std::string& host);

// The host of the first space-feed address in the page whose host passes
// IsValidSpaceHost (a candidate that does not is passed over); empty when
// there is none.
std::string FindSpaceHost(const std::string& page);

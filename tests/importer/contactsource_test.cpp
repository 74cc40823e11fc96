// The contact-source layer: the messenger's exported contact file and the
// plain list, read into contacts; the own sign-in name remembered.
#include "importer/contactsource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testfiles.h"

namespace {

// Keeps the order and any duplicates, so comparing with the expected names also checks both.
std::vector<std::string> Names(const std::vector<CContact>& contacts) {
    std::vector<std::string> out;
    for (const CContact& c : contacts) out.push_back(c.signinName);
    return out;
}

// Unusable entries are skipped without failing the file: of the four contacts in the first case,
// one is trimmed, the repeated one and the one that is no address are dropped, and two names
// remain. FALSE is expected for XML that is broken or of another kind, while an empty file is a
// valid list of nobody.
TEST(ContactFile, ReadsTheExportedListAndThePlainList) {
    struct Case {
        const char* what;
        std::string text;
        BOOL ok;
        std::vector<std::string> names;
    } cases[] = {
        {"exported list",
         "<?xml version=\"1.0\"?>\r\n<messenger><service name=\".NET Messenger Service\">"
         "<contactlist><contact>a@hotmail.com</contact>\r\n<contact> b@msn.com </contact>"
         "<contact>a@hotmail.com</contact><contact>not an address</contact>"
         "</contactlist></service></messenger>",
         TRUE,
         {"a@hotmail.com", "b@msn.com"}},
        {"exported list with a byte-order mark",
         "\xEF\xBB\xBF<messenger><service><contactlist><contact>c@x.cn</contact></contactlist>"
         "</service></messenger>",
         TRUE,
         {"c@x.cn"}},
        {"exported list of nobody",
         "<messenger><service><contactlist/></service></messenger>",
         TRUE,
         {}},
        {"XML that is no contact list", "<opml><body/></opml>", FALSE, {}},
        {"broken XML", "<messenger><contactlist><contact>a@b.c</contact>", FALSE, {}},
        {"plain list",
         "a@b.com\r\n\r\n# a comment\r\n  d@e.org  \nbad\n\"q\"@x.y\nf@g.net",
         TRUE,
         {"a@b.com", "d@e.org", "f@g.net"}},
        {"address with mark-up", "x<script>@y.z\nok@y.z", TRUE, {"ok@y.z"}},
        {"empty file", "", TRUE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with an old entry, so a parse that appends, or that returns FALSE
        // without clearing, fails the comparison of names.
        std::vector<CContact> contacts{{"left", "over@x.y", 2}};
        EXPECT_EQ(ParseContactFileText(c.text, contacts), c.ok);
        EXPECT_EQ(Names(contacts), c.names);
        for (const CContact& k : contacts) {
            // The file gives an address and no display name, so the address has to serve as both.
            EXPECT_EQ(k.friendlyName, k.signinName);
            EXPECT_EQ(k.status, MISTATUS_OFFLINE) << "a file holds no status";
        }
    }
}

TEST(ContactFile, SourceReadsAFileAndRefusesWhatIsNoList) {
    testfiles::CTempDir temp("kestrin-ctt");
    const auto& dir = temp.Path();
    const std::string list = (dir / "list.txt").string();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the source reads it. The same holds for the big file below.
    std::ofstream(list) << "one@x.cn\ntwo@x.cn\n";
    CFileContactSource source(list, "me@x.cn");
    EXPECT_EQ(source.GetMySigninName(), "me@x.cn");
    std::vector<CContact> contacts;
    std::string error;
    ASSERT_TRUE(source.GetContacts(contacts, error));
    EXPECT_EQ(Names(contacts), (std::vector<std::string>{"one@x.cn", "two@x.cn"}));
    // The address is one the list holds, so the refusal comes from the kind of source and not from
    // an unknown contact.
    EXPECT_FALSE(source.StartConversation("one@x.cn")) << "a file starts no conversation";

    // Nothing has written this file; the source can still be constructed, and the failure shows at
    // GetContacts, which must also give a reason.
    CFileContactSource missing((dir / "none.ctt").string(), "me@x.cn");
    EXPECT_FALSE(missing.GetContacts(contacts, error));
    EXPECT_FALSE(error.empty());

    const std::string big = (dir / "big.txt").string();
    // One byte over the cap. The text is no address either, but the plain list case above shows
    // that a bad line alone is skipped, so the refusal is put down to the size.
    std::ofstream(big) << std::string(kMaxContactFileBytes + 1, 'a');
    CFileContactSource huge(big, "me@x.cn");
    EXPECT_FALSE(huge.GetContacts(contacts, error));
}

TEST(ContactFile, TheOwnSigninNameIsRemembered) {
    testfiles::CTempDir dir{"kestrin-name"};
    // Declared after dir because it uses its path; locals are destroyed in reverse order, so this
    // one goes first.
    testfiles::CScopedEnv registry{"QV_REGISTRY_DIR", (dir.Path() / "registry").string()};
    ASSERT_TRUE(RememberSigninName("me@hotmail.com"));
    EXPECT_EQ(LoadRememberedSigninName(), "me@hotmail.com");
    // Storing succeeds for text that is no address; the check comes on loading, which gives an
    // empty name. A TRUE from RememberSigninName therefore says nothing about whether the name is
    // usable.
    ASSERT_TRUE(RememberSigninName("no address"));
    EXPECT_EQ(LoadRememberedSigninName(), "") << "a stored value that is no address is not used";
    // An empty name is accepted for storing as well.
    ASSERT_TRUE(RememberSigninName(""));
}

}  // namespace

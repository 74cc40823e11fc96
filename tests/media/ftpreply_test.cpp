// How the own FTP client reads the server's replies on the control
// connection, as RFC 959 writes them: a reply is one line "nnn text", or a
// first line "nnn-text" and every line up to the first that begins with the
// same code followed at once by a blank. Lines between may hold anything,
// other codes and the same code with a hyphen included. These cases belong
// to the client's own reply reader and go with it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/download/ftpclient.h"

namespace {

// The replies the client reads from the stream, each as "code|last line",
// until a read fails; "<fail>" closes the list when the stream ended inside
// a reply or held a line that is no reply.
std::vector<std::string> RepliesOf(const std::string& stream) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {"<no socket>"};
    // Small streams fit the socket's buffer: written whole, then closed.
    if (::write(fds[1], stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
        return {"<short write>"};
    ::shutdown(fds[1], SHUT_WR);
    CTcpOptions options;
    options.idleTimeoutMs = 2000;
    CFtpClient client(nullptr, options);
    client.AttachControl(fds[0]);
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
        if (!client.ReadReply()) {
            out.push_back("<fail>");
            break;
        }
        out.push_back(std::to_string(client.ReplyCode()) + "|" + client.LastReply());
    }
    ::close(fds[1]);
    return out;
}

}  // namespace

TEST(FtpReplies, AMultiLineReplyEndsAtItsOwnCodeFollowedByABlank) {
    const struct {
        const char* name;
        const char* stream;
        std::vector<std::string> replies;
    } cases[] = {
        {"one line", "220 Ready\r\n", {"220|220 Ready", "<fail>"}},
        {"replies one after another",
         "331 Password\r\n230 In\r\n",
         {"331|331 Password", "230|230 In", "<fail>"}},
        {"three lines of one code",
         "220-Welcome\r\n220-to the\r\n220 test server\r\n213 42\r\n",
         {"220|220 test server", "213|213 42", "<fail>"}},
        {"text lines between",
         "211-Features:\r\n SIZE\r\n MDTM\r\n211 End\r\n",
         {"211|211 End", "<fail>"}},
        {"another code inside is text",
         "150-Opening\r\n226 Transfer complete\r\n421 Not yet\r\n150 Opened\r\n",
         {"150|150 Opened", "<fail>"}},
        {"the code with a hyphen again is text",
         "230-a\r\n230-b\r\n230 c\r\n",
         {"230|230 c", "<fail>"}},
        {"the code run on into digits is text",
         "230-a\r\n2301 not the end\r\n230 end\r\n",
         {"230|230 end", "<fail>"}},
        {"the code and a tab is text",
         "230-a\r\n230\tnot the end\r\n230 end\r\n",
         {"230|230 end", "<fail>"}},
        {"a blank before the code is text",
         "230-a\r\n 230 padded\r\n230 end\r\n",
         {"230|230 end", "<fail>"}},
        {"the end line of a different code never ends it", "220-a\r\n221 b\r\n", {"<fail>"}},
        {"a stream that ends inside a reply", "220-a\r\n220-b\r\n", {"<fail>"}},
        {"the reply after a long one",
         "220-a\r\n220 b\r\n500-x\r\n500 y\r\n230 z\r\n",
         {"220|220 b", "500|500 y", "230|230 z", "<fail>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RepliesOf(c.stream), c.replies) << c.name;
}

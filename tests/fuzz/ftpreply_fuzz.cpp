// Fuzz target: whatever a server sends on the control connection, the FTP
// client reads it as replies (multi-line ones included) without over-reading,
// hanging or crashing, and reads sizes and passive ports only from
// well-formed replies. The reply stream comes through a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/ftpclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string host;
    int port = 0;
    if (ParsePasvReply(text, host, port) && (port <= 0 || port > 65535)) std::abort();
    CFtpUrl url;
    if (ParseFtpUrl(text, url)) {
        if (url.path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
        if (url.port <= 0 || url.port > 65535) std::abort();
    }

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    // Small inputs fit the socket buffer, so the writer never blocks.
    if (size > 60000) size = 60000;
    if (::write(fds[1], data, size) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    ::shutdown(fds[1], SHUT_WR);
    CTcpOptions options;
    options.idleTimeoutMs = 200;
    CFtpClient client(nullptr, options);
    client.AttachControl(fds[0]);  // the client closes it
    std::int64_t fileSize = 0;
    for (int i = 0; i < 64 && client.ReadReply(); ++i) {
        if (client.LastReply().size() > 8192) std::abort();
        ParsePasvReply(client.LastReply(), host, port);
    }
    client.GetFileSize("/x", fileSize);  // the stream has ended: fails cleanly
    if (fileSize < 0) std::abort();
    ::close(fds[1]);
    return 0;
}

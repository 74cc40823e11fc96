// The account-server double of the tests (accountserver.h) as a program of
// its own, for manual runs of the reader under Xvfb: set the reader's SERVER
// to the address it prints. It keeps its state in memory until it ends
// (Ctrl+C or SIGTERM) and prints every request it answers. Its lists (media
// types, link pages, display styles) are those of a server in service.
//
//   qv-account-server [--port N] [--account NAME[:NICKNAME[:PIC[:PASSWORD]]]]...
//                     [--owner FEED-URL=NAME]... [--message NAME[:FROM]=TEXT]...
//
// --account adds an account that can log on, with its nickname, avatar
// number and password (123456 unless given); --owner names the account that
// owns a feed, as the refresh asks; --message queues a text message for an
// account, from another account (it can be answered) or, without FROM, as a
// notice of the server.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "accountserver.h"

namespace {

std::atomic<bool> g_stop{false};

void OnStop(int) {
    g_stop = true;
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--account NAME[:NICKNAME[:PIC[:PASSWORD]]]]... "
                 "[--owner FEED-URL=NAME]... [--message NAME[:FROM]=TEXT]...\n",
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    qvtest::CAccountServer server(port);
    if (!server.IsListening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (!server.SeedServerContent(QV_DEFAULT_STYLE_DIR))
        std::fprintf(stderr, "no default styles in %s: the style list stays empty\n",
                     QV_DEFAULT_STYLE_DIR);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage(argv[0]);
        const std::string value = argv[++i];
        if (option == "--port") continue;
        if (!server.ApplyOption(option, value)) return Usage(argv[0]);
        if (option == "--account") {
            const std::string name = value.substr(0, value.find(':'));
            std::printf("account %s, password %s\n", name.c_str(),
                        server.GetAccount(name).password.c_str());
        }
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    std::printf("account server at %s\n", server.BaseUrl().c_str());
    std::fflush(stdout);
    size_t shown = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (server.RequestCount() == shown) continue;
        const auto requests = server.Requests();
        for (; shown < requests.size(); ++shown)
            std::printf("%s %s\n", requests[shown].method.c_str(), requests[shown].target.c_str());
        std::fflush(stdout);
    }
    server.Stop();
    return 0;
}

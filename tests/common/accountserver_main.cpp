// The account-server double of the tests (accountserver.h) as a program of
// its own, for manual runs of the reader under Xvfb: set the reader's SERVER
// to the address it prints. It keeps its state in memory until it ends
// (Ctrl+C or SIGTERM) and prints every request it answers.
//
//   qv-account-server [--port N] [--account NAME[:NICKNAME[:PIC]]]...
//                     [--owner FEED-URL=NAME]...
//
// --account adds an account (password empty) with its nickname and avatar
// number; --owner names the account that owns a feed, as the refresh asks.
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
                 "usage: %s [--port N] [--account NAME[:NICKNAME[:PIC]]]... "
                 "[--owner FEED-URL=NAME]...\n",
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
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage(argv[0]);
        const std::string value = argv[++i];
        if (option == "--port") continue;
        if (option == "--account") {
            qvtest::CServerAccount account;
            const size_t a = value.find(':');
            const std::string name = value.substr(0, a);
            if (a != std::string::npos) {
                const size_t b = value.find(':', a + 1);
                account.nickname = value.substr(a + 1, b == std::string::npos ? b : b - a - 1);
                if (b != std::string::npos) account.pic = value.substr(b + 1);
            }
            if (name.empty()) return Usage(argv[0]);
            server.AddAccount(name, account);
        } else if (option == "--owner") {
            const size_t eq = value.rfind('=');
            if (eq == std::string::npos || eq == 0) return Usage(argv[0]);
            server.SetFeedOwner(value.substr(0, eq), value.substr(eq + 1));
        } else {
            return Usage(argv[0]);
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

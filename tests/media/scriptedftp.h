// A scripted FTP server for the tests of the engine and of the download
// window: the replies and the data connection's behaviour are the test's to
// choose, where a real server would not give them on demand. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopbackserver.h"

namespace qvtest {

// A scripted server: every command line is recorded as sent; the replies
// and the data connection's behaviour are the test's to choose.
struct CScript {
    std::string greeting = "220-Welcome\r\n220-to the\r\n220 test server\r\n";
    std::string sizeReply;  // empty: "213 <size>"
    std::string restReply = "350 Restarting";
    std::string pasvHost = "10,255,255,1";  // never connected to
    size_t cutDataAt = std::string::npos;
    bool drip = false;
    // The data is sent whole, and the closing reply waits for ReleaseDone:
    // a client that has every byte but not yet the server's word.
    bool holdDone = false;
};

class CScriptedFtp {
public:
    CScriptedFtp(std::string body, CScript script)
        : m_body(std::move(body)),
          m_script(std::move(script)),
          m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}
    std::string Url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    bool DataConnected() const { return m_dataConnected; }
    // The data connection has carried its last byte and is closed.
    bool DataSent() const { return m_dataSent; }
    void ReleaseDone() { m_released = true; }
    // The control connection ended.
    bool Ended() const { return m_ended; }

private:
    void Serve(int fd, CLoopbackServer& s) {
        ServeCommands(fd, s);
        m_ended = true;
    }
    void ServeCommands(int fd, CLoopbackServer& s) {
        s.SendAll(fd, m_script.greeting);
        size_t offset = 0;
        int dataListen = -1;
        for (;;) {
            std::string line = s.ReadUntil(fd, "\r\n");
            if (line.empty()) break;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(line);
            }
            std::string verb = line.substr(0, 4);
            if (verb == "USER")
                s.SendAll(fd, "331 Password please\r\n");
            else if (verb == "PASS")
                s.SendAll(fd, "230 In\r\n");
            else if (verb == "SIZE")
                s.SendAll(fd, (m_script.sizeReply.empty() ? "213 " + std::to_string(m_body.size())
                                                          : m_script.sizeReply) +
                                  "\r\n");
            else if (verb == "TYPE")
                s.SendAll(fd, "200 Binary\r\n");
            else if (verb == "PASV") {
                dataListen = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::bind(dataListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
                ::listen(dataListen, 1);
                socklen_t len = sizeof(a);
                ::getsockname(dataListen, reinterpret_cast<sockaddr*>(&a), &len);
                int p = ntohs(a.sin_port);
                s.SendAll(fd, "227 Entering Passive Mode (" + m_script.pasvHost + "," +
                                  std::to_string(p / 256) + "," + std::to_string(p % 256) +
                                  ")\r\n");
            } else if (verb == "REST") {
                if (m_script.restReply.rfind("350", 0) == 0) offset = std::stoul(line.substr(5));
                s.SendAll(fd, m_script.restReply + "\r\n");
            } else if (verb == "RETR") {
                s.SendAll(fd, "150 Opening\r\n");
                pollfd p{dataListen, POLLIN, 0};
                if (::poll(&p, 1, 3000) <= 0) break;
                int data = ::accept(dataListen, nullptr, nullptr);
                m_dataConnected = true;
                size_t end = std::min(m_body.size(), m_script.cutDataAt);
                for (size_t at = offset; at < end && !s.Stopping();) {
                    size_t n = std::min<size_t>(m_script.drip ? 1000 : 65536, end - at);
                    if (!s.SendAll(data, m_body.data() + at, n)) break;
                    at += n;
                    if (m_script.drip) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                ::close(data);
                m_dataSent = true;
                while (m_script.holdDone && !m_released && !s.Stopping()) s.Sleep(20);
                s.SendAll(fd, "226 Done\r\n");
            } else if (verb == "QUIT") {
                s.SendAll(fd, "221 Bye\r\n");
                break;
            } else {
                s.SendAll(fd, "502 No\r\n");
            }
        }
        if (dataListen >= 0) ::close(dataListen);
    }

    std::string m_body;
    CScript m_script;
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::atomic<bool> m_dataConnected{false};
    std::atomic<bool> m_dataSent{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_ended{false};
    CLoopbackServer m_server;
};

}  // namespace qvtest

// A real FTP server for the tests: Debian's pyftpdlib, serving a temporary
// folder on a free loopback port (127.0.0.1, or ::1 when asked), read-only,
// anonymous or with one user. Started and ended with the object as the
// desktop's programs are. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktopprogram.h"
#include "testfiles.h"
#include "testhttpserver.h"  // UnusedLoopbackPort

namespace qvtest {

// Whether this machine has the IPv6 loopback address to listen on.
inline bool HasIpv6Loopback() {
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

class CPyFtpServer {
public:
    static std::string Python() {
        return ::access("/usr/bin/python3", X_OK) == 0 &&
                       std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") == 0
                   ? "/usr/bin/python3"
                   : std::string();
    }

    // address is "127.0.0.1" or "::1".
    explicit CPyFtpServer(const std::string& user = "", const std::string& password = "",
                          const std::string& address = "127.0.0.1")
        : m_address(address) {
        std::string python = Python();
        if (python.empty()) return;
        m_port = UnusedLoopbackPort();
        std::vector<std::string> args = {python,
                                         "-m",
                                         "pyftpdlib",
                                         "-i",
                                         address,
                                         "-p",
                                         std::to_string(m_port),
                                         "-d",
                                         m_root.Path().string()};
        if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
        m_process = std::make_unique<CDesktopProgram>(args);
        for (int i = 0; i < 250 && m_process->Started(); ++i) {
            if (Accepts()) {
                m_running = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    CPyFtpServer(const CPyFtpServer&) = delete;
    CPyFtpServer& operator=(const CPyFtpServer&) = delete;

    bool IsRunning() const { return m_running; }
    int Port() const { return m_port; }
    // A file of the served folder.
    std::string FilePath(const std::string& name) const { return (m_root.Path() / name).string(); }
    std::string Url(const std::string& pathAndCredentials) const {
        return "ftp://" + pathAndCredentials;
    }
    // "host:port" of the server, the IPv6 address in brackets.
    std::string Base() const {
        const bool v6 = m_address.find(':') != std::string::npos;
        return (v6 ? "[" + m_address + "]" : m_address) + ":" + std::to_string(m_port);
    }

private:
    bool Accepts() const {
        const bool v6 = m_address.find(':') != std::string::npos;
        int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage addr{};
        socklen_t length = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(static_cast<uint16_t>(m_port));
            ::inet_pton(AF_INET6, m_address.c_str(), &in6->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&addr);
            in->sin_family = AF_INET;
            in->sin_port = htons(static_cast<uint16_t>(m_port));
            ::inet_pton(AF_INET, m_address.c_str(), &in->sin_addr);
            length = sizeof(sockaddr_in);
        }
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0;
        ::close(fd);
        return up;
    }

    testfiles::CTempDir m_root{"qvftp"};  // outlives the server process
    std::string m_address;
    int m_port = 0;
    std::unique_ptr<CDesktopProgram> m_process;  // ended (SIGTERM) with the object
    bool m_running = false;
};

}  // namespace qvtest

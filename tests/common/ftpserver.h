// A real FTP server for the tests: Debian's pyftpdlib, serving a temporary
// folder on a free loopback port (127.0.0.1, or ::1 when asked), read-only,
// anonymous or with one user. Stopped (by its process id) when the object
// goes. Header-only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"
#include "testhttpserver.h"  // UnusedLoopbackPort

namespace qvtest {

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
        m_pid = ::fork();
        if (m_pid == 0) {
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 250 && m_pid > 0; ++i) {
            if (Accepts()) {
                m_running = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    CPyFtpServer(const CPyFtpServer&) = delete;
    CPyFtpServer& operator=(const CPyFtpServer&) = delete;
    ~CPyFtpServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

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

    testfiles::CTempDir m_root{"qvftp"};
    std::string m_address;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_running = false;
};

}  // namespace qvtest

// A real FTP server for the tests: Debian's pyftpdlib, serving a temporary
// folder on a free loopback port, read-only, anonymous or with one user.
// Stopped (by its process id) when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "downloadtestutil.h"
#include "testhttpserver.h"  // UnusedLoopbackPort

namespace qvtest {

// Runs pyftpdlib as a child process for as long as the object lives. The constructor picks a port,
// forks and execs the server, then polls the port until a connection succeeds; the destructor ends
// the child and reaps it. Where python3 or the module is absent nothing is started and Port()
// stays 0, so IsRunning() has to be asked first.
class CPyFtpServer {
public:
    static std::string Python() {
        return ::access("/usr/bin/python3", X_OK) == 0 &&
                       std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") == 0
                   ? "/usr/bin/python3"
                   : std::string();
    }

    explicit CPyFtpServer(const std::string& user = "", const std::string& password = "") {
        std::string python = Python();
        if (python.empty()) return;
        m_port = UnusedLoopbackPort();
        std::vector<std::string> args = {
            python, "-m",           "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(m_port),
            "-d",   m_root.Path("")};
        if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
        m_pid = ::fork();
        if (m_pid == 0) {
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            // execv wants a null-terminated array of writable char pointers. These point into
            // args, which stays alive in the child until the exec replaces it.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Up to 250 tries, 20 ms apart, give the server about five seconds to listen. If it never
        // does, m_running stays false.
        for (int i = 0; i < 250 && m_pid > 0; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(m_port));
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
            ::close(fd);
            if (up) {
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
            // Waiting reaps the child and keeps m_root, destroyed only after this body, in place
            // until the server has ended.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    bool IsRunning() const { return m_running; }
    int Port() const { return m_port; }
    // A file of the served folder.
    std::string FilePath(const std::string& name) const { return m_root.Path(name); }
    // The argument carries host and port too, as in Base() + "/a.bin", with "user:pw@" in front
    // for a login.
    std::string Url(const std::string& pathAndCredentials) const {
        return "ftp://" + pathAndCredentials;
    }
    std::string Base() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    CTempFolder m_root;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_running = false;
};

}  // namespace qvtest

// A real authenticating HTTP proxy for the tests: Debian's tinyproxy with
// basic authentication, started on a free loopback port with a configuration
// in a temporary folder, stopped (by its process id) when the object goes.
// Header-only.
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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testfiles.h"
#include "testhttpserver.h"

namespace qvtest {

// Writes a configuration, forks a child that becomes the proxy, then polls its port until a
// connection succeeds or the child has ended. The constructor reports no error: on failure it
// leaves the object not running, so a test checks IsRunning() before it uses Url(). The process id
// ties the steps together, as the destructor signals and reaps a child only while that id is
// positive.
class CTinyProxy {
public:
    static std::string Binary() {
        for (const char* p : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
            if (::access(p, X_OK) == 0) return p;
        return std::string();
    }

    // Starts the proxy; IsRunning() tells whether it accepts connections.
    CTinyProxy(const std::string& user, const std::string& password) {
        std::string binary = Binary();
        if (binary.empty()) return;
        if (!m_tmp.Ok()) return;
        m_dir = m_tmp.Path().string();
        m_port = UnusedLoopbackPort();
        std::string conf = m_dir + "/tinyproxy.conf";
        {
            // The inner block closes the stream, so the whole configuration is on disk before the
            // child reads it.
            std::ofstream out(conf);
            out << "Port " << m_port << "\n"
                << "Listen 127.0.0.1\n"
                << "Timeout 20\n"
                << "MaxClients 20\n"
                << "Allow 127.0.0.1\n"
                << "BasicAuth " << user << " " << password << "\n"
                << "LogLevel Info\n";
        }
        std::string log = m_dir + "/tinyproxy.log";
        m_pid = ::fork();
        if (m_pid == 0) {
            // Runs in the child: its output and errors go to the file that Log() reads. With -d
            // tinyproxy stays in the foreground, so m_pid remains the id of the proxy itself.
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execl(binary.c_str(), "tinyproxy", "-d", "-c", conf.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up to 250 tries with 20 ms between them, about 5 s in all; a failed fork (-1) skips the
        // loop.
        for (int i = 0; i < 250 && m_pid > 0; ++i) {
            if (CanConnect()) {
                m_running = true;
                break;
            }
            int status = 0;
            // The child ended early, for example with 127 when execl failed. It is reaped here, so
            // the id is cleared: the system may give it to another process, which the destructor
            // must not signal.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    CTinyProxy(const CTinyProxy&) = delete;
    CTinyProxy& operator=(const CTinyProxy&) = delete;
    ~CTinyProxy() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waits for the exit, so that no zombie is left and the folder is removed only
            // afterwards.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    bool IsRunning() const { return m_running; }
    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string Log() const {
        std::ifstream in(m_dir + "/tinyproxy.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    bool CanConnect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        return ok;
    }

    testfiles::CTempDir m_tmp{"qvtinyproxy"};  // outlives the proxy process
    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_running = false;
};

}  // namespace qvtest

// Runs a role of this test program in a second process: the program starts
// itself with a filter that picks one DISABLED_ test, which reads commands
// on fd 4 and reports on fd 3.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Owns the child process and this side's ends of two pipes. The destructor closes the pipes, then
// kills and reaps a child that Wait has not collected, so no process or zombie outlives the
// object.
class CPeerProcess {
public:
    // test: "Suite.DISABLED_Name".
    explicit CPeerProcess(const std::string& test) {
        int out[2], in[2];
        // The flag keeps all four pipe ends from leaking into the child as extra descriptors. The
        // copies made below on 3 and 4 do not carry it and stay open there.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 3);
        posix_spawn_file_actions_adddup2(&fa, in[0], 4);
        std::string filter = "--gtest_filter=" + test;
        // A DISABLED_ test runs only with the extra flag, so an ordinary run of the suite skips
        // the peer roles.
        std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), filter.data(),
                                   const_cast<char*>("--gtest_also_run_disabled_tests"),
                                   const_cast<char*>("--gtest_brief=1"), nullptr};
        if (posix_spawn(&m_pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends must be closed here: while this process held the writing end, ReadLine
        // would not see the end of the pipe after the peer exits.
        close(out[1]);
        close(in[0]);
        m_out = out[0];
        m_in = in[1];
    }
    ~CPeerProcess() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }

    // The next line the peer reports; empty when none comes in time.
    std::string ReadLine(int timeoutMs = 10000) {
        // The limit covers the whole call, not each poll; the time left is worked out again on
        // every round.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // A read may bring several lines or part of one. What follows the line break stays in
            // m_buffer for the next call.
            auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return {};
            pollfd p{m_out, POLLIN, 0};
            // On a timeout or an interrupting signal the loop goes round again, and the check of
            // the time left decides.
            if (poll(&p, 1, left) <= 0) continue;
            char buf[256];
            ssize_t n = read(m_out, buf, sizeof buf);
            // A closed pipe gives an empty line too, so the caller cannot tell it from a timeout.
            if (n <= 0) return {};
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }
    void WriteLine(const std::string& line) {
        std::string s = line + "\n";
        (void)!write(m_in, s.data(), s.size());
    }
    void Kill() { kill(m_pid, SIGKILL); }
    // The exit status, -1 when it ended by a signal or not in time.
    int Wait(int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Asks without blocking every 2 ms, since waitpid itself has no time limit.
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                // Once reaped, the process id may be given to another process, so the destructor
                // must not signal it.
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1, m_in = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

// The peer's side.
inline void ReportToParent(const std::string& line) {
    std::string s = line + "\n";
    (void)!write(3, s.data(), s.size());
}

inline std::string ReadFromParent() {
    // Reads byte by byte so that nothing behind the line break is taken from the next command. At
    // the end of the pipe it returns what it has, which is empty once the parent has closed its
    // end.
    std::string line;
    char c;
    while (read(4, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// A Secret Service for the tests: Debian's gnome-keyring daemon with a
// keyring of its own (unlocked with a password given on its input), on the
// session bus the test names. Headless suites have no bus: StartPrivateBus
// starts a D-Bus daemon for the rest of the process, with no services to
// activate, so nothing answers for the secrets unless a test starts the
// keyring. Both daemons end with the test process at the latest.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"

extern char** environ;

namespace qvtest {

// Starts the program with the given environment changes; stdin is the read
// end of a pipe whose write end comes back in *input (when asked for), stdout
// goes to *output's write end. The child is ended when this process ends.
inline pid_t SpawnDaemon(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int* input,
                         int* output) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (input && pipe2(in, O_CLOEXEC) != 0) return -1;
    if (output && pipe2(out, O_CLOEXEC) != 0) return -1;
    // Everything the child needs is made before the fork: the process has
    // threads, and the child may only call what is safe after a fork.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : env) replaced |= entry.rfind(name + "=", 0) == 0;
        if (!replaced) envText.push_back(entry);
    }
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        if (input) dup2(in[0], 0);
        if (output) dup2(out[1], 1);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (input) {
        close(in[0]);
        *input = in[1];
    }
    if (output) {
        close(out[1]);
        *output = out[0];
    }
    return pid;
}

// A session bus for this process (DBUS_SESSION_BUS_ADDRESS is set to it);
// false when the daemon did not start. Started once, kept to the end.
inline bool StartPrivateBus() {
    static std::string address;
    if (!address.empty()) return true;
    static testfiles::CTempDir dir("qv-bus");
    const std::string config = (dir.Path() / "bus.conf").string();
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << dir.Path().string()
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int output = -1;
    if (SpawnDaemon({"dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=1"}, {},
                    nullptr, &output) < 0)
        return false;
    std::string line;
    char c;
    while (read(output, &c, 1) == 1 && c != '\n') line += c;
    if (line.empty()) return false;
    address = line;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

// gnome-keyring's secrets component on the bus of DBUS_SESSION_BUS_ADDRESS,
// its files in a folder of its own.
class CTestKeyring {
public:
    // isRunning: the program's own check, which the start waits for.
    bool Start(const std::function<bool()>& isRunning) {
        const std::string home = m_dir.Path().string();
        std::filesystem::create_directories(m_dir.Path() / "run");
        chmod((m_dir.Path() / "run").c_str(), 0700);
        int input = -1;
        m_pid = SpawnDaemon(
            {"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
            {{"HOME", home},
             {"XDG_DATA_HOME", home + "/data"},
             {"XDG_CONFIG_HOME", home + "/config"},
             {"XDG_RUNTIME_DIR", home + "/run"}},
            &input, nullptr);
        if (m_pid < 0) return false;
        // The log-in keyring's password, as a desktop's log-in hands it on.
        (void)!write(input, "qv-test", 7);
        close(input);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!isRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Ends the daemon and waits until its name has left the bus.
    void Stop(const std::function<bool()>& isRunning) {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (isRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~CTestKeyring() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    testfiles::CTempDir m_dir{"qv-keyring"};
    pid_t m_pid = -1;
};

}  // namespace qvtest

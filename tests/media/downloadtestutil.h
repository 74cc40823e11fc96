// The owner side of the download engines in tests: a headless window on this
// thread's message loop that records every owner message it receives.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/transport/httptransport.h"
#include "media/download/downloadengine.h"
#include "mediaservers.h"  // Base64, Be32, Be16
#include "platform/messages.h"
#include "testfiles.h"

namespace qvtest {

// The network of one test's downloads (handed to each engine): no proxy
// (loopback goes direct), short time-outs.
class CTestTransport {
public:
    CTestTransport(long connectSeconds, long lowSpeedSeconds) {
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = connectSeconds;
        o.lowSpeedSeconds = lowSpeedSeconds;
        m_network->SetOptions(o);
        ::setenv("no_proxy", "127.0.0.1,::1", 1);
    }
    ~CTestTransport() { ::setenv("no_proxy", "127.0.0.1,::1", 1); }
    // Every transfer through the proxy, loopback included.
    void UseProxy(const std::string& url) {
        ::unsetenv("no_proxy");
        CHttpTransportOptions o = m_network->Options();
        o.proxy = url;
        m_network->SetOptions(o);
    }
    const std::shared_ptr<CHttpNetwork>& Network() const { return m_network; }
    CTestTransport(const CTestTransport&) = delete;
    CTestTransport& operator=(const CTestTransport&) = delete;

private:
    std::shared_ptr<CHttpNetwork> m_network = std::make_shared<CHttpNetwork>();
};

struct COwnerMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class CDownloadOwner {
public:
    CDownloadOwner()
        : m_loop(std::make_unique<CMessageLoop>()),
          m_window(
              std::make_unique<CMessageWindow>(m_loop.get(), [this](UINT m, WPARAM w, LPARAM l) {
                  m_messages.push_back({m, w, l});
                  return LRESULT(0);
              })) {}

    HWND Hwnd() const { return m_window ? m_window->GetHwnd() : 0; }
    CMessageLoop& Loop() { return *m_loop; }
    void DestroyWindow() { m_window.reset(); }

    // Runs the loop until DONE or FAILED arrived (true) or the time ran out.
    bool WaitForEnd(int ms = 15000) {
        return m_loop->RunUntil([this] { return Ended(); }, ms);
    }
    bool Ended() const { return Count(WM_DOWNLOAD_DONE) + Count(WM_DOWNLOAD_FAILED) > 0; }
    // Runs what comes within the time.
    void Drain(int ms) {
        m_loop->RunUntil([] { return false; }, ms);
    }
    size_t Count(UINT msg) const {
        size_t n = 0;
        for (const auto& m : m_messages) n += m.msg == msg;
        return n;
    }
    std::uint64_t Progress() const {
        std::uint64_t n = 0;
        for (const auto& m : m_messages)
            if (m.msg == WM_DOWNLOAD_PROGRESS) n += m.wParam;
        return n;
    }
    // wParam of the first message of that kind, or -1.
    std::int64_t First(UINT msg) const {
        for (const auto& m : m_messages)
            if (m.msg == msg) return static_cast<std::int64_t>(m.wParam);
        return -1;
    }
    // The kinds in order, with runs of PROGRESS folded into one "P".
    std::string Shape() const {
        std::string s;
        for (const auto& m : m_messages) {
            char c = m.msg == WM_DOWNLOAD_TOTAL      ? 'T'
                     : m.msg == WM_DOWNLOAD_OFFSET   ? 'O'
                     : m.msg == WM_DOWNLOAD_PROGRESS ? 'P'
                     : m.msg == WM_DOWNLOAD_DONE     ? 'D'
                     : m.msg == WM_DOWNLOAD_FAILED   ? 'F'
                                                     : '?';
            if (c == 'P' && !s.empty() && s.back() == 'P') continue;
            s.push_back(c);
        }
        return s;
    }
    std::vector<COwnerMessage>& Messages() { return m_messages; }
    void Clear() { m_messages.clear(); }

private:
    std::unique_ptr<CMessageLoop> m_loop;
    std::unique_ptr<CMessageWindow> m_window;
    std::vector<COwnerMessage> m_messages;
};

// A fresh folder, removed with the object; Path names a file in it.
class CTempFolder {
public:
    std::string Path(const std::string& name) const { return (m_dir.Path() / name).string(); }

private:
    testfiles::CTempDir m_dir{"qvmedia"};
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace qvtest

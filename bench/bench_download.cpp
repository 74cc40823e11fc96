// Throughput of the HTTP download engine: one large file from a loopback
// server (a process of its own), downloaded by the engine (worker, partial
// file, owner messages on a message loop) and by the curl program into a
// file, in the same run.
//   bench_download [megabytes, default 500] [runs, default 5]
// After one pair that is not counted, the two take turns (which goes first
// alternates), since the machine is shared; each pair gives one ratio,
// engine rate / curl rate. Prints the
// min, median and max of both rates and of the ratios (the goal: a median
// ratio of at least 0.9), and the owner messages of one engine run.
#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/transport/httptransport.h"
#include "loopbackserver.h"
#include "media/download/httpdownloadengine.h"
#include "platform/messages.h"

namespace {

namespace fs = std::filesystem;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct CSpread {
    double min, median, max;
};
CSpread Spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 500;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const fs::path dir = fs::temp_directory_path() / ("qvbenchdl" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path source = dir / "source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::string block = qvtest::TestBytes(1 << 20);
        for (long i = 0; i < megabytes; ++i) out << block;
    }
    const off_t size = static_cast<off_t>(fs::file_size(source));

    // The server is a process of its own, as it is for curl: the engine's
    // process holds only the engine and its owner.
    int ports[2];
    if (::pipe(ports) != 0) return 1;
    const pid_t serverPid = ::fork();
    if (serverPid == 0) {
        qvtest::CLoopbackServer server([&](int fd, qvtest::CLoopbackServer& s) {
            s.ReadUntil(fd, "\r\n\r\n");
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                               "\r\nConnection: close\r\n\r\n";
            if (!s.SendAll(fd, head)) return;
            int in = ::open(source.c_str(), O_RDONLY);
            off_t at = 0;
            while (at < size && !s.Stopping())
                if (::sendfile(fd, in, &at, static_cast<size_t>(size - at)) <= 0) break;
            ::close(in);
        });
        const int port = server.Port();
        if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(1);
        for (;;) ::pause();  // until the bench ends it
    }
    int port = 0;
    if (serverPid < 0 || ::read(ports[0], &port, sizeof port) != sizeof port) return 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    auto endServer = [&] {
        ::kill(serverPid, SIGTERM);
        ::waitpid(serverPid, nullptr, 0);
    };

    const fs::path byCurl = dir / "curl.bin";
    auto runCurl = [&]() -> double {
        std::error_code ec;
        fs::remove(byCurl, ec);
        auto t0 = std::chrono::steady_clock::now();
        std::string cmd = "curl -s --noproxy '*' -o '" + byCurl.string() + "' '" + url + "'";
        int rc = std::system(cmd.c_str());
        double s = Seconds(t0);
        if (rc != 0 || fs::file_size(byCurl) != static_cast<std::uintmax_t>(size)) return -1;
        return s;
    };

    // The engine, reporting to a window on this thread's loop; its own
    // network names no proxy.
    ::setenv("no_proxy", "127.0.0.1", 1);
    CMessageLoop loop;
    bool ended = false, done = false;
    std::uint64_t progress = 0, messages = 0;
    CMessageWindow owner(&loop, [&](UINT msg, WPARAM w, LPARAM) {
        ++messages;
        if (msg == WM_DOWNLOAD_PROGRESS) progress += w;
        if (msg == WM_DOWNLOAD_DONE || msg == WM_DOWNLOAD_FAILED) {
            ended = true;
            done = msg == WM_DOWNLOAD_DONE;
        }
        return LRESULT(0);
    });
    CHttpDownloadEngine engine;
    const fs::path target = dir / "engine.bin";
    const std::string partial = target.string() + ".kx";
    auto runEngine = [&]() -> double {
        std::error_code ec;
        fs::remove(partial, ec);
        ended = done = false;
        progress = messages = 0;
        auto t0 = std::chrono::steady_clock::now();
        if (!engine.Init(owner.GetHwnd(), url, target.string(), FALSE, "", "") ||
            !engine.Start(FALSE))
            return -1;
        loop.RunUntil([&] { return ended; }, 600000);
        double s = Seconds(t0);
        engine.Stop();
        std::uintmax_t got = fs::exists(partial) ? fs::file_size(partial) : 0;
        if (!done || got != static_cast<std::uintmax_t>(size) || progress != got) return -1;
        return s;
    };

    const double mb = static_cast<double>(size) / (1 << 20);
    // One pair first, not counted: the first run of each side pays for the
    // page cache and the file system's first allocation.
    if (runCurl() <= 0 || runEngine() <= 0) {
        std::fprintf(stderr, "the warm-up failed\n");
        endServer();
        return 1;
    }
    std::vector<double> curlRates, engineRates, ratios;
    for (int run = 0; run < runs; ++run) {
        double curlS = 0, engineS = 0;
        if (run % 2 == 0) {
            curlS = runCurl();
            engineS = runEngine();
        } else {
            engineS = runEngine();
            curlS = runCurl();
        }
        if (curlS <= 0 || engineS <= 0) {
            std::fprintf(stderr,
                         curlS <= 0 ? "curl failed\n" : "the engine's download is incomplete\n");
            endServer();
            return 1;
        }
        curlRates.push_back(mb / curlS);
        engineRates.push_back(mb / engineS);
        ratios.push_back(curlS / engineS);
        std::printf("run %d: curl %.1f MB/s, engine %.1f MB/s, ratio %.2f\n", run + 1,
                    curlRates.back(), engineRates.back(), ratios.back());
    }

    const CSpread c = Spread(curlRates), e = Spread(engineRates), r = Spread(ratios);
    std::printf("file                 %.0f MB, %d alternating runs (min / median / max)\n", mb,
                runs);
    std::printf("curl -o              %8.1f / %8.1f / %8.1f MB/s\n", c.min, c.median, c.max);
    std::printf("download engine      %8.1f / %8.1f / %8.1f MB/s  (%llu owner messages)\n", e.min,
                e.median, e.max, static_cast<unsigned long long>(messages));
    std::printf("engine / curl        %8.2f / %8.2f / %8.2f  (goal: median >= 0.90)\n", r.min,
                r.median, r.max);
    endServer();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

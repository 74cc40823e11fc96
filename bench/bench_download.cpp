// Throughput of the HTTP download engine: one large file from a loopback
// server, downloaded by the engine (worker, partial file, owner messages on
// a message loop) and by the curl program into a file, in the same run.
//   bench_download [megabytes, default 200]
// Each side runs three times and keeps its best, since the machine is
// shared. Prints both rates and their ratio (the engine should reach 0.8).
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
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

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
    const fs::path dir = fs::temp_directory_path() / ("qvbenchdl" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path source = dir / "source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::string block = qvtest::TestBytes(1 << 20);
        for (long i = 0; i < megabytes; ++i) out << block;
    }
    const off_t size = static_cast<off_t>(fs::file_size(source));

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
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/file";

    // The curl program into a file.
    const fs::path byCurl = dir / "curl.bin";
    const int kRuns = 3;
    double curlSeconds = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        std::string cmd = "curl -s --noproxy '*' -o '" + byCurl.string() + "' '" + url + "'";
        int rc = std::system(cmd.c_str());
        curlSeconds = std::min(curlSeconds, Seconds(t0));
        if (rc != 0 || fs::file_size(byCurl) != static_cast<std::uintmax_t>(size)) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
    }

    // The engine, reporting to a window on this thread's loop.
    CHttpTransportOptions options = GetHttpTransportOptions();
    options.proxy.clear();
    SetHttpTransportOptions(options);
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
    double engineSeconds = 1e9;
    std::uintmax_t got = 0;
    for (int run = 0; run < kRuns; ++run) {
        ended = done = false;
        progress = messages = 0;
        auto t0 = std::chrono::steady_clock::now();
        if (!engine.Init(owner.GetHwnd(), url, target.string(), FALSE, "", "") ||
            !engine.Start(FALSE)) {
            std::fprintf(stderr, "engine did not start\n");
            return 1;
        }
        loop.RunUntil([&] { return ended; }, 600000);
        engineSeconds = std::min(engineSeconds, Seconds(t0));
        engine.Stop();
        got = fs::exists(target.string() + ".kx") ? fs::file_size(target.string() + ".kx") : 0;
        if (!done) break;
    }

    double mb = static_cast<double>(size) / (1 << 20);
    std::printf("file                 %.0f MB\n", mb);
    std::printf("curl -o              %8.1f MB/s  (%.2f s)\n", mb / curlSeconds, curlSeconds);
    std::printf("download engine      %8.1f MB/s  (%.2f s, %llu messages)\n", mb / engineSeconds,
                engineSeconds, static_cast<unsigned long long>(messages));
    std::printf("engine / curl        %8.2f\n", curlSeconds / engineSeconds);
    bool ok = done && got == static_cast<std::uintmax_t>(size) && progress == got;
    if (!ok) std::printf("the engine's download is incomplete\n");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}

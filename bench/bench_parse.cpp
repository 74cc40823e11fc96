// Times the feed parser: every feed of a corpus parsed and stored into a
// fresh database, beside libxml2's bare parse of the same texts in the same
// run; then the same corpus again, when every item is a duplicate. The
// database lives in each work folder in turn (by default one on the build
// folder's file system, beside the corpus, and one on tmpfs).
//   bench/gen_feed_corpus.py <corpus>
//   bench_parse <corpus> [work folder...]
// Prints, per folder, the medians (and min and max) of repeated runs in CPU time (less
// sensitive than wall time to a loaded machine) and in wall time, and the
// ratios to the bare parse (targets: store <= 2.5x, duplicates <= 1.3x).
#include <libxml/parser.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "benchdatabase.h"
#include "core/dates/datetime.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/transport/httptransport.h"
#include "core/xml/xmldocument.h"
#include "feeds/feedparser.h"
#include "platform/heaptuning.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 9;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CTimes {
    double cpu = 0;
    double wall = 0;
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

CTimes Measure(const std::function<void()>& f) {
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return {CpuSeconds() - c0, std::chrono::duration<double>(t1 - t0).count()};
}

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

// The runs' shortest, median and longest times.
struct CSpread {
    CTimes min, median, max;
};

CSpread Spread(const std::vector<CTimes>& t) {
    std::vector<double> cpu, wall;
    for (const CTimes& x : t) {
        cpu.push_back(x.cpu);
        wall.push_back(x.wall);
    }
    const auto [cpuMin, cpuMax] = std::minmax_element(cpu.begin(), cpu.end());
    const auto [wallMin, wallMax] = std::minmax_element(wall.begin(), wall.end());
    return {{*cpuMin, *wallMin}, {Median(cpu), Median(wall)}, {*cpuMax, *wallMax}};
}

long long ItemCount() {
    CAdoRecordset rs(BenchDatabase());
    int n = -1;
    if (rs.Open("select count(*) as n from tbl_BlogItem")) rs.GetInt("n", &n);
    return n;
}

bool FreshDatabase(const fs::path& dir) {
    BenchDatabase().Close();
    const std::string file = (dir / "KXClient.mdb").string();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix);
    const fs::path src = fs::path(QV_SOURCE_DIR) / "data";
    return CreateDatabaseFile(file, ReadFile(src / "schema.sql"), ReadFile(src / "settings.sql")) &&
           BenchDatabase().Open(file);
}

// The median, then min / median / max of the CPU times; the ratios are to
// the bare parse's figure of the same rank.
void PrintLine(const char* what, const CSpread& t, const CSpread& bare, long long items,
               const char* target) {
    std::printf("  %-22s cpu %7.3f s  wall %7.3f s  %9.0f items/s", what, t.median.cpu,
                t.median.wall, items / t.median.cpu);
    if (&t != &bare)
        std::printf("  ratio cpu %.2f wall %.2f (target <= %s)", t.median.cpu / bare.median.cpu,
                    t.median.wall / bare.median.wall, target);
    std::printf("\n  %-22s cpu min %.3f median %.3f max %.3f s", "", t.min.cpu, t.median.cpu,
                t.max.cpu);
    if (&t != &bare)
        std::printf("; ratio min %.2f median %.2f max %.2f", t.min.cpu / bare.min.cpu,
                    t.median.cpu / bare.median.cpu, t.max.cpu / bare.max.cpu);
    std::printf("\n");
}

// Every run: the bare parse, then parse and store into a fresh database,
// then the same texts again. FALSE when no database can be made.
bool RunIn(const fs::path& dir, const std::vector<fs::path>& files,
           const std::vector<std::string>& texts) {
    fs::create_directories(dir);
    std::vector<CTimes> bare, store, again;
    long long items = 0, afterAgain = 0;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(Measure([&] {
            for (const std::string& t : texts) {
                xmlDocPtr doc =
                    xmlReadMemory(t.data(), static_cast<int>(t.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
                if (!doc) std::fprintf(stderr, "bare parse failed\n");
                xmlFreeDoc(doc);
            }
        }));

        if (!FreshDatabase(dir)) {
            std::fprintf(stderr, "cannot make the database in %s\n", dir.c_str());
            return false;
        }
        std::vector<CBlogNode> feeds(texts.size());
        store.push_back(Measure([&] {
            for (size_t i = 0; i < texts.size(); ++i) {
                feeds[i].xml_url = "http://bench.test/" + files[i].filename().string();
                feeds[i].lasttime = CDateTime::DefaultDate();
                if (!ParseFeedIntoDb(BenchStore(), texts[i], feeds[i]))
                    std::fprintf(stderr, "parse failed: %s\n", files[i].c_str());
            }
        }));
        items = ItemCount();

        again.push_back(Measure([&] {
            for (size_t i = 0; i < texts.size(); ++i) {
                CBlogNode refresh;
                refresh.id = feeds[i].id;
                ParseFeedIntoDb(BenchStore(), texts[i], refresh);
            }
        }));
        afterAgain = ItemCount();
    }

    // Log pages per feed's transaction, counted in an untimed pass with the
    // checkpoints held back so that the log keeps every frame.
    double pagesPerFeed = 0;
    if (FreshDatabase(dir)) {
        sqlite3_wal_autocheckpoint(BenchDatabase().Handle(), 0);
        int pageSize = 4096;
        {
            CAdoRecordset rs(BenchDatabase());
            if (rs.Open("pragma page_size") && !rs.IsEOF()) rs.GetInt("page_size", &pageSize);
        }
        const std::string wal = (dir / "KXClient.mdb").string() + "-wal";
        std::error_code ec0, ec;
        const auto before = fs::file_size(wal, ec0);
        for (size_t i = 0; i < texts.size(); ++i) {
            CBlogNode feed;
            feed.xml_url = "http://bench.test/" + files[i].filename().string();
            feed.lasttime = CDateTime::DefaultDate();
            ParseFeedIntoDb(BenchStore(), texts[i], feed);
        }
        const auto after = fs::file_size(wal, ec);
        if (!ec) pagesPerFeed = (after - (ec0 ? 0 : before)) / double(pageSize + 24) / texts.size();
    }
    BenchDatabase().Close();
    const CSpread tBare = Spread(bare), tStore = Spread(store), tAgain = Spread(again);
    std::printf(
        "database in %s (median of %d runs); %lld items stored, %lld after the second "
        "pass\n",
        dir.c_str(), kRuns, items, afterAgain);
    PrintLine("libxml2 bare parse", tBare, tBare, items, "");
    PrintLine("parse and store", tStore, tBare, items, "2.5");
    PrintLine("again, all duplicates", tAgain, tBare, items, "1.3");
    std::printf("  log pages per feed's transaction: %.1f\n", pagesPerFeed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_parse <corpus folder> [work folder...]\n");
        return 2;
    }
    TuneProcessHeap();  // as the reader does at start
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no feeds in %s\n", argv[1]);
        return 1;
    }
    const std::string tag = "qv_bench_parse_" + std::to_string(getpid());
    std::vector<fs::path> dirs;
    for (int i = 2; i < argc; ++i) dirs.emplace_back(argv[i]);
    const bool own = dirs.empty();
    if (own) {
        dirs.push_back(fs::absolute(argv[1]).parent_path() / tag);
        if (fs::is_directory("/dev/shm")) dirs.push_back(fs::path("/dev/shm") / tag);
    }
    SetClockForTesting([] { return CDateTime(2026, 12, 16, 12, 0, 0); });

    // The texts as a download hands them to the parser.
    std::vector<std::string> texts;
    size_t bytes = 0;
    for (const fs::path& f : files) {
        std::string text = DecodeReplyText(ReadFile(f), "text/xml");
        NormalizeFeedXml(text);
        bytes += text.size();
        texts.push_back(std::move(text));
    }
    std::printf("corpus: %zu feeds, %.1f MB\n", texts.size(), bytes / 1048576.0);
    {
        // The download's own steps on the texts: decoding and normalising.
        std::vector<std::string> raw;
        for (const fs::path& f : files) raw.push_back(ReadFile(f));
        std::vector<double> prep;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::string> copies = raw;
            prep.push_back(Measure([&] {
                               for (std::string& r : copies) {
                                   std::string text = DecodeReplyText(std::move(r), "text/xml");
                                   NormalizeFeedXml(text);
                               }
                           }).cpu);
        }
        std::printf("decode and normalise   cpu %7.4f s (median of %d runs)\n", Median(prep),
                    kRuns);
    }
    int rc = 0;
    for (const fs::path& dir : dirs) {
        if (!RunIn(dir, files, texts)) rc = 1;
        std::error_code ec;
        if (own) fs::remove_all(dir, ec);
    }
    return rc;
}

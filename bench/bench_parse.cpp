// Times the feed parser: every feed of a corpus parsed and stored into a
// fresh database, beside libxml2's bare parse of the same texts in the same
// run; then the same corpus again, when every item is a duplicate.
//   bench/gen_feed_corpus.py <corpus>
//   bench_parse <corpus> [work folder]
// Prints items per second and the ratios (targets: store <= 4x the bare
// parse, duplicates <= 2x).
#include <libxml/parser.h>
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

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/dates/datetime.h"
#include "core/transport/httptransport.h"
#include "core/storage/records.h"
#include "core/xml/xmldocument.h"
#include "feeds/feedparser.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

double Best(std::vector<double> t) {
    return *std::min_element(t.begin(), t.end());
}

long long ItemCount() {
    CAdoRecordset rs;
    int n = -1;
    if (rs.Open("select count(*) as n from tbl_BlogItem")) rs.GetInt("n", &n);
    return n;
}

bool FreshDatabase(const fs::path& dir) {
    CloseDatabase();
    const std::string file = (dir / "KXClient.mdb").string();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix);
    const fs::path src = fs::path(QV_SOURCE_DIR) / "data";
    return CreateDatabaseFile(file, ReadFile(src / "schema.sql"), ReadFile(src / "settings.sql")) &&
           OpenDatabase(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_parse <corpus folder> [work folder]\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no feeds in %s\n", argv[1]);
        return 1;
    }
    const fs::path dir =
        argc > 2 ? fs::path(argv[2])
                 : fs::temp_directory_path() / ("qv_bench_parse_" + std::to_string(getpid()));
    fs::create_directories(dir);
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

    std::vector<double> bare, store, again;
    long long items = 0, afterAgain = 0;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(Seconds([&] {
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
            return 1;
        }
        std::vector<CBlogNode> feeds(texts.size());
        store.push_back(Seconds([&] {
            for (size_t i = 0; i < texts.size(); ++i) {
                feeds[i].xml_url = "http://bench.test/" + files[i].filename().string();
                feeds[i].lasttime = CDateTime::DefaultDate();
                if (!ParseFeedIntoDb(texts[i], feeds[i]))
                    std::fprintf(stderr, "parse failed: %s\n", files[i].c_str());
            }
        }));
        items = ItemCount();

        again.push_back(Seconds([&] {
            for (size_t i = 0; i < texts.size(); ++i) {
                CBlogNode refresh;
                refresh.id = feeds[i].id;
                ParseFeedIntoDb(texts[i], refresh);
            }
        }));
        afterAgain = ItemCount();
    }
    CloseDatabase();
    const double tBare = Best(bare), tStore = Best(store), tAgain = Best(again);
    std::printf("corpus: %zu feeds, %.1f MB; %lld items stored, %lld after the second pass\n",
                texts.size(), bytes / 1048576.0, items, afterAgain);
    std::printf("database in %s (best of %d runs)\n", dir.c_str(), kRuns);
    std::printf("libxml2 bare parse     %8.3f s  %10.0f items/s\n", tBare, items / tBare);
    std::printf("parse and store        %8.3f s  %10.0f items/s  ratio %.2f (target <= 4)\n",
                tStore, items / tStore, tStore / tBare);
    std::printf("again, all duplicates  %8.3f s  %10.0f items/s  ratio %.2f (target <= 2)\n",
                tAgain, items / tAgain, tAgain / tBare);
    std::error_code ec;
    if (argc <= 2) fs::remove_all(dir, ec);
    return 0;
}

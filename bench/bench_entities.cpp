// Times the reading of documents full of entity references beside plain
// documents of the same size, each read as the refresh and the account
// client read them (normalised as a download is, then the feed reader or
// the INFO reply's parse):
//   - a feed whose DTD declares an entity its description references N times,
//   - a profile reply with N &nbsp; in its NICKNAME,
//   - a feed that uses the entities of the program's own DTD N times.
//   bench_entities [references, default 900000] [runs, default 5]
// Prints the best of the runs for each (the least disturbed by the rest of
// the machine) and the ratio to its plain document (target: at most 3).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "benchtiming.h"
#include "core/transport/accountserver.h"
#include "core/xml/xmldocument.h"
#include "feeds/feedreader.h"
#include "hostiledocuments.h"

namespace {

bool ReadAsFeed(const std::string& downloaded) {
    std::string text = downloaded;
    NormalizeFeedXml(text);
    CFeedDocument feed;
    return ReadFeedDocument(text, feed) != FALSE;
}

bool ReadAsReply(const std::string& downloaded) {
    std::string text = downloaded;
    NormalizeFeedXml(text);
    CXmlDocument doc;
    return LoadInfoReply(text, doc) != FALSE;
}

double Best(const std::function<void()>& f, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, qvbench::Millis(f));
    return best;
}

void Row(const char* name, const std::string& hostile, const std::string& plain,
         const std::function<bool(const std::string&)>& read, int runs) {
    bool hostileRead = false, plainRead = false;
    const double h = Best([&] { hostileRead = read(hostile); }, runs);
    const double p = Best([&] { plainRead = read(plain); }, runs);
    std::printf("%-28s %9zu bytes  %10.1f ms  plain %8.1f ms  ratio %6.2f%s%s\n", name,
                hostile.size(), h, p, h / p, hostileRead ? "" : "  (refused)",
                plainRead ? "" : "  (plain not read!)");
}

}  // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 900000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (n == 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_entities [references] [runs]\n");
        return 2;
    }
    std::printf("%zu references per document, best of %d runs (target: ratio <= 3)\n", n, runs);
    const std::string dtd = qvtest::DtdEntityFeed(n);
    Row("feed, its DTD's entity", dtd,
        qvtest::PlainOfSameSize(dtd, "<description>", "</description>"), ReadAsFeed, runs);
    const std::string reply = qvtest::NbspProfileReply(n);
    Row("profile reply, &nbsp;", reply, qvtest::PlainOfSameSize(reply, "<NICKNAME>", "</NICKNAME>"),
        ReadAsReply, runs);
    const std::string own = qvtest::ProgramEntityFeed(n);
    Row("feed, the program's DTD", own,
        qvtest::PlainOfSameSize(own, "<description>", "</description>"), ReadAsFeed, runs);
    return 0;
}

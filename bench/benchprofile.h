// The reader's profiles and program folder for the whole-process benchmarks:
// a copy of the program folder the build made, a fresh user folder of many
// feeds made once and copied for every run, and the cores the benchmark and
// the programs it starts run on.
#pragma once

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchdatabase.h"
#include "benchprocess.h"
#include "core/dates/datetime.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"

namespace qvbench {

// The text of every item of a profile.
inline constexpr const char* kItemText = "<p>item text</p>";

// The program folder without what a run leaves in it.
inline void CopyProgramFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(to / "Temp");
    std::filesystem::remove_all(to / "Style");
}

// A folder of the benchmark's own under /tmp ("/tmp/qv-bench-<name>-XXXXXX"),
// with a copy of the program folder `built` in it as "Quorvel".
inline std::filesystem::path MakeBenchRoot(const std::string& name,
                                           const std::filesystem::path& built) {
    std::string tmpl = "/tmp/qv-bench-" + name + "-XXXXXX";
    const std::filesystem::path root = mkdtemp(tmpl.data());
    CopyProgramFolder(built, root / "Quorvel");
    return root;
}

// A user folder with `feeds` feeds of `items` items each, named "bench feed
// <n>", and the item time of the settings when itemSeconds is not 0. With
// `refreshed` the feeds count as refreshed when the profile is made, so that
// no refresh comes due in the first half hour of a run.
inline bool MakeProfile(const std::filesystem::path& programDir,
                        const std::filesystem::path& dataHome, int feeds, int items,
                        const std::string& description = {}, int itemSeconds = 0,
                        bool refreshed = false) {
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    SetInstallDir(programDir.string() + "/");
    std::string error;
    bool ok = PrepareUserDir(error) && BenchDatabase().Open(GetUserDir() + "Data/KXClient.mdb");
    if (ok && feeds > 0) {
        CDbTransaction tx(BenchDatabase());
        for (int f = 0; ok && f < feeds; ++f) {
            CBlogNode node;
            node.title = "bench feed " + std::to_string(f);
            node.xml_url = "http://127.0.0.1:9/" + std::to_string(f) + "/rss";
            ok = BenchStore().InsertBlog(&node) != FALSE &&
                 (!refreshed || BenchStore().TouchBlog(node.id) != FALSE);
            for (int i = 0; ok && i < items; ++i) {
                CBlogItem item;
                item.blog_id = node.id;
                item.title = "item " + std::to_string(i);
                item.link = "http://127.0.0.1:9/" + std::to_string(f) + "/" + std::to_string(i);
                item.description = description;
                item.downdate = CDateTime(2026, 12, 1, 8, 0, 0);
                ok = BenchStore().InsertItem(&item) != FALSE;
            }
        }
        ok = ok && tx.Commit();
    }
    if (ok && itemSeconds > 0) {
        CBaseSettings base;
        ok = BenchStore().LoadBaseSettings(base);
        base.ITEMTIME = itemSeconds;
        ok = ok && BenchStore().SaveBaseSettings(base);
    }
    BenchDatabase().Close();
    SetInstallDir("");
    return ok;
}

// Pins this process to the second-last core it may use and sets `core` to
// the last one, where the programs it starts run.
inline void PinBesideSubjects(int& core) {
    cpu_set_t mine;
    sched_getaffinity(0, sizeof mine, &mine);
    core = -1;
    int other = -1;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &mine)) {
            if (core < 0)
                core = c;
            else if (other < 0)
                other = c;
        }
    if (other >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(other, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
}

// How a benchmark of the whole program starts: the program folder, runs and
// feeds of its command line ("<program folder> [runs] [feeds]" and what
// `laterArgs` names), the display, and this process pinned beside `core`,
// where the programs run.
struct CBenchStart {
    std::filesystem::path built;
    int runs = 5;
    int feeds = 300;
    Display* dpy = nullptr;
    int core = -1;
};

// False after saying why the benchmark cannot run.
inline bool StartBench(int argc, char** argv, const char* laterArgs, CBenchStart& start) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program folder> [runs] [feeds]%s\n", argv[0], laterArgs);
        return false;
    }
    start.built = std::filesystem::absolute(argv[1]);
    start.runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    start.feeds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;
    start.dpy = OpenBenchDisplay();
    if (!start.dpy) return false;
    PinBesideSubjects(start.core);
    return true;
}

}  // namespace qvbench

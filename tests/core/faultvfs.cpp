/*
 * Stands between SQLite and its default VFS and makes one chosen write, truncate or sync return an
 * I/O error instead of reaching the real file. Install copies the real VFS and swaps in its own
 * open, which gives each file the shared method table. The counters are globals, so operations on
 * all files opened through the layer count as one sequence.
 */
#include "faultvfs.h"

#include <sqlite3.h>

#include "core/storage/sqlitefilelayer.h"

namespace faultvfs {
namespace {

struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
int g_failAt = 0;
int g_count = 0;
bool g_fired = false;

bool Hit() {
    ++g_count;
    // Equality makes the fault strike once: after FailAt(3) the third operation fails and the
    // fourth goes through.
    if (g_failAt > 0 && g_count == g_failAt) {
        g_fired = true;
        return true;
    }
    return false;
}

using CLayerFile = CSqliteFileLayer<FaultFile>;

// Writes, truncations and syncs are the steps that can fail.
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    if (Hit()) return SQLITE_IOERR_WRITE;
    return CLayerFile::Write(f, buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (Hit()) return SQLITE_IOERR_TRUNCATE;
    return CLayerFile::Truncate(f, size);
}
int Sync(sqlite3_file* f, int flags) {
    if (Hit()) return SQLITE_IOERR_FSYNC;
    return CLayerFile::Sync(f, flags);
}

// Memory-mapped reads are left out (version 2), so every write goes
// through Write above.
const sqlite3_io_methods g_io = [] {
    sqlite3_io_methods m = CLayerFile::PassThrough();
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    return m;
}();

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultFile* ff = reinterpret_cast<FaultFile*>(file);
    // The real file lives directly behind the FaultFile, in the extra room that szOsFile makes
    // SQLite allocate.
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
    file->pMethods = (rc == SQLITE_OK && ff->real->pMethods) ? &g_io : nullptr;
    return rc;
}

}  // namespace

void Install() {
    // Copied only once; a second lookup while installed would find this layer and make Open call
    // itself.
    if (!g_real) {
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = *g_real;
        g_vfs.iVersion = g_real->iVersion;
        g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
        g_vfs.zName = "qv_fault";
        g_vfs.pNext = nullptr;
        g_vfs.xOpen = Open;
    }
    sqlite3_vfs_register(&g_vfs, 1);
}

void Uninstall() {
    if (!g_real) return;
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_real, 1);
}

void FailAt(int n) {
    g_failAt = n;
    g_count = 0;
    g_fired = false;
}

int OperationCount() {
    return g_count;
}
bool Fired() {
    return g_fired;
}

}  // namespace faultvfs

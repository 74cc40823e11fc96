#include "core/storage/walwritebuffer.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <string>

#include "core/storage/sqlitefilelayer.h"

namespace {

// The log's layout: a 32-byte file header, then frames of a 24-byte header
// and a page. Bytes 4 to 7 of a frame header hold the database's size in
// pages after a commit, and zero in every other frame.
constexpr sqlite3_int64 kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

struct CLayer {
    sqlite3_vfs vfs;
    sqlite3_vfs* base;
    std::string name;
};

// A log file; the system layer's own file follows it in the same block.
struct CLogFile {
    sqlite3_file file;
    sqlite3_file* real;
    unsigned char* held;
    int heldBytes;
    sqlite3_int64 heldOffset;
    // The last piece held is a frame header whose page comes next...
    bool pageDue;
    // ...and that frame is a commit's.
    bool commitFrame;
};

CLogFile* Log(sqlite3_file* f) {
    return reinterpret_cast<CLogFile*>(f);
}

using CLayerFile = CSqliteFileLayer<CLogFile>;

// Writes what is held. What fails to be written is dropped, not retried:
// SQLite rolls the whole transaction back after an I/O error, and a commit
// reported failed must not turn up in the log later.
int Flush(CLogFile* f) {
    if (f->heldBytes == 0) return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->held, f->heldBytes, f->heldOffset);
    f->heldBytes = 0;
    f->pageDue = false;
    f->commitFrame = false;
    return rc;
}

int Close(sqlite3_file* file) {
    CLogFile* f = Log(file);
    // What is still held belongs to no committed transaction.
    const int flushed = Flush(f);
    const int closed = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->held);
    f->held = nullptr;
    f->heldBytes = 0;
    return flushed != SQLITE_OK ? flushed : closed;
}

int Write(sqlite3_file* file, const void* data, int n, sqlite3_int64 offset) {
    CLogFile* f = Log(file);
    const bool header = n == kFrameHeaderBytes && offset >= kLogHeaderBytes;
    const bool page = f->heldBytes > 0 && f->pageDue && offset == f->heldOffset + f->heldBytes;
    const unsigned char* h = static_cast<const unsigned char*>(data);
    const bool commit = header && (h[4] | h[5] | h[6] | h[7]) != 0;
    // A commit frame is held only as the next frame of a run, when its page
    // follows. Alone it is a header SQLite rewrites in place (a new checksum
    // after a page of the transaction was written again), with no page after it.
    const bool lone =
        commit && (f->heldBytes == 0 || f->pageDue || offset != f->heldOffset + f->heldBytes);
    if ((!header && !page) || lone) {
        if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
        return f->real->pMethods->xWrite(f->real, data, n, offset);
    }
    if (f->heldBytes > 0 &&
        (offset != f->heldOffset + f->heldBytes || f->heldBytes + n > kWalWriteBufferBytes)) {
        if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
        // A page that does not fit beside its header goes alone.
        if (page) return f->real->pMethods->xWrite(f->real, data, n, offset);
    }
    if (!f->held) {
        f->held = static_cast<unsigned char*>(sqlite3_malloc(kWalWriteBufferBytes));
        if (!f->held) return f->real->pMethods->xWrite(f->real, data, n, offset);
    }
    if (f->heldBytes == 0) f->heldOffset = offset;
    std::memcpy(f->held + f->heldBytes, data, static_cast<size_t>(n));
    f->heldBytes += n;
    if (header) {
        f->pageDue = true;
        f->commitFrame = commit;
        return SQLITE_OK;
    }
    f->pageDue = false;
    // The commit is complete in the file before SQLite announces it to
    // other connections.
    if (f->commitFrame) return Flush(f);
    return SQLITE_OK;
}

// Writes what is held, then makes the call on the system layer's file.
template <auto Next, class... Args>
int Flushed(sqlite3_file* file, Args... args) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Next(file, args...);
}

// No memory mapping: a log is only ever read through Read. Every call that
// could see the file's bytes, its size or its locks writes what is held
// first; the shared-memory calls pass straight through.
const sqlite3_io_methods g_logMethods = [] {
    sqlite3_io_methods m = CLayerFile::PassThrough();
    m.xClose = Close;
    m.xWrite = Write;
    m.xRead = Flushed<CLayerFile::Read>;
    m.xTruncate = Flushed<CLayerFile::Truncate>;
    m.xSync = Flushed<CLayerFile::Sync>;
    m.xFileSize = Flushed<CLayerFile::FileSize>;
    m.xLock = Flushed<CLayerFile::Lock>;
    m.xUnlock = Flushed<CLayerFile::Unlock>;
    m.xCheckReservedLock = Flushed<CLayerFile::CheckReservedLock>;
    m.xFileControl = Flushed<CLayerFile::FileControl>;
    return m;
}();

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* base = reinterpret_cast<CLayer*>(vfs)->base;
    // Every other file is the system layer's, in the same block.
    if (!(flags & SQLITE_OPEN_WAL)) return base->xOpen(base, name, file, flags, outFlags);
    CLogFile* f = Log(file);
    f->file.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->held = nullptr;
    f->heldBytes = 0;
    f->heldOffset = 0;
    f->pageDue = false;
    f->commitFrame = false;
    f->real->pMethods = nullptr;
    const int rc = base->xOpen(base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->file.pMethods = &g_logMethods;
    return SQLITE_OK;
}

}  // namespace

sqlite3_vfs* RegisterWalWriteBuffer(sqlite3_vfs* base, const char* name) {
    if (!base || !name) return nullptr;
    CLayer* layer = new CLayer();
    layer->base = base;
    layer->name = name;
    // The other calls are the base layer's own, with its own data.
    layer->vfs = *base;
    layer->vfs.pNext = nullptr;
    layer->vfs.szOsFile = static_cast<int>(sizeof(CLogFile)) + base->szOsFile;
    layer->vfs.zName = layer->name.c_str();
    layer->vfs.xOpen = Open;
    if (sqlite3_vfs_register(&layer->vfs, 0) != SQLITE_OK) {
        delete layer;
        return nullptr;
    }
    return &layer->vfs;
}

void UseWalWriteBuffer() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sqlite3_vfs* layer = RegisterWalWriteBuffer(sqlite3_vfs_find(nullptr), "qv_walbuffer"))
            sqlite3_vfs_register(layer, 1);
    });
}

#include "core/storage/walwritebuffer.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <string>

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

sqlite3_file* Real(sqlite3_file* f) {
    return Log(f)->real;
}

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
    const bool lone = commit && (f->heldBytes == 0 || f->pageDue ||
                                 offset != f->heldOffset + f->heldBytes);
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

int Read(sqlite3_file* file, void* buf, int n, sqlite3_int64 offset) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xRead(Real(file), buf, n, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    if (const int rc = Flush(Log(file)); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) {
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** p) {
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, p);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

// No memory mapping (version 2): a log is only ever read through Read.
const sqlite3_io_methods g_logMethods = {2,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         ShmMap,
                                         ShmLock,
                                         ShmBarrier,
                                         ShmUnmap,
                                         nullptr,
                                         nullptr};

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

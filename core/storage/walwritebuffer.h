// A file layer for SQLite over the system's own that gathers the writes of a
// transaction to its write-ahead log into one system call.
//
// SQLite writes every log frame as two writes (its 24-byte header, then the
// page), so a feed's transaction of twenty pages cost forty system calls,
// each of them expensive on a virtual machine. The layer holds a run of
// adjacent frame writes in memory and writes the run at once when the
// transaction's commit frame has been written, before any other operation on
// the log (read, sync, truncate, size, lock, close, a write elsewhere), or
// when the run reaches its size limit. So no other connection, in this
// process or another, ever sees a committed frame missing from the file; a
// frame that is still held belongs to a transaction not yet committed, and a
// crash loses it as it would lose the transaction. A failed write of the run
// is the error of the operation that caused it, and the run is dropped
// (SQLite rolls the transaction back after any I/O error).
//
// Files other than write-ahead logs are the system layer's own, untouched.
#pragma once

struct sqlite3_vfs;

// Registers the layer over the file layer that is the default at the first
// call, and makes it the default for new connections. Safe to call again and
// from any thread; later calls do nothing.
void UseWalWriteBuffer();

// A layer of the same kind over `base`, registered under `name` but not as
// the default (a test opens its connections with it by name). The layer
// lives as long as the process.
sqlite3_vfs* RegisterWalWriteBuffer(sqlite3_vfs* base, const char* name);

// The largest run held, in bytes: the system layer writes less than 128 KiB
// in one call. Thirty frames of 4 KiB pages; a larger page goes alone.
constexpr int kWalWriteBufferBytes = 124 * 1024;

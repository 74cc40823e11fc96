// The copying of a database's write-ahead log back into its file, on a
// thread of its own. SQLite does it in the commit that makes the log pass
// its bound, on the committing thread: after the store of a large feed that
// was 20 MB copied and two disk syncs, a third of a second of the
// user-interface thread. Here the program's connection only notes the log's
// size after a commit; the copy is made by a second connection of this
// thread, which reads and writes no rows, only the log's pages into the file
// (a checkpoint that waits for no reader and no writer).
#pragma once

#include <string>

struct sqlite3;

// The log's size in pages past which it is copied back (about 16 MB).
constexpr int kWalCheckpointPages = 4000;

// Turns the connection's own checkpoints off and starts the thread for the
// file at path. Once for a connection, before its first write.
void AttachWalCheckpointer(sqlite3* db, const std::string& path);
// Stops the thread (a copy under way ends first) and restores the
// connection's own checkpoints; before the connection is closed.
void DetachWalCheckpointer(sqlite3* db);

// A file-system layer for SQLite that fails one chosen write, sync or
// truncate with an I/O error, so a test can break an operation at each of its
// disk steps in turn.
#pragma once

namespace faultvfs {

// Makes the fault layer the default for new connections.
void Install();
// Restores the system's default layer.
void Uninstall();
// Fails the n-th write/sync/truncate from now on (0: never) and resets the count.
void FailAt(int n);
// Writes, syncs and truncates seen since the last FailAt.
int OperationCount();
// Whether the chosen operation was reached and failed.
bool Fired();

}  // namespace faultvfs

// Checks of the reader's start that tell the user, in a box and in the log,
// what keeps the program from starting or from showing its texts.
#pragma once

#include <string>

#include "platform/wintypes.h"

// A start that cannot go on: the box with its first line and the reason
// under it, and the same in the log.
void ReportStartFailure(const std::string& text, const std::string& reason);

// Checks the user's database before it is opened. A damaged one is named
// in a box with the reason, which offers to start from what can still be
// read of it (copied into a fresh database made from the program folder's
// empty one) or from an empty database, or to end the start; either way
// on, the damaged file is kept beside the new one under a dated name.
// FALSE when the start cannot go on (the box has said why).
BOOL CheckUserDatabase();

// Checks that the installed fonts can show the interface's characters;
// when they cannot, says so in the log and in a box written in ASCII, which
// reads without them.
void CheckInterfaceFont();

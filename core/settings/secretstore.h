// The secrets the program keeps across runs: the account password and the
// log-on identifier (while "remember" is set) and the network password. They
// live in the desktop's Secret Service (through libsecret) where one runs on
// the session bus, and nowhere else: the settings rows never hold them.
// Without a running service a secret lasts for the run only.
//
// The program never starts a service itself (a desktop that has one runs it
// from its log-in); it asks the bus whether the service's name has an owner.
// Each secret is one item, told apart by its kind and the user's folder of
// the program (core/files/installdir.h), so two profiles of one desktop user
// keep their own. User-interface thread only.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum class ESecret { AccountPassword, LogonIdentifier, NetworkPassword };

// Whether a Secret Service owns its name on the session bus now.
bool IsSecretServiceRunning();

// Keeps the value; an empty value removes the secret. FALSE when no service
// runs or it refused.
BOOL StoreSecret(ESecret which, const std::string& value);
// The value kept, "" when there is none. FALSE when no service runs or the
// lookup failed.
BOOL LookupSecret(ESecret which, std::string& value);
// Removes the secret (nothing kept is no failure). FALSE when no service runs
// or it refused.
BOOL ClearSecret(ESecret which);

// Called where a secret the user wants kept could not be kept: logs it
// (without the secret) and notes it for TakeSecretNotKeptNotice.
void ReportSecretNotKept(ESecret which);
// TRUE once per run: the first time after a secret could not be kept. The
// window that saved the setting says so to the user (kSecretNotKeptText).
BOOL TakeSecretNotKeptNotice();
// Lets a test hear the notice again.
void ResetSecretNotKeptNoticeForTesting();
extern const char* const kSecretNotKeptText;

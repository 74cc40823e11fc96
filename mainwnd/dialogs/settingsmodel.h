// What the settings window's pages do with their texts: the reading of the
// numbers and addresses with their defaults, the save of the basic and the
// network rows, and the check of the download folder. No windows here.
#pragma once

#include <string>

#include "core/settings/settings.h"
#include "platform/wintypes.h"

class CDataStore;

// The texts and switches of the basic page.
struct CBasicSettingsInput {
    std::string refreshMinutes, readingSeconds, favoritesFolder, downloadFolder;
    bool confirmDelete = true, showStyle = false;
};
// The texts and switch of the network page.
struct CNetworkSettingsInput {
    std::string server, user, password;
    bool authenticate = false;
};

// The largest interval the fields take; larger numbers are clamped to it.
constexpr int kMaxSettingsInterval = 1000000;

// A decimal number as atoi reads it (leading blanks, a sign, the digits up
// to the first other character), clamped to kMaxSettingsInterval; def when
// the number is 0 or less (letters read as 0).
int ParseSettingsInterval(const std::string& text, int def);
// Without surrounding white space and without one trailing "/".
std::string NormalizeServerAddress(const std::string& text);

// The records the pages make of their texts: refresh minutes (default 30),
// reading seconds (default 5), the folders (empty: the user's folder with
// "Files" or "Medias"); the network user and password are kept also while
// the switch is off.
CBaseSettings MakeBaseSettings(const CBasicSettingsInput& input);
CNetworkSettings MakeNetworkSettings(const CNetworkSettingsInput& input);

// "保存设置": stores the basic row, and only when that worked the network
// row. A record goes live (into the settings) only after its row was
// stored, so a failed save changes nothing. TRUE when both were stored.
BOOL SaveSettingsPages(CDataStore& store, CProgramSettings& settings,
                       const CBasicSettingsInput& basic, const CNetworkSettingsInput& network);

// Whether files in the folder (or, while it does not exist yet, in its
// nearest existing parent) can carry extended attributes, which the summary
// properties of downloaded media need: 1 yes, 0 no, -1 when it cannot be
// told (nothing can be written there).
int FolderTakesExtendedAttributes(const std::string& folder);

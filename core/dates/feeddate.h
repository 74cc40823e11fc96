// Reading the dates feeds and the account server write: RFC 822 dates with
// weekday and zone, ISO 8601 dates with "T", "Z", fractions and offsets,
// asctime dates (with a zone before the year, too), Chinese dates, and the
// program's own "YYYY-MM-DD HH:MM:SS".
//
// A text that cannot be read gives an invalid value, never a guess. A zone
// the reading does not know (a military letter other than Z, a name of
// its own) leaves the text unreadable.
#pragma once

#include <string>

#include "core/dates/datetime.h"

// The clock time as written: the zone is read and removed, never applied.
// The account server's dates go back to it as they came.
CDateTime ParseFeedDate(std::string text);

// The local time of the date: a numeric offset ("+0800", "-08:00", "Z") or
// an unambiguous zone name (GMT, UTC, CET, CEST, JST, EST, PDT, ...)
// converts it; a date without a zone, or with a name that several zones
// share (CST, IST, BST), keeps the time as written. Feed items and channels.
CDateTime ParseFeedDateToLocal(std::string text);

// Keeps only ASCII letters, digits, space and "+,-./:".
void KeepDateChars(std::string& text);

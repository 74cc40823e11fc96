// Reading the dates feeds and the account server write: RFC 822 dates with
// weekday and zone, ISO 8601 dates with "T", "Z", fractions and offsets,
// Chinese dates, and the program's own "YYYY-MM-DD HH:MM:SS".
//
// Zones are removed, never applied: the result is the clock time as written.
// A text that cannot be read gives an invalid value, never a guess.
#pragma once

#include <string>

#include "core/dates/datetime.h"

CDateTime ParseFeedDate(std::string text);
// Keeps only ASCII letters, digits, space and "+,-./:".
void KeepDateChars(std::string& text);

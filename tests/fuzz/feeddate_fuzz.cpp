// Fuzz target: the feed date reader must end on every text with a valid date
// or an invalid one, and a valid one must read back from its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/dates/feeddate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const CDateTime d = ParseFeedDate(text);
    if (d.IsValid()) {
        CDateTime back;
        if (!ParseSqlDate(FormatSqlDate(d), back) || back != d) std::abort();
    }
    KeepDateChars(text);
    ParseFeedDate(text);
    return 0;
}

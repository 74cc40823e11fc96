// Fuzz target: every rule book ends, with at most fifteen matches, each a
// rule number in order, whatever the server wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/asmrulebook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string book(reinterpret_cast<const char*>(data), size);
    for (int bandwidth : {0, 67959, 0x7FFFFFFF}) {
        CAsmMatch m = AsmRuleBookMatch(book, bandwidth);
        if (m.rules.size() > 15 || m.errors.size() > 100) std::abort();
        for (size_t i = 1; i < m.rules.size(); ++i)
            if (m.rules[i] <= m.rules[i - 1]) std::abort();
    }
    return 0;
}

// Fuzz target: whatever an ftp address holds, the parts the engine logs on
// and asks for with never hold a character that would end a command line
// and start another, and the port is one a socket can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/ftpdownloadengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string breaks("\r\n\0", 3);
    CFtpUrl url;
    for (const std::string& address : {text, "ftp://" + text}) {
        if (!ParseFtpUrl(address, url)) continue;
        for (const std::string* part : {&url.host, &url.user, &url.password, &url.path})
            if (part->find_first_of(breaks) != std::string::npos) std::abort();
        if (url.port <= 0 || url.port > 65535 || url.host.empty() || url.path.empty() ||
            url.path[0] != '/')
            std::abort();
    }
    return 0;
}

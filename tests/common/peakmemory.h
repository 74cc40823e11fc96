// How much more memory the process held at its peak while a piece of work
// ran: the kernel's high-water mark of resident memory (VmHWM), which
// writing 5 to /proc/self/clear_refs sets back to what is resident now.
#pragma once

#include <fstream>
#include <string>

namespace qvtest {

class CPeakMemory {
public:
    // Starts the measure (sets the high-water mark back).
    CPeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = Field("VmRSS:");
    }
    // Bytes above the resident memory at the start, at the peak since.
    long long Growth() const { return (Field("VmHWM:") - m_start) * 1024; }

private:
    static long long Field(const std::string& name) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size()));
        return 0;
    }
    long long m_start = 0;
};

}  // namespace qvtest

// Small file and environment helpers shared by the test programs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

namespace fs = std::filesystem;

// The folder of the test data (QV_TEST_DATA, else "tests").
inline fs::path TestData() {
    const char* tests = std::getenv("QV_TEST_DATA");
    return fs::path(tests ? tests : "tests");
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the bytes, making the parent folders first.
inline void WriteText(const fs::path& p, const std::string& s) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// A fresh folder (mode 0700) under base, removed with everything in it
// (read-only leftovers included) when the object goes.
class CTempDir {
public:
    explicit CTempDir(const std::string& prefix = "qv-test", const fs::path& base = "/tmp") {
        std::string tmpl = (base / (prefix + "-XXXXXX")).string();
        if (mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~CTempDir() {
        if (m_path.empty()) return;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::end(it);
             it.increment(ec))
            if (it->is_directory() && !it->is_symlink()) chmod(it->path().c_str(), 0700);
        fs::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const fs::path& Path() const { return m_path; }
    bool Ok() const { return !m_path.empty(); }

private:
    fs::path m_path;
};

// Sets an environment variable for one scope and puts the old value back.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~CScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

}  // namespace testfiles

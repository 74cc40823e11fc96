// Build step: makes the empty database the program ships with from the schema
// and the settings rows. Usage: qv_mkdb <database> <schema.sql> [rows.sql]
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/storage/database.h"

static bool ReadAll(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <database> <schema.sql> [rows.sql]\n", argv[0]);
        return 2;
    }
    std::string schema, rows;
    if (!ReadAll(argv[2], schema) || (argc > 3 && !ReadAll(argv[3], rows))) {
        std::fprintf(stderr, "%s: cannot read the SQL files\n", argv[0]);
        return 1;
    }
    if (!CreateDatabaseFile(argv[1], schema, rows)) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

// A user's database as years of use leave it, and the damage disks and
// crashes do to such a file (cut short, a page of every table overwritten,
// the header overwritten), for the tests of the start check and of the
// recovery; and the evidence of what can still be read of a damaged file:
// each row looked up by its id on its own.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/storage/database.h"

namespace qvtest {

inline const char* const kTables[] = {"tbl_Blog", "tbl_BlogItem", "tbl_User",   "tbl_Msg",
                                      "tbl_Fav",  "tbl_FavItem",  "tbl_Setting"};

inline sqlite3* OpenPlain(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    PrepareConnection(db);
    return db;
}

inline void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
}

// A user's database as years of use leave it: several pages of every table,
// settings of the user's own, one item long enough for pages of its own.
inline void FillDatabase(const std::string& path) {
    sqlite3* db = OpenPlain(path);
    Exec(db, "BEGIN");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
         "INSERT INTO tbl_Blog (title, path, xml_url, description) SELECT '博客'||i, "
         "'/'||i||'/', 'http://127.0.0.1/'||i||'.xml', printf('%.*c', 150, 'd') FROM n");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
         "INSERT INTO tbl_BlogItem (blog_id, title, link, description, [read]) SELECT "
         "1+i%300, '日记'||i, 'http://127.0.0.1/item/'||i, printf('正文%.*c', 200, 'x'), i%2 "
         "FROM n");
    Exec(db, "UPDATE tbl_BlogItem SET description=printf('%.*c', 20000, 'L') WHERE ID=1500");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60) "
         "INSERT INTO tbl_User (myuser, nickname, pic2) SELECT 'user'||i, '用户'||i, "
         "randomblob(600) FROM n");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<80) "
         "INSERT INTO tbl_Msg (msgtype, myuser, mynote, body) SELECT i%3, 'user'||i, "
         "printf('%.*c', 100, 'm'), randomblob(200) FROM n");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
         "INSERT INTO tbl_Fav (title, path) SELECT printf('收藏夹%d%.*c', i, 40, 'f'), "
         "'/'||i||'/' FROM n");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
         "INSERT INTO tbl_FavItem (fav_id, title, url) SELECT 1+i%200, '收藏'||i, "
         "'http://127.0.0.1/fav/'||i FROM n");
    Exec(db,
         "UPDATE tbl_Setting SET mysetting=replace(mysetting, '<BLOGTIME>30</BLOGTIME>', "
         "'<BLOGTIME>77</BLOGTIME>')");
    // Ids given out and deleted since: the new file must not give them again.
    Exec(db, "INSERT INTO tbl_BlogItem (ID, title) VALUES (9000, 'gone')");
    Exec(db, "DELETE FROM tbl_BlogItem WHERE ID=9000");
    Exec(db, "COMMIT");
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

// What names a row of a table: its id, or for the settings its kind (a
// recovery replaces the empty database's row of that kind, under an id of
// its own).
inline std::string KeyColumn(const std::string& table) {
    return table == "tbl_Setting" ? "mytype" : "rowid";
}

// Every column of a row as text, by its key; nothing when it cannot be read.
inline std::optional<std::string> RowText(sqlite3* db, const std::string& table,
                                          const std::string& key) {
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> text;
    if (sqlite3_prepare_v2(db,
                           ("SELECT * FROM " + table + " WHERE " + KeyColumn(table) + "=?").c_str(),
                           -1, &st, nullptr) == SQLITE_OK) {
        if (KeyColumn(table) == "rowid")
            sqlite3_bind_int64(st, 1, std::stoll(key));
        else
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string all;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const void* bytes = sqlite3_column_blob(st, i);
                all.append(bytes ? static_cast<const char*>(bytes) : "<null>",
                           bytes ? sqlite3_column_bytes(st, i) : 6);
                all += '\x1f';
            }
            text = all;
        }
    }
    sqlite3_finalize(st);
    return text;
}

// The keys of a table's rows, as far as a scan reads them.
inline std::vector<std::string> Keys(sqlite3* db, const std::string& table) {
    std::vector<std::string> keys;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, ("SELECT " + KeyColumn(table) + " FROM " + table + " ORDER BY rowid").c_str(), -1, &st,
        nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        keys.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return keys;
}

inline long long Scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// Writes bytes of noise over part of the file.
inline void Scribble(const std::string& path, long long offset, size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<char> noise(count);
    for (char& c : noise) c = static_cast<char>(random());
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    std::fwrite(noise.data(), 1, noise.size(), f);
    std::fclose(f);
}

// The pages to overwrite: a leaf in the middle of each table, and one page
// of the long item's own.
inline std::vector<long long> PagesToDamage(const std::string& path) {
    sqlite3* db = OpenPlain(path, SQLITE_OPEN_READONLY);
    std::vector<long long> pages;
    for (const char* table : kTables) {
        const std::string leaves =
            "FROM dbstat WHERE name='" + std::string(table) + "' AND pagetype='leaf'";
        const long long count = Scalar(db, "SELECT count(*) " + leaves);
        pages.push_back(Scalar(db, "SELECT pageno " + leaves + " ORDER BY pageno LIMIT 1 OFFSET " +
                                       std::to_string(count / 2)));
    }
    pages.push_back(Scalar(db,
                           "SELECT pageno FROM dbstat WHERE name='tbl_BlogItem' AND "
                           "pagetype='overflow' ORDER BY pageno LIMIT 1 OFFSET 2"));
    sqlite3_close(db);
    return pages;
}

enum class EDamage { Truncated, PageOfEachTable, Header };

// The damages the storage and the start are tried with, each with its name.
struct CDamageCase {
    const char* name;
    EDamage damage;
};
inline const CDamageCase kDamageCases[] = {{"Truncated", EDamage::Truncated},
                                           {"PageOfEachTable", EDamage::PageOfEachTable},
                                           {"Header", EDamage::Header}};
inline std::string DamageCaseName(const testing::TestParamInfo<CDamageCase>& info) {
    return info.param.name;
}

// Every row of every table, as RowText gives it, by table and key.
using CTableRows = std::map<std::string, std::map<std::string, std::string>>;

inline CTableRows AllRows(const std::string& path) {
    CTableRows rows;
    sqlite3* db = OpenPlain(path, SQLITE_OPEN_READONLY);
    for (const char* table : kTables)
        for (const std::string& key : Keys(db, table)) rows[table][key] = *RowText(db, table, key);
    sqlite3_close(db);
    return rows;
}

// Damages the file (pages of 4096 bytes, as the program makes them).
inline void Damage(const std::string& path, EDamage damage) {
    const long long size = static_cast<long long>(std::filesystem::file_size(path));
    const long long pageSize = 4096;
    switch (damage) {
        case EDamage::Truncated:
            ASSERT_EQ(truncate(path.c_str(), size * 6 / 10 / pageSize * pageSize + 1000), 0);
            break;
        case EDamage::PageOfEachTable: {
            unsigned seed = 1;
            for (long long page : PagesToDamage(path)) {
                ASSERT_GT(page, 1);
                Scribble(path, (page - 1) * pageSize, pageSize, seed++);
            }
            break;
        }
        case EDamage::Header:
            Scribble(path, 0, 100, 7);
            break;
    }
}

// The rows of `before` that the damaged file still gives, each looked up by
// its id, with the same values. A file without its header gives none that
// way, but all its pages are whole: then every row.
inline CTableRows ReadableRows(const std::string& path, const CTableRows& before, EDamage damage) {
    if (damage == EDamage::Header) return before;
    CTableRows readable;
    sqlite3* db = OpenPlain(path, SQLITE_OPEN_READONLY);
    // A file cut short is refused whole unless told to read what it can.
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    for (const auto& [table, rows] : before)
        for (const auto& [id, text] : rows)
            if (const auto now = RowText(db, table, id); now && *now == text)
                readable[table][id] = text;
    sqlite3_close(db);
    return readable;
}

// The rows of the recovered file that the damaged file does not give the
// same under their key (a recovery may keep a row whose damage left it
// readable but changed, never one it made up), per table ("table: n" and the
// first such key); the empty database's settings rows are left out.
inline std::vector<std::string> RowsNotFrom(const std::string& recovered,
                                            const std::string& damaged) {
    std::vector<std::string> made;
    sqlite3* from = OpenPlain(damaged, SQLITE_OPEN_READONLY);
    sqlite3_exec(from, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    sqlite3* db = OpenPlain(recovered, SQLITE_OPEN_READONLY);
    for (const char* table : kTables) {
        if (KeyColumn(table) != "rowid") continue;
        size_t n = 0;
        std::string first;
        for (const std::string& key : Keys(db, table))
            if (RowText(db, table, key) != RowText(from, table, key) && !n++) first = key;
        if (n) made.push_back(std::string(table) + ": " + std::to_string(n) + " (" + first + ")");
    }
    sqlite3_close(db);
    sqlite3_close(from);
    return made;
}

// The readable rows that the recovered file does not hold as they were,
// per table ("table: n"); empty when every one came over.
inline std::vector<std::string> MissingRows(const std::string& recovered,
                                            const CTableRows& readable) {
    std::vector<std::string> missing;
    sqlite3* db = OpenPlain(recovered, SQLITE_OPEN_READONLY);
    for (const auto& [table, rows] : readable) {
        size_t n = 0;
        for (const auto& [id, text] : rows)
            if (const auto now = RowText(db, table, id); !now || *now != text) ++n;
        if (n) missing.push_back(table + ": " + std::to_string(n));
    }
    sqlite3_close(db);
    return missing;
}

}  // namespace qvtest

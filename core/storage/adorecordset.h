// Reads the rows of one query on a connection (core/storage/database.h). A
// recordset lives on the stack of one operation: opened, read to its end or
// its first row, and closed by its destructor.
#pragma once

#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "core/storage/database.h"
#include "platform/wintypes.h"

class CAdoRecordset {
public:
    // A recordset of db, which must outlive it.
    explicit CAdoRecordset(CDatabase& db);
    virtual ~CAdoRecordset();
    CAdoRecordset(const CAdoRecordset&) = delete;
    CAdoRecordset& operator=(const CAdoRecordset&) = delete;

    // Prepares the statement, binds the values and moves to the first row.
    // FALSE for an empty text, without a connection, or when the statement
    // fails.
    BOOL Open(const std::string& sql, const CSqlParams& params = {});
    BOOL Open(const CSqlQuery& query) { return Open(query.sql, query.params); }
    void Close();
    BOOL IsOpen() const;
    // TRUE after the last row (or when nothing is open).
    BOOL IsEOF() const;
    // Moves to the next row. FALSE when reading failed: the recordset is then
    // at its end and HasError() tells it apart from a complete read.
    BOOL MoveNext();
    BOOL HasError() const { return m_error ? TRUE : FALSE; }

    // Field names are matched without regard to case, as the queries write
    // them ("ID", "id").
    BOOL FieldExists(const char* name) const;
    // Conversions by the stored value: NULL gives 0 / "" / the caller's date
    // unchanged, TRUE; integers the value / "%d"; reals truncated / FALSE for
    // text; texts 0, FALSE for GetInt and the text for GetString; a text in
    // the stored date form is a date for GetDate. An unknown field, a missing
    // row or a value of another kind gives FALSE.
    BOOL GetInt(const char* name, int* value) const;
    BOOL GetString(const char* name, std::string* value) const;
    BOOL GetDate(const char* name, CDateTime* value) const;
    // The same by the field's position, for loops over many rows that look
    // each name up once (FieldIndex: -1 for an unknown name).
    int FieldIndex(const char* name) const { return ColumnIndex(name); }
    BOOL GetIntAt(int col, int* value) const;
    BOOL GetStringAt(int col, std::string* value) const;
    BOOL GetDateAt(int col, CDateTime* value) const;
    // Binary fields: the size in bytes of the current row's value (0 for
    // null), and a copy of its first `size` bytes.
    BOOL GetFieldSize(const char* name, int* size) const;
    BOOL GetChunk(const char* name, BYTE* buffer, int size) const;
    BOOL GetBlob(const char* name, std::vector<BYTE>* value) const;
    // Writes the bytes into a binary field of the current row and closes the
    // recordset. The query must select the row's "ID" together with the field
    // (for example "select * from tbl_User where id=?"). FALSE for no bytes, no
    // row, or a failed write; the row is then unchanged.
    BOOL AppendChunk(const char* name, const BYTE* data, int size);

private:
    int ColumnIndex(const char* name) const;

    CDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    CStatementLease m_lease;
    bool m_eof = true;
    bool m_error = false;
    // SQLite's own column names: they stay valid while the statement runs
    // (no re-preparation after the first step).
    std::vector<const char*> m_names;
    mutable size_t m_lastField = 0;
};

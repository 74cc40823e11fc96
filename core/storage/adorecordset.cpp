/*
 * Runs one SQL statement leased from the database and hands out its rows one at a time, forward
 * only. Open binds the values and already takes the first step, so the getters can read the first
 * row at once; MoveNext steps on until IsEOF. The getters by name find their column through
 * ColumnIndex, and all of them read the statement's current row. Close, also run by the
 * destructor, gives the lease back. AppendChunk writes to the current row's record and ends the
 * recordset.
 */
#include "core/storage/adorecordset.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

CAdoRecordset::CAdoRecordset(CDatabase& db) : m_db(db) {}

CAdoRecordset::~CAdoRecordset() {
    Close();
}

BOOL CAdoRecordset::Open(const std::string& sql, const CSqlParams& params) {
    if (sql.empty()) return FALSE;
    // An empty text is refused before this, so it leaves an open recordset alone. Any later
    // failure leaves the recordset closed.
    Close();
    if (!m_db.IsOpen()) return FALSE;
    CStatementLease lease;
    if (!m_db.AcquireStatement(sql, lease)) return FALSE;
    sqlite3_stmt* stmt = lease.stmt;
    // The values are copied: the caller's may be gone before the next row.
    bool ok = static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) == params.size();
    // SQLite numbers parameters from 1. After a wrong count or a failed bind the statement is not
    // stepped at all, but given back as a failure.
    for (size_t i = 0; ok && i < params.size(); ++i)
        ok = params[i].Bind(stmt, static_cast<int>(i + 1)) == SQLITE_OK;
    const int rc = ok ? sqlite3_step(stmt) : SQLITE_ERROR;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        m_db.LogSqlFailure(sql);
        m_db.ReleaseStatement(lease);
        return FALSE;
    }
    m_stmt = stmt;
    m_lease = lease;
    // A statement without rows still opens: Open returns TRUE and IsEOF is TRUE from the start.
    m_eof = rc == SQLITE_DONE;
    m_error = false;
    m_lastField = 0;
    int n = sqlite3_column_count(stmt);
    m_names.resize(n);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        m_names[i] = name ? name : "";
    }
    return TRUE;
}

void CAdoRecordset::Close() {
    // A set m_stmt means the lease is held, so closing twice releases it once.
    if (m_stmt) m_db.ReleaseStatement(m_lease);
    m_stmt = nullptr;
    m_eof = true;
    m_names.clear();
}

BOOL CAdoRecordset::IsOpen() const {
    return m_stmt ? TRUE : FALSE;
}

BOOL CAdoRecordset::IsEOF() const {
    return m_stmt && !m_eof ? FALSE : TRUE;
}

// Stepping past the last row also returns TRUE, so a loop must end on IsEOF, not on this result.
// FALSE means closed, already at the end, or a failed step.
BOOL CAdoRecordset::MoveNext() {
    if (!m_stmt || m_eof) return FALSE;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return TRUE;
    // A failed step ends the rows too; m_error tells it from a normal end.
    m_eof = true;
    if (rc != SQLITE_DONE) {
        m_error = true;
        m_db.LogSqlFailure(sqlite3_sql(m_stmt));
        return FALSE;
    }
    return TRUE;
}

int CAdoRecordset::ColumnIndex(const char* name) const {
    if (!name) return -1;
    // Callers read the fields of each row in the same order, so the field
    // after the last one found is tried first.
    const size_t n = m_names.size();
    for (size_t k = 0; k < n; ++k) {
        // With 4 columns and column 1 found last, the order is 2, 3, 0, 1. Without columns the
        // loop does not run, so n is never a zero divisor.
        size_t i = (m_lastField + 1 + k) % n;
        if (sqlite3_stricmp(m_names[i], name) == 0) {
            m_lastField = i;
            return static_cast<int>(i);
        }
    }
    return -1;
}

BOOL CAdoRecordset::FieldExists(const char* name) const {
    return m_stmt && ColumnIndex(name) >= 0 ? TRUE : FALSE;
}

BOOL CAdoRecordset::GetInt(const char* name, int* value) const {
    return GetIntAt(ColumnIndex(name), value);
}

BOOL CAdoRecordset::GetIntAt(int col, int* value) const {
    // A name that was not found arrives as -1 and stops here with *value untouched. A closed
    // recordset has no names, so m_stmt is not used then.
    if (!value || col < 0 || col >= static_cast<int>(m_names.size()) || m_eof) return FALSE;
    switch (sqlite3_column_type(m_stmt, col)) {
        // NULL is a good read of 0, while text and blobs also give 0 but return FALSE.
        case SQLITE_NULL:
            *value = 0;
            return TRUE;
        case SQLITE_INTEGER:
            *value = static_cast<int>(sqlite3_column_int64(m_stmt, col));
            return TRUE;
        // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        case SQLITE_FLOAT:
            *value = static_cast<int>(std::trunc(sqlite3_column_double(m_stmt, col)));
            return TRUE;
        default:
            *value = 0;
            return FALSE;
    }
}

BOOL CAdoRecordset::GetString(const char* name, std::string* value) const {
    return GetStringAt(ColumnIndex(name), value);
}

BOOL CAdoRecordset::GetStringAt(int col, std::string* value) const {
    if (!value || col < 0 || col >= static_cast<int>(m_names.size()) || m_eof) return FALSE;
    switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_NULL:
            value->clear();
            return TRUE;
        case SQLITE_INTEGER:
            *value = std::to_string(sqlite3_column_int(m_stmt, col));
            return TRUE;
        case SQLITE_TEXT: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
            // The length is asked for after the text, so it counts the bytes of that UTF-8 form;
            // passing it keeps text with zero bytes inside whole.
            value->assign(text ? text : "", sqlite3_column_bytes(m_stmt, col));
            return TRUE;
        }
        default:
            value->clear();
            return FALSE;
    }
}

BOOL CAdoRecordset::GetDate(const char* name, CDateTime* value) const {
    return GetDateAt(ColumnIndex(name), value);
}

BOOL CAdoRecordset::GetDateAt(int col, CDateTime* value) const {
    if (!value || col < 0 || col >= static_cast<int>(m_names.size()) || m_eof) return FALSE;
    int type = sqlite3_column_type(m_stmt, col);
    // Unlike the number and text getters, a NULL leaves *value as the caller set it, so a default
    // put there beforehand stands.
    if (type == SQLITE_NULL) return TRUE;
    if (type != SQLITE_TEXT) return FALSE;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    // Parsed into a local, so text that is no date does not disturb the caller's value.
    CDateTime date;
    if (!text || !ParseSqlDate(std::string_view(text, sqlite3_column_bytes(m_stmt, col)), date))
        return FALSE;
    *value = date;
    return TRUE;
}

BOOL CAdoRecordset::GetFieldSize(const char* name, int* size) const {
    int col = ColumnIndex(name);
    // For a number the size is the length of its text form: 1234 gives 4.
    if (!size || col < 0 || m_eof) return FALSE;
    *size = sqlite3_column_type(m_stmt, col) == SQLITE_NULL ? 0 : sqlite3_column_bytes(m_stmt, col);
    return TRUE;
}

BOOL CAdoRecordset::GetChunk(const char* name, BYTE* buffer, int size) const {
    int col = ColumnIndex(name);
    if (col < 0 || m_eof || size < 0 || (size > 0 && !buffer)) return FALSE;
    const void* data = sqlite3_column_blob(m_stmt, col);
    int have = sqlite3_column_bytes(m_stmt, col);
    // Asking for more than the field holds is refused, not cut short; asking for less copies the
    // first bytes.
    if (size > have) return FALSE;
    // SQLite gives a null pointer for an empty blob, so nothing is copied for size 0.
    if (size > 0) std::memcpy(buffer, data, static_cast<size_t>(size));
    return TRUE;
}

BOOL CAdoRecordset::GetBlob(const char* name, std::vector<BYTE>* value) const {
    int size = 0;
    // A NULL field has size 0 and ends as an empty vector with TRUE.
    if (!value || !GetFieldSize(name, &size)) return FALSE;
    value->resize(static_cast<size_t>(size));
    return GetChunk(name, value->data(), size);
}

// Replaces the column's whole value with data. The recordset is closed on every way out, so each
// write needs a new Open.
BOOL CAdoRecordset::AppendChunk(const char* name, const BYTE* data, int size) {
    if (!data || size <= 0 || !m_stmt || m_eof) {
        Close();
        return FALSE;
    }
    int col = ColumnIndex(name);
    int idCol = ColumnIndex("ID");
    // A computed column has no table or origin name and is refused. The query must also select an
    // integer ID, which picks the row to update.
    const char* table = col >= 0 ? sqlite3_column_table_name(m_stmt, col) : nullptr;
    const char* column = col >= 0 ? sqlite3_column_origin_name(m_stmt, col) : nullptr;
    if (!table || !column || idCol < 0 || sqlite3_column_type(m_stmt, idCol) != SQLITE_INTEGER) {
        Close();
        return FALSE;
    }
    // The names come from the schema (the statement's own metadata), the
    // values are bound.
    std::string sql = std::string("update \"") + table + "\" set \"" + column + "\"=? where ID=?";
    CSqlParams params{CSqlParam::Blob(std::span<const BYTE>(data, static_cast<size_t>(size))),
                      static_cast<long long>(sqlite3_column_int64(m_stmt, idCol))};
    // Closed only now: the names and the ID above are read from the statement and must be taken
    // before it is given back.
    Close();
    if (!m_db.Execute(sql, params)) return FALSE;
    // If no row has that ID any more, the update runs but changes 0 rows, which counts as a
    // failure.
    return sqlite3_changes(m_db.Handle()) == 1 ? TRUE : FALSE;
}

#pragma once

// One Jet table read with libmdb, row by row: its columns as Jet declares
// them and each row's values in the form the SQLite archive stores them.
// Only the current row is held, so memory stays bounded by one row (plus
// libmdb's page buffers) whatever the file's size.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

struct S_MdbTableDef;

namespace varek::import {

// A value as the archive stores it.
struct JetValue {
    enum class Kind { Null, Integer, Real, Text, Bytes };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    QString text;
    QByteArray bytes;
};

struct JetColumn {
    QString name;
    int type = 0;  // libmdb's MDB_* type
    int size = 0;  // characters of a Text, bytes of a Binary
    bool autoNumber = false;
    QString declared;  // the archive's declared type
};

struct JetIndex {
    QString name;
    std::vector<int> columns;  // positions in the table's columns
    std::vector<bool> descending;
    bool primaryKey = false;
    bool unique = false;
};

class JetTable {
public:
    // table is libmdb's, read with its columns and indexes; owned from here on.
    JetTable(S_MdbTableDef* table, bool jet3);
    ~JetTable();
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;

    QString Name() const;
    const std::vector<JetColumn>& Columns() const { return m_Columns; }
    // The indexes that stand for the table's keys and lookups; the hidden
    // indexes of relationships stay behind.
    std::vector<JetIndex> Indexes() const;
    // The row count Jet keeps in the table's definition.
    int64_t StoredRowCount() const;
    // The next row's values, in column order; false at the end.
    bool Next(std::vector<JetValue>& row);

private:
    JetValue ValueOf(size_t column, bool isNull, int start, int size);

    S_MdbTableDef* m_pTable;
    std::vector<JetColumn> m_Columns;
    std::vector<std::unique_ptr<char[]>> m_OleBuffers;  // per column, libmdb's OLE header buffer
};

}  // namespace varek::import

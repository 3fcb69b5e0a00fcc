#include "JetTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <mdbtools.h>

namespace varek::import {

namespace {

// libmdb's own size of a converted text, restored after each long memo so
// that short texts are not converted into huge buffers.
constexpr size_t kBindSize = MDB_BIND_SIZE;
// The OLE reader copies one inline value or one LVAL page at a time into
// the column's bound buffer.
constexpr size_t kOleBufferSize = 4 * MDB_PGSIZE;
constexpr int kOffsetMask = 0x1fff;

QString Declared(const JetColumn& c) {
    switch (c.type) {
    case MDB_BOOL: return QStringLiteral("YESNO");
    case MDB_BYTE: return QStringLiteral("BYTE");
    case MDB_INT: return QStringLiteral("SHORT");
    case MDB_LONGINT: return c.autoNumber ? QStringLiteral("COUNTER") : QStringLiteral("LONG");
    case MDB_MONEY: return QStringLiteral("CURRENCY REAL");
    case MDB_FLOAT: return QStringLiteral("SINGLE REAL");
    case MDB_DOUBLE: return QStringLiteral("DOUBLE");
    case MDB_DATETIME: return QStringLiteral("DATETIME REAL");
    case MDB_BINARY: return QStringLiteral("BINARY(%1)").arg(c.size);
    case MDB_TEXT: return QStringLiteral("TEXT(%1)").arg(c.size);
    case MDB_OLE: return QStringLiteral("LONGBINARY");
    case MDB_MEMO: return QStringLiteral("MEMO TEXT");
    case MDB_REPID: return QStringLiteral("GUID");
    case MDB_NUMERIC: return QStringLiteral("DECIMAL REAL");
    default: return QStringLiteral("LONG");  // MDB_COMPLEX: the key of the value's hidden rows
    }
}

JetValue Integer(int64_t v) {
    JetValue value;
    value.kind = JetValue::Kind::Integer;
    value.integer = v;
    return value;
}

JetValue Real(double v) {
    JetValue value;
    value.kind = JetValue::Kind::Real;
    value.real = v;
    return value;
}

JetValue Bytes(QByteArray b) {
    JetValue value;
    value.kind = JetValue::Kind::Bytes;
    value.bytes = std::move(b);
    return value;
}

// A text libmdb converted (g_malloc'd, UTF-8).
JetValue TakeText(char* converted) {
    JetValue value;
    value.kind = JetValue::Kind::Text;
    value.text = QString::fromUtf8(converted);
    g_free(converted);
    return value;
}

}  // namespace

JetTable::JetTable(MdbTableDef* table, bool jet3) : m_pTable(table) {
    m_OleBuffers.resize(table->num_cols);
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        JetColumn c;
        c.name = QString::fromUtf8(col->name);
        c.type = col->col_type;
        // Jet 4 and ACE keep a text's size in bytes of UCS-2.
        c.size = col->col_type == MDB_TEXT && !jet3 ? col->col_size / 2 : col->col_size;
        c.autoNumber = col->col_type == MDB_LONGINT && col->is_long_auto;
        c.declared = Declared(c);
        m_Columns.push_back(c);
        if (col->col_type == MDB_OLE) {
            m_OleBuffers[i] = std::make_unique<char[]>(kOleBufferSize);
            mdb_bind_column(table, static_cast<int>(i + 1), m_OleBuffers[i].get(), nullptr);
        }
    }
    mdb_rewind_table(table);
}

JetTable::~JetTable() { mdb_free_tabledef(m_pTable); }

QString JetTable::Name() const { return QString::fromUtf8(m_pTable->name); }

int64_t JetTable::StoredRowCount() const { return m_pTable->num_rows; }

std::vector<JetIndex> JetTable::Indexes() const {
    std::vector<JetIndex> indexes;
    if (!m_pTable->indices)
        return indexes;
    for (unsigned int i = 0; i < m_pTable->num_idxs; ++i) {
        const auto* idx = static_cast<const MdbIndex*>(g_ptr_array_index(m_pTable->indices, i));
        // Type 2 is the hidden index of a relationship's foreign side.
        if (idx->index_type == 2 || idx->num_keys == 0)
            continue;
        JetIndex index;
        index.name = QString::fromUtf8(idx->name);
        index.primaryKey = idx->index_type == 1;
        index.unique = index.primaryKey || (idx->flags & MDB_IDX_UNIQUE);
        bool valid = true;
        for (unsigned int k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
            const int column = idx->key_col_num[k] - 1;
            if (column < 0 || column >= static_cast<int>(m_Columns.size())) {
                valid = false;
                break;
            }
            index.columns.push_back(column);
            index.descending.push_back(!index.primaryKey && idx->key_col_order[k] != 0);
        }
        if (valid)
            indexes.push_back(index);
    }
    return indexes;
}

bool JetTable::Next(std::vector<JetValue>& row) {
    if (!mdb_fetch_row(m_pTable))
        return false;
    // mdb_fetch_row tells no NULL from an empty text; cracking the row it
    // just read again gives each field's NULL bit.
    MdbHandle* mdb = m_pTable->entry->mdb;
    int start = 0;
    size_t size = 0;
    const unsigned int count = m_pTable->num_cols;
    std::vector<MdbField> fields(count);
    row.assign(count, JetValue());
    if (mdb_find_row(mdb, static_cast<int>(m_pTable->cur_row) - 1, &start, &size) != 0)
        return true;
    if (mdb_crack_row(m_pTable, start & kOffsetMask, size, fields.data()) < 0)
        return true;
    for (unsigned int i = 0; i < count; ++i) {
        const MdbField& f = fields[i];
        if (f.colnum < 0 || f.colnum >= static_cast<int>(count))
            continue;
        const auto column = static_cast<size_t>(f.colnum);
        row[column] = ValueOf(column, f.is_null, f.start, f.siz);
    }
    return true;
}

JetValue JetTable::ValueOf(size_t column, bool isNull, int start, int size) {
    MdbHandle* mdb = m_pTable->entry->mdb;
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_pTable->columns, column));
    // A Yes/No column keeps its value in the NULL bit: set is false.
    if (col->col_type == MDB_BOOL)
        return Integer(isNull ? 0 : -1);
    if (isNull)
        return {};
    const unsigned char* buf = mdb->pg_buf;
    const bool fits = start >= 0 && size >= 0 && start + size <= static_cast<int>(mdb->fmt->pg_size);
    if (!fits)
        return {};
    switch (col->col_type) {
    case MDB_BYTE: return Integer(mdb_get_byte(mdb->pg_buf, start));
    case MDB_INT: return Integer(static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, start)));
    case MDB_LONGINT:
    case MDB_COMPLEX: return Integer(static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, start)));
    case MDB_MONEY: {
        int64_t units = 0;
        if (size >= 8) {
            for (int b = 7; b >= 0; --b)
                units = static_cast<int64_t>((static_cast<uint64_t>(units) << 8) | buf[start + b]);
        }
        return Real(static_cast<double>(units) / 10000.0);
    }
    case MDB_FLOAT: return Real(mdb_get_single(mdb->pg_buf, start));
    case MDB_DOUBLE:
    case MDB_DATETIME: return Real(mdb_get_double(mdb->pg_buf, start));
    case MDB_NUMERIC: {
        char* text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
        const double v = std::strtod(text, nullptr);
        g_free(text);
        return Real(v);
    }
    case MDB_TEXT: return TakeText(mdb_col_to_string(mdb, mdb->pg_buf, start, MDB_TEXT, size));
    case MDB_MEMO: {
        // The converted text may take three bytes of UTF-8 for each stored byte.
        const size_t stored = size >= 4 ? (static_cast<uint32_t>(mdb_get_int32(mdb->pg_buf, start)) & 0x3fffffff) : 0;
        mdb_set_bind_size(mdb, std::max(kBindSize, stored * 3 + 16));
        JetValue v = TakeText(mdb_col_to_string(mdb, mdb->pg_buf, start, MDB_MEMO, size));
        mdb_set_bind_size(mdb, kBindSize);
        return v;
    }
    case MDB_BINARY:
    case MDB_REPID: return Bytes(QByteArray(reinterpret_cast<const char*>(buf + start), size));
    case MDB_OLE: {
        if (size < MDB_MEMO_OVERHEAD)
            return Bytes({});
        size_t length = 0;
        void* data = mdb_ole_read_full(mdb, col, &length);
        QByteArray bytes(static_cast<const char*>(data), data ? static_cast<qsizetype>(length) : 0);
        std::free(data);
        return Bytes(bytes);
    }
    default: return {};
    }
}

}  // namespace varek::import

#include <gtest/gtest.h>

#include <vector>

#include <sqlite3.h>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

using varek::data::GetErrorInfo;

namespace {

class RecordSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = NewArchive(m_Dir, QString::fromUtf8(kThreeDrawings) + QStringLiteral(R"sql(
            INSERT INTO STORED_QUERIES VALUES
                ('DISEGNI DA ORDINE', 'SELECT IDIMG FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = ?1 AND [ORDER] >= ?2 ORDER BY IDIMG'),
                ('TUTTE LE CATEGORIE', 'SELECT IDCATEGORIA FROM CATEGORIA ORDER BY IDCATEGORIA');
            INSERT INTO LINGUE VALUES ('EN', 43070, 'Drawing'), ('EN', 43080, NULL), ('EN', 43090, 'A long text!');
        )sql"));
        ASSERT_EQ(m_Conn.Open(path).message, QString());
    }

    bool OpenArchive(ADORecSet& rs) {
        return rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = 1"),
                       adLockReadOnly, adCmdText);
    }

    TempDir m_Dir;
    ADOConn m_Conn;
};

const QString kNotFoundIndex = QStringLiteral("Field %1 not found, incorrect database version.\n\n");

}  // namespace

TEST_F(RecordSetTest, ValuesTakeTheVariantOfTheirDeclaredType) {
    struct TypeCase {
        const char* name;
        const char* declared;
        const char* stored;
        const char* read;
    };
    const TypeCase kTypes[] = {
        {"SHORT is 16-bit", "SHORT", "-3", "VT_I2 -3"},
        {"SMALLINT is 16-bit", "SMALLINT", "4", "VT_I2 4"},
        {"INTEGER2 is 16-bit, not INTEGER", "INTEGER2", "5", "VT_I2 5"},
        {"LONG is 32-bit", "LONG", "70000", "VT_I4 70000"},
        {"INT is 32-bit", "INT", "6", "VT_I4 6"},
        {"INTEGER is 32-bit", "INTEGER", "7", "VT_I4 7"},
        {"COUNTER is 32-bit", "COUNTER", "8", "VT_I4 8"},
        {"AUTOINCREMENT, in brackets as SQLite wants a keyword", "[AUTOINCREMENT]", "9", "VT_I4 9"},
        {"declared types match in any case", "long", "10", "VT_I4 10"},
        {"DOUBLE", "DOUBLE", "2.5", "VT_R8 2.5"},
        {"REAL", "REAL", "1", "VT_R8 1"},
        {"FLOAT", "FLOAT", "0.125", "VT_R8 0.125"},
        {"NUMERIC is double even for a whole number", "NUMERIC", "3", "VT_R8 3"},
        {"CURRENCY in ten-thousandths", "CURRENCY", "12.75", "VT_CY 127500"},
        {"CURRENCY of a whole amount stored as a real", "CURRENCY REAL", "14.0", "VT_CY 140000"},
        {"CURRENCY exact to four decimals", "CURRENCY REAL", "1234567.0001", "VT_CY 12345670001"},
        {"BYTE", "BYTE", "200", "VT_UI1 200"},
        {"SINGLE", "SINGLE REAL", "0.1", "VT_R4 0.100000001"},
        {"DATETIME: the day number", "DATETIME REAL", "45000.5", "VT_DATE 45000.5"},
        {"GUID as its bytes", "GUID", "x'0a0b'", "VT_UI1_ARRAY 0a0b"},
        {"LONGBINARY as its bytes", "LONGBINARY", "x'ff'", "VT_UI1_ARRAY ff"},
        {"a blob of no declared type as its bytes", "", "x'01'", "VT_UI1_ARRAY 01"},
        {"TEXT", "TEXT", "'Coil'", "VT_BSTR 'Coil'"},
        {"MEMO", "MEMO", "'a formula'", "VT_BSTR 'a formula'"},
        {"MEMO with the word for text affinity keeps a number-like text", "MEMO TEXT", "'007'", "VT_BSTR '007'"},
        {"the first word decides the variant", "SHORT INTEGER", "7", "VT_I2 7"},
        {"CHAR(n)", "CHAR(10)", "'abc'", "VT_BSTR 'abc'"},
        {"VARCHAR(n) with a blank", "VARCHAR (255)", "'x'", "VT_BSTR 'x'"},
        {"a number in a text column reads as text", "TEXT", "42", "VT_BSTR '42'"},
        {"YESNO true is -1", "YESNO", "-1", "VT_BOOL -1"},
        {"BOOLEAN: any nonzero is true", "BOOLEAN", "1", "VT_BOOL -1"},
        {"BIT false", "BIT", "0", "VT_BOOL 0"},
        {"NULL in a number column, value bytes zero", "LONG", "NULL", "VT_NULL"},
        {"NULL in a text column", "TEXT", "NULL", "VT_NULL"},
        {"an undeclared type goes by storage class", "TIMESTAMP", "'2024-01-01'", "VT_BSTR '2024-01-01'"},
    };
    QString columns;
    QString values;
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        columns += QStringLiteral("%1C%2 %3").arg(i ? QStringLiteral(", ") : QString()).arg(i).arg(kTypes[i].declared);
        values += QStringLiteral("%1%2").arg(i ? QStringLiteral(", ") : QString(), kTypes[i].stored);
    }
    MessageCapture cap;
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewDatabase(dir, QStringLiteral("CREATE TABLE T (%1); INSERT INTO T VALUES (%2);").arg(columns, values)))
                  .message,
              QString());
    // Through a subquery the declared type still reaches the value.
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM (SELECT * FROM T) AS S"), adLockReadOnly, adCmdText);
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        SCOPED_TRACE(kTypes[i].name);
        EXPECT_EQ(Describe(rs.GetFieldValue(static_cast<int32_t>(i))), QString::fromUtf8(kTypes[i].read));
    }
    EXPECT_EQ(cap.Texts(), QStringList());
}

TEST_F(RecordSetTest, ExpressionsTakeTheirStorageClass) {
    ADORecSet rs(&m_Conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT 1 + 1, 2.5, 'x' || 'y', NULL, COUNT(*) FROM CATEGORIA"),
            adLockReadOnly, adCmdText);
    std::vector<QString> read;
    for (int32_t i = 0; i < 5; ++i)
        read.push_back(Describe(rs.GetFieldValue(i)));
    EXPECT_EQ(read, (std::vector<QString>{QStringLiteral("VT_I4 2"), QStringLiteral("VT_R8 2.5"),
                                          QStringLiteral("VT_BSTR 'xy'"), QStringLiteral("VT_NULL"),
                                          QStringLiteral("VT_I4 2")}));
}

TEST_F(RecordSetTest, RowsAreWalkedForwardAndFromTheFirstAgain) {
    MessageCapture cap;
    ADORecSet rs(&m_Conn);
    EXPECT_TRUE(rs.Open(adOpenForwardOnly,
                        QStringLiteral("SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] ORDER BY IDIMG"), adLockReadOnly,
                        adCmdText));
    EXPECT_EQ(Describe(rs.GetFieldValue(QStringLiteral("descr"))), QStringLiteral("VT_BSTR 'Coil A'"));
    EXPECT_EQ(Walk(rs), (QStringList{QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9"),
                                     QStringLiteral("VT_I4 20")}));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_EMPTY"));
    rs.MoveFirst();
    EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_I4 7"));
    EXPECT_EQ(cap.Texts(), QStringList());
}

TEST_F(RecordSetTest, AnEmptyResultStillHasItsColumns) {
    MessageCapture cap;
    ADORecSet rs(&m_Conn);
    EXPECT_TRUE(rs.Open(adOpenKeyset, QStringLiteral("SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 99"),
                        adLockReadOnly, adCmdText));
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(Describe(rs.GetFieldValue(1)), QStringLiteral("VT_EMPTY"));
    EXPECT_EQ(Describe(rs.GetFieldValue(QStringLiteral("DESCR"))), QStringLiteral("VT_EMPTY"));
    EXPECT_EQ(cap.Texts(), QStringList());
}

TEST_F(RecordSetTest, ARefusedStatementReadsAsAClosedEmptyResult) {
    MessageCapture cap;
    ADORecSet rs(&m_Conn);
    EXPECT_TRUE(rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM NESSUNA"), adLockReadOnly, adCmdText));
    EXPECT_EQ(cap.Texts(), QStringList());
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
    std::optional<varek::data::ErrorInfo> info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->description, QStringLiteral("no such table: NESSUNA"));
    EXPECT_EQ(info->records.at(0).sqlState, QStringLiteral("42S02"));

    EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_I4 0"));
    EXPECT_EQ(Describe(rs.GetFieldValue(QStringLiteral("IDIMG"))), QStringLiteral("VT_I4 0"));
    EXPECT_EQ(cap.Texts(), (QStringList{kNotFoundIndex.arg(0),
                                        QStringLiteral("Field IDIMG not found, incorrect database version.\n\n")}));
}

TEST_F(RecordSetTest, ColumnsOutsideTheResultShowTheirMessageAndReadZero) {
    struct MissingCase {
        const char* name;
        int32_t index;
        const char* column;  // by name when not null
        QString message;
    };
    const MissingCase kMissing[] = {
        {"index -1", -1, nullptr, kNotFoundIndex.arg(-1)},
        {"index equal to the field count", 2, nullptr, kNotFoundIndex.arg(2)},
        {"a name the result lacks", 0, "PATH", QStringLiteral("Field PATH not found, incorrect database version.\n\n")},
    };
    ADORecSet rs(&m_Conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] ORDER BY IDIMG"),
            adLockReadOnly, adCmdText);
    for (const MissingCase& c : kMissing) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        const CVariant v = c.column ? rs.GetFieldValue(QString::fromUtf8(c.column)) : rs.GetFieldValue(c.index);
        EXPECT_EQ(Describe(v), QStringLiteral("VT_I4 0"));
        EXPECT_EQ(cap.Texts(), QStringList{c.message});
        EXPECT_EQ(cap.Boxes().at(0).kind, MessageBoxRequest::Kind::Application);
        EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_I4 7"));
    }
}

TEST_F(RecordSetTest, CloseIsHarmlessTwiceAndBeforeAnyOpen) {
    MessageCapture cap;
    ADORecSet never(&m_Conn);
    never.Close();
    EXPECT_TRUE(never.IsEOF());
    ADORecSet rs(&m_Conn);
    OpenArchive(rs);
    rs.Close();
    rs.Close();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(cap.Texts(), QStringList());
}

TEST_F(RecordSetTest, ATableOpensByName) {
    ADORecSet rs(&m_Conn);
    rs.Open(adOpenKeyset, QStringLiteral("ARCHIVIO DISEGNI"), adLockReadOnly, adCmdTable);
    EXPECT_EQ(Walk(rs).size(), 4);
}

TEST_F(RecordSetTest, FindStandsOnTheFirstMatchOrFiltersACompoundCriterion) {
    struct FindCase {
        const char* name;
        const char* criterion;
        bool found;
        QStringList rows;  // IDIMG from the row found to the end
        QStringList messages;
    };
    const QString record = QStringLiteral(
        "\nErrorRecord:  HResult: 0x80040e14\nDescription: Criterion \"IDIMG = 7 AND\": a column name is expected "
        "at position 14\nSQLErrorInfo: 42000\nSource: Varek recordset\nFile: RecordSet.cpp, Line: 243\n");
    const QStringList all = {QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")};
    const FindCase kFinds[] = {
        {"a simple criterion keeps every row", "IDIMG=8", true, {all[1], all[2]}, {}},
        {"no row meets it", "IDIMG=99", false, {}, {}},
        {"STANDARD contains AND, so it filters", "STANDARD = true", true, {all[1]}, {}},
        {"TRUE in capitals", "STANDARD = TRUE", true, {all[1]}, {}},
        {"a Yes/No column against -1", "STANDARD = -1", true, {all[1]}, {}},
        {"AND filters", "IDIMG >= 8 AND STANDARD = FALSE", true, {all[2]}, {}},
        {"OR and parentheses", "(IDIMG = 7 OR IDIMG = 9) AND [ORDER] > 1", true, {all[0], all[2]}, {}},
        {"text in any case", "DESCR = 'COIL B'", true, {all[1], all[2]}, {}},
        {"LIKE with a star", "DESCR LIKE 'coil*'", true, all, {}},
        {"LIKE with a percent sign", "NOMEFILE LIKE '%-C.bmp'", true, {all[2]}, {}},
        {"a quote inside a text", "DESCR = 'it''s'", false, {}, {}},
        {"NULL meets nothing, 0 does", "IDCLIENTE = 0", true, {all[2]}, {}},
        {"<> and bracketed names", "[IDIMG] <> 7", true, {all[1], all[2]}, {}},
        {"a text against a number never matches", "DESCR = 7", false, {}, {}},
        {"an unknown column finds nothing, silently", "NESSUNA = 1", false, {}, {}},
        {"a lower-case and is one comparison too many for Find", "IDIMG = 7 and IDIMG = 8", false, {}, {}},
        {"a refused compound criterion shows its record, stays unfiltered", "IDIMG = 7 AND", true, all, {record}},
    };
    ADORecSet rs(&m_Conn);
    OpenArchive(rs);
    for (const FindCase& c : kFinds) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        EXPECT_EQ(rs.Find(QString::fromUtf8(c.criterion)), c.found);
        EXPECT_EQ(Walk(rs), c.rows);
        EXPECT_EQ(cap.Texts(), c.messages);
    }
}

TEST_F(RecordSetTest, ASimpleFindAfterAFilterSearchesTheWholeResult) {
    ADORecSet rs(&m_Conn);
    OpenArchive(rs);
    ASSERT_TRUE(rs.Find(QStringLiteral("STANDARD = TRUE")));
    EXPECT_TRUE(rs.Find(QStringLiteral("IDIMG=7")));
    EXPECT_EQ(Walk(rs), (QStringList{QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")}));
}

TEST_F(RecordSetTest, ACompoundFindOnAClosedResultIsReported) {
    MessageCapture cap;
    ADORecSet rs(&m_Conn);
    EXPECT_FALSE(rs.Find(QStringLiteral("STANDARD = TRUE")));
    EXPECT_EQ(cap.Texts(), QStringList{QStringLiteral(
                               "\nErrorInfo:  HResult: 0x800a0e78, Description: Operation is not allowed when the "
                               "object is closed.\nSource:Varek recordset\n File: RecordSet.cpp, Line: 243\n")});
    EXPECT_EQ(cap.Boxes().at(0).kind, MessageBoxRequest::Kind::Application);
}

TEST_F(RecordSetTest, StoredQueriesBindTheirValuesInOrder) {
    struct QueryCase {
        const char* name;
        std::vector<CVariant> params;
        QStringList rows;
        QStringList messages;
    };
    const QString unbindable = QStringLiteral(
        "\nErrorRecord:  HResult: 0x80020005\nDescription: an error value cannot be bound to parameter ?2\n"
        "SQLErrorInfo: 22018\nSource: Varek SQLite\nFile: RecordSet.cpp, Line: 243\n");
    CVariant error;
    error.vt = VT_ERROR;
    error.scode = DISP_E_PARAMNOTFOUND;
    const QueryCase kQueries[] = {
        {"one value per parameter", {CVariant::I4(1), CVariant::I4(2)}, {"VT_I4 7", "VT_I4 9"}, {}},
        {"a text value compares as the number it writes",
         {CVariant::Bstr(QStringLiteral("1")), CVariant::I2(2)},
         {"VT_I4 7", "VT_I4 9"},
         {}},
        {"bytes and singles bind as their numbers", {CVariant::UI1(1), CVariant::R4(2)}, {"VT_I4 7", "VT_I4 9"}, {}},
        {"an amount binds as its value, a date as its day number",
         {CVariant::Cy(10000), CVariant::Date(2)},
         {"VT_I4 7", "VT_I4 9"},
         {}},
        {"extra values are ignored", {CVariant::I4(1), CVariant::I4(3), CVariant::I4(99)}, {"VT_I4 9"}, {}},
        {"too few values read as an empty result, silently", {CVariant::I4(1)}, {}, {}},
        {"a value that cannot be bound is reported", {CVariant::I4(1), error}, {}, {unbindable}},
    };
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        ADORecSet rs(&m_Conn);
        EXPECT_TRUE(rs.OpenQuery(adOpenKeyset, QStringLiteral("DISEGNI DA ORDINE"), &c.params, adLockReadOnly));
        EXPECT_EQ(Walk(rs), c.rows);
        EXPECT_EQ(cap.Texts(), c.messages);
    }
}

TEST_F(RecordSetTest, StoredQueriesWithoutValuesOpenByName) {
    ADORecSet rs(&m_Conn);
    rs.OpenQuery(adOpenKeyset, QStringLiteral("TUTTE LE CATEGORIE"), nullptr, adLockReadOnly);
    EXPECT_EQ(Walk(rs), (QStringList{QStringLiteral("VT_I4 1"), QStringLiteral("VT_I4 2")}));
    // One that takes parameters is refused without them; so is a missing one.
    rs.OpenQuery(adOpenKeyset, QStringLiteral("DISEGNI DA ORDINE"), nullptr, adLockReadOnly);
    EXPECT_FALSE(rs.IsOpen());
    rs.OpenQuery(adOpenKeyset, QStringLiteral("NESSUNA"), nullptr, adLockReadOnly);
    EXPECT_FALSE(rs.IsOpen());
}

TEST_F(RecordSetTest, AMissingStoredQueryIsRaisedWithItsCode) {
    MessageCapture cap;
    ADORecSet rs(&m_Conn);
    const std::vector<CVariant> params = {CVariant::I4(12)};
    try {
        rs.OpenQuery(adOpenKeyset, QStringLiteral("QUOTE PER DISEGNO X"), &params, adLockOptimistic);
        ADD_FAILURE() << "no CComError";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), DB_E_NOTABLE);
        ShowDatabaseError(e);
    }
    EXPECT_EQ(cap.Texts(),
              QStringList{QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: "
                                         "The archive has no stored query named \"QUOTE PER DISEGNO X\".")});
    EXPECT_EQ(cap.Boxes().at(0).caption, QStringLiteral("Varek SQLite"));
}

TEST_F(RecordSetTest, SeekStandsOnTheKeyOrAtTheEnd) {
    ADORecSet rs(&m_Conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDDESCR, DESCRIZIONE FROM LINGUE ORDER BY IDDESCR"), adLockReadOnly,
            adCmdText);
    EXPECT_EQ(rs.Seek(CVariant::I4(43080), adSeekFirstEQ), DB_E_NOINDEX);
    EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_I4 43070"));

    rs.SetIndex(QStringLiteral("LINGUE_IDDESCR"));
    EXPECT_EQ(rs.Seek(CVariant::I4(43080), adSeekFirstEQ), S_OK);
    EXPECT_EQ(Describe(rs.GetFieldValue(0)), QStringLiteral("VT_I4 43080"));
    EXPECT_EQ(rs.Seek(CVariant::I4(1), adSeekFirstEQ), S_OK);
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RecordSetTest, StatementsRunAgainHoldNoLockAndReadWhatAWriterChanged) {
    // The lookups and queries run again and again on the same texts; what
    // they read stays the archive's as it is at each call.
    const std::vector<CVariant> params = {CVariant::I4(1), CVariant::I4(2)};
    ADORecSet query(&m_Conn);
    ADORecSet texts(&m_Conn);
    texts.SetIndex(QStringLiteral("LINGUE_IDDESCR"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(query.OpenQuery(adOpenKeyset, QStringLiteral("DISEGNI DA ORDINE"), &params, adLockReadOnly));
        EXPECT_EQ(Walk(query), (QStringList{QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 9")}));
        texts.Open(adOpenKeyset, QStringLiteral("SELECT IDDESCR FROM LINGUE"), adLockReadOnly, adCmdText);
        EXPECT_EQ(texts.Seek(CVariant::I4(43080), adSeekFirstEQ), S_OK);
        EXPECT_EQ(Describe(texts.GetFieldValue(0)), QStringLiteral("VT_I4 43080"));
    }

    sqlite3* writer = nullptr;
    sqlite3_open_v2((m_Dir.Path() + QStringLiteral("/archive.db")).toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE,
                    nullptr);
    EXPECT_EQ(sqlite3_exec(writer,
                           "BEGIN EXCLUSIVE; DELETE FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 9; "
                           "DROP INDEX LINGUE_IDDESCR; UPDATE STORED_QUERIES SET SQL = 'SELECT IDIMG + ?1 + ?2 "
                           "FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 7' WHERE NAME = 'DISEGNI DA ORDINE'; COMMIT",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << "no lock stays held between calls";
    sqlite3_close(writer);

    EXPECT_TRUE(query.OpenQuery(adOpenKeyset, QStringLiteral("DISEGNI DA ORDINE"), &params, adLockReadOnly));
    EXPECT_EQ(Walk(query), QStringList{QStringLiteral("VT_I4 10")});
    texts.Open(adOpenKeyset, QStringLiteral("SELECT IDDESCR FROM LINGUE"), adLockReadOnly, adCmdText);
    EXPECT_EQ(texts.Seek(CVariant::I4(43080), adSeekFirstEQ), DB_E_NOINDEX);
    ADORecSet drawings(&m_Conn);
    EXPECT_TRUE(OpenArchive(drawings));
    EXPECT_EQ(Walk(drawings), (QStringList{QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 8")}));
}

TEST_F(RecordSetTest, TwoStatementsOfOneTextRunApart) {
    varek::data::Engine* engine = m_Conn.GetEngine();
    const QString sql = QStringLiteral("SELECT DESCRIZIONE FROM LINGUE WHERE IDDESCR = ?1");
    varek::data::PrepareResult a = engine->Prepare(sql);
    varek::data::PrepareResult b = engine->Prepare(sql);
    ASSERT_TRUE(a.statement && b.statement);
    EXPECT_TRUE(a.statement->Bind(1, CVariant::I4(43070)).ok());
    EXPECT_TRUE(b.statement->Bind(1, CVariant::I4(43090)).ok());
    varek::data::Result first;
    varek::data::Result second;
    EXPECT_TRUE(b.statement->Run(second).ok());
    EXPECT_TRUE(a.statement->Run(first).ok());
    ASSERT_EQ(first.rows.size(), 1u);
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(Describe(first.rows[0][0]), QStringLiteral("VT_BSTR 'Drawing'"));
    EXPECT_EQ(Describe(second.rows[0][0]), QStringLiteral("VT_BSTR 'A long text!'"));

    a.statement.reset();
    varek::data::PrepareResult again = engine->Prepare(sql);
    varek::data::Result unbound;
    EXPECT_EQ(again.statement->Run(unbound).hr, DB_E_PARAMNOTOPTIONAL) << "no value stays bound from an earlier use";
}

TEST_F(RecordSetTest, ABoundTextFollowsTheCurrentRow) {
    struct BindCase {
        const char* name;
        int32_t status;
        QString text;
    };
    ADORecSet rs(&m_Conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDDESCR, DESCRIZIONE FROM LINGUE ORDER BY IDDESCR"), adLockReadOnly,
            adCmdText);
    char16_t buffer[12] = {};
    int32_t status = -1;
    ASSERT_EQ(rs.BindText(QStringLiteral("DESCRIZIONE"), buffer, 12, &status), S_OK);
    const BindCase kRows[] = {
        {"a text that fits", adFldOK, QStringLiteral("Drawing")},
        {"NULL", adFldNull, QString()},
        {"a text one unit too long is cut", adFldTruncated, QStringLiteral("A long text")},
        {"no current row", adFldUnavailable, QString()},
    };
    for (const BindCase& c : kRows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(QString::fromUtf16(buffer), c.text);
        rs.MoveNext();
    }
    EXPECT_EQ(rs.BindText(QStringLiteral("NESSUNA"), buffer, 12, &status), E_INVALIDARG);
}

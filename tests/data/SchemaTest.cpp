#include <gtest/gtest.h>

#include <vector>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/ArchiveWriter.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"
#include "varek/data/SqliteEngine.h"
#include "varek/data/Statements.h"

namespace {

// One or two rows for every table the library reads.
const QString kDimensionRows = QStringLiteral(R"sql(
    INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, DESCRIZIONE, FORMULA, COND, [TIPO QUOTA], [ID VALORE], [VALORE STD])
    VALUES (100, 'Length', '2 3 *', ' ', 1, 0, 350.8), (101, 'Height', NULL, NULL, 0, 12, 0);
    INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, ORIENTAMENTO, [POS X], [POS Y], [ORDER])
    VALUES (1, 20, 100, 0, 50, 60, 2), (2, 20, 101, 1, 70, 80, 1);
    INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, RANGHI, COLLETTORE, TIPOBATTERIA, VARIABILE, VALSTD, [ORDER])
    VALUES (1, 7, 200, NULL, NULL, NULL, 0, 120.7, 1),
           (2, 7, 200, 4, NULL, NULL, 0, 140, 1),
           (3, 7, 201, NULL, NULL, 2, -1, NULL, 2),
           (4, 7, 202, NULL, 2, NULL, 2, NULL, 3);
    INSERT INTO DEFAULT_QUOTE VALUES (201, 0, 4, 1, 1, 187.5);
    INSERT INTO COLLETTORI VALUES (1, 1, 1, 1, 35);
    INSERT INTO QUOTE VALUES (500, 1, 100, 12.5, 'N/A'), (500, 1, 101, NULL, NULL);
)sql");

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_Conn.Open(NewArchive(m_Dir, QString::fromUtf8(kThreeDrawings) + kDimensionRows)).message,
                  QString());
    }

    TempDir m_Dir;
    ADOConn m_Conn;
};

// The first row's values by column name, and how many rows there are.
QStringList FirstRow(ADORecSet& rs, const QStringList& columns) {
    QStringList read;
    for (const QString& c : columns)
        read << c + QStringLiteral(": ") + Describe(rs.GetFieldValue(c));
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ++rows;
    read << QStringLiteral("rows: %1").arg(rows);
    return read;
}

}  // namespace

TEST_F(SchemaTest, EveryStatementRunsAsWrittenWithItsColumnTypes) {
    struct StatementCase {
        const char* name;
        QString source;  // a statement, or a stored query's name with params
        std::vector<CVariant> params;
        QStringList read;  // "COLUMN: value" of the first row, then "rows: n"
    };
    using V = CVariant;
    namespace S = varek::data::statements;
    const StatementCase kStatements[] = {
        {"1 the category's archive",
         S::CategoryArchive(1),
         {},
         {"IDIMG: VT_I4 7", "NOMEFILE: VT_BSTR 'BAT-PA-R4-A2.bmp'", "CATPATH: VT_BSTR 'CAT1/'",
          "NOMEFILEATTACCHI: VT_NULL", "IDCLIENTE: VT_NULL", "STANDARD: VT_BOOL 0", "OFFSETX: VT_I4 10",
          "OFFSETY: VT_I4 20", "SIZEX: VT_I4 300", "rows: 3"}},
        {"2 a drawing's option", S::DrawingOption(9), {}, {"IDOPZIONE: VT_I4 4", "rows: 1"}},
        {"3 a drawing's construction variant",
         S::ConstructionVariant(7),
         {},
         {"IDIMG: VT_I4 8", "PIASTREEST: VT_I2 -1", "rows: 1"}},
        {"4 stored values",
         S::StoredValues(500, 1),
         {},
         {"IDQUOTEDIS: VT_I4 100", "VALORE: VT_R8 12.5", "VALORES: VT_BSTR 'N/A'", "rows: 2"}},
        {"5 default protrusion", S::DefaultProtrusion(201, 0, 4, 1, 1), {}, {"VALORE: VT_R8 187.5", "rows: 1"}},
        {"6 header diameter", S::HeaderDiameter(1, 1), {}, {"DEXT: VT_R8 35", "rows: 1"}},
        {"7 parametric dimensions: the most specific row wins",
         S::CoilDefinitionsQuery(),
         {V::I4(7), V::I4(4), V::I4(1), V::I4(2), V::I4(2)},
         {"VARIABILE: VT_I4 0", "IDMISURASTD: VT_I4 0", "IDQUOTEDIS: VT_I4 200", "MAX: VT_I4 0", "MIN: VT_I4 0",
          "ORIENTAMENTO: VT_I2 0", "POSX: VT_I2 0", "POSY: VT_I2 0", "POSXP: VT_I2 0", "POSYP: VT_I2 0",
          "DESCRIZIONE: VT_NULL", "EXPR: VT_NULL", "TYPE: VT_I2 0", "EXPRMIN: VT_NULL", "EXPRMAX: VT_NULL",
          "EXPRSTD: VT_NULL", "VALSTD: VT_R8 140", "rows: 3"}},
        {"7 parametric dimensions: general rows for other coils",
         S::CoilDefinitionsQuery(),
         {V::I4(7), V::I4(2), V::I4(1), V::I4(1), V::I4(1)},
         {"IDQUOTEDIS: VT_I4 200", "VALSTD: VT_R8 120.7", "rows: 1"}},
        {"8 a drawing's dimension list, in its order",
         S::DrawingDimensionsQuery(),
         {V::I4(20)},
         {"VALORE STD: VT_R8 0", "ID VALORE: VT_I4 12", "IDQUOTEDIS: VT_I4 101", "ORIENTAMENTO: VT_I2 1",
          "POS X: VT_I2 70", "POS Y: VT_I2 80", "FORMULA: VT_NULL", "TIPO QUOTA: VT_I2 0", "IDQUOTA: VT_I4 2",
          "COND: VT_NULL", "rows: 2"}},
        {"9 categories",
         S::Categories(),
         {},
         {"IDCATEGORIA: VT_I4 1", "DESCRIZIONE: VT_BSTR 'Batterie'", "PATH: VT_BSTR 'CAT1/'", "rows: 2"}},
        {"10 a category's options",
         S::CategoryOptionsQuery(),
         {V::I4(1)},
         {"IDOPZIONE: VT_I4 3", "DESCRIZIONE: VT_BSTR 'Orizzontale'", "rows: 2"}},
        {"11 the drawing list of an option, in order",
         S::OptionDrawings(3, 1),
         {},
         {"IDIMG: VT_I4 8", "DESCR: VT_BSTR 'Coil B'", "CIRCUITO1: VT_BOOL 0", "SFIATI: VT_BOOL 0",
          "PIASTREEST: VT_I2 -1", "rows: 2"}},
        {"12 every drawing", S::EveryDrawing(), {}, {"IDIMG: VT_I4 7", "DESCR: VT_BSTR 'Coil A'", "rows: 4"}},
        {"13 the standard drawing of an option",
         S::StandardDrawing(3, 1, false, false),
         {},
         {"IDIMG: VT_I4 8", "rows: 1"}},
        {"14 the same with a separator", S::StandardDrawing(3, 1, true, false), {}, {"IDIMG: VT_I4 8", "rows: 1"}},
        {"15 a drawing with a top edge", S::StandardDrawing(3, 1, false, true), {}, {"IDIMG: VT_I4 8", "rows: 1"}},
        {"16 the same with a separator", S::StandardDrawing(3, 1, true, true), {}, {"IDIMG: VT_I4 8", "rows: 1"}},
    };
    for (const StatementCase& c : kStatements) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        ADORecSet rs(&m_Conn);
        const QString& source = c.source;
        if (c.params.empty())
            rs.Open(adOpenKeyset, source, adLockReadOnly, adCmdText);
        else
            rs.OpenQuery(adOpenKeyset, source, &c.params, adLockReadOnly);
        QStringList columns;
        for (qsizetype i = 0; i + 1 < c.read.size(); ++i)
            columns << c.read[i].section(QStringLiteral(": "), 0, 0);
        EXPECT_EQ(FirstRow(rs, columns), c.read);
        EXPECT_EQ(cap.Texts(), QStringList());
    }
}

TEST_F(SchemaTest, YesNoColumnsRefuseAOneAtLoadTime) {
    const varek::data::Status s = varek::data::LoadArchive(
        m_Dir.File(QStringLiteral("archive.db")),
        {{QStringLiteral("flags.sql"), QStringLiteral("UPDATE [ARCHIVIO DISEGNI] SET STANDARD = 1 WHERE IDIMG = 7;")}});
    EXPECT_EQ(s.message, QStringLiteral("flags.sql, line 1: CHECK constraint failed: STANDARD IN (0, -1)"));
}

TEST(DeclaredTypeTest, ASpellingOfAListedTypeGivesItsVariant) {
    // A declared type is read by its first word, in any case and padding;
    // upper-casing beyond ASCII may make a listed word too.
    struct Case {
        const char16_t* declared;
        VARTYPE type;
    };
    const Case kCases[] = {
        {u"INTEGER", VT_I4},      {u"integer", VT_I4},
        {u"  Text ", VT_BSTR},    {u"VARCHAR(50)", VT_BSTR},
        {u"MEMO TEXT", VT_BSTR},  {u"CURRENCY REAL", VT_CY},
        {u"\tdouble\r\n", VT_R8}, {u"yesno", VT_BOOL},
        {u"STRING", VT_EMPTY},    {u"(INT)", VT_EMPTY},
        {u"", VT_EMPTY},          {u"\u0131nt", VT_I4},
        {u"\u017Fingle", VT_R4},  {u"INT\u00A0(4)", VT_I4},
        {u"\u00A0long", VT_I4},   {u"LONGBINARY                                  (8)", VT_UI1_ARRAY},
    };
    for (const Case& c : kCases) {
        const QString declared = QString::fromUtf16(c.declared);
        SCOPED_TRACE(declared.toStdString());
        EXPECT_EQ(varek::data::DeclaredVariantType(declared), c.type);
    }
}

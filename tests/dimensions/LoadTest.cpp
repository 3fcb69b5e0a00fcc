#include <gtest/gtest.h>

#include "fixtures/Archives.h"
#include "fixtures/Component.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"

namespace {

// Drawing 20 (section, category 2) with four placed dimensions; drawing 7
// (coil, category 1) with parametric definitions; stored values of
// calculation 500; default protrusions and the header table.
const char* const kArchive = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/'), (2, 'Sezioni', 'SEC/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT.bmp', -1, 1, 2, 3), (8, 1, 'TRQ', 'T.bmp', 0, 0, 0, 0),
       (12, 1, 'Coil 12', 'B12.bmp', 0, 0, 0, 0), (20, 2, 'Section', 'SEZ.bmp', -1, 10, 20, 300),
       (21, 2, 'Empty', 'E.bmp', 0, 4, 5, 6);
INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, FORMULA, COND, [TIPO QUOTA], [ID VALORE], [VALORE STD]) VALUES
    (100, NULL, ' ', 0, 0, 350.8),
    (101, '2 3 *', 'NC', 1, 12, 350.8),
    (102, NULL, NULL, 0, 0, -7.9),
    (103, 'IN_1 1 +', '1>0', 2, 0, 0);
INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, ORIENTAMENTO, [POS X], [POS Y], [ORDER]) VALUES
    (1, 20, 100, 0, 40, 50, 1), (2, 20, 101, 1, -3, 60, 2), (3, 20, 102, 0, 70, 80, 3), (4, 20, 103, 0, 90, 100, 4);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, RANGHI, TIPOBATTERIA, VARIABILE, IDMISURASTD,
                                  POSX, POSY, EXPR, TYPE, EXPRSTD, VALSTD, [ORDER]) VALUES
    (1, 7, 200, NULL, NULL, 0, 0, 10, 10, NULL, 0, NULL, 120.7, 1),
    (2, 7, 201, NULL, NULL, 0, 0, 20, 10, NULL, 0, '3.6 2 *', 120.7, 2),
    (3, 7, 202, NULL, NULL, 0, 33, 30, 10, NULL, 1, '5', 9, 3),
    (4, 7, 203, NULL, NULL, -1, 0, 40, 10, NULL, 0, NULL, 55, 4),
    (5, 7, 204, NULL, NULL, 2, 0, 50, 10, NULL, 0, NULL, 66, 5),
    (6, 7, 205, NULL, NULL, 0, 0, 60, 10, NULL, 0, 'IN_1 IN_9 +', 0, 6),
    (7, 7, 206, 4, NULL, 0, 0, 70, 10, NULL, 0, NULL, 4, 7),
    (8, 8, 300, 1, 2, 0, 0, 70, 10, NULL, 0, NULL, 1, 1),
    (9, 8, 301, 3, 2, 0, 0, 70, 10, NULL, 0, NULL, 3, 2);
INSERT INTO QUOTE VALUES (500, 2, 100, 12.5, NULL), (500, 2, 101, 99, 'x'), (500, 2, 102, 0, 'SEE NOTE');
INSERT INTO DEFAULT_QUOTE VALUES (203, 2, 4, 1, 1, 187.5), (203, 5, 4, 1, 1, 150);
INSERT INTO COLLETTORI VALUES (4, 1, 1, 1, 35), (5, 1, 1, 1, 36), (7, 1, 1, 1, 28), (9, 1, 1, 1, NULL);
)sql";

// The archive with the placeholder picture in both category folders, so
// every drawing loads (as unavailable) and keeps its identifier.
struct Archive {
    Archive() {
        EXPECT_TRUE(conn.Open(NewArchive(dir, QString::fromUtf8(kArchive))).ok());
        for (const char* folder : {"COIL/", "SEC/"})
            dir.WriteBitmap(QLatin1String(folder) + QStringLiteral("CONFIGURATION NOT AVAILABLE.bmp"), 4, 3, Qt::white);
        component = std::make_unique<TestComponent>(&conn, &conn, &conn, &g);
        component->m_strPath = dir.Path() + QLatin1Char('/');
        component->m_pOpzioni = &options;
    }

    // The drawing's dimension list after SetDrawingType in the given mode.
    CQuotaList& Load(int32_t mode, int32_t category, int32_t drawing, int32_t calc = -1) {
        component->m_nModo = mode;
        EXPECT_TRUE(component->SetDrawingType(category, &g, drawing, calc));
        return component->m_ElencoQuote;
    }

    TempDir dir;
    ADOConn conn;
    geom g;
    SOpzioniDisegno options;
    std::unique_ptr<TestComponent> component;
};

}  // namespace

TEST(LoadElencoQuoteTest, SectionRowsBecomeRecords) {
    Archive a;
    CQuotaList& list = a.Load(2, 2, 20);
    ASSERT_EQ(list.size(), 4u);
    struct Expected {
        int32_t id, type, measure, x, y, orientation, valoreInt;
        double valore;
        const char* expr;
        const char* cond;
    };
    const Expected kRows[] = {
        {100, 0, 0, 40, 50, 0, 350, 350.8, "", ""},          // a one-character condition is none
        {101, 1, 12, 0, 60, 1, 350, 0, "2 3 *", "NC"},       // measure without provider: 0
        {102, 0, 0, 70, 80, 0, -7, -7.9, "", ""},
        {103, 2, 0, 90, 100, 0, 0, 0, "IN_1 1 +", "1>0"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SQuotaInfo& q = *list[i];
        EXPECT_EQ(q.IDQuoteDis, kRows[i].id);
        EXPECT_EQ(q.Type, kRows[i].type);
        EXPECT_EQ(q.IDMisuraStd, kRows[i].measure);
        EXPECT_EQ(q.PosX, i == 1 ? -3 : kRows[i].x) << "16-bit columns widen with their sign";
        EXPECT_EQ(q.PosY, kRows[i].y);
        EXPECT_EQ(q.Orientamento, kRows[i].orientation);
        EXPECT_EQ(q.ValoreInt, kRows[i].valoreInt);
        EXPECT_EQ(q.Valore, kRows[i].valore);
        EXPECT_EQ(q.Expr, QString::fromUtf8(kRows[i].expr));
        EXPECT_EQ(q.Cond, QString::fromUtf8(kRows[i].cond));
        EXPECT_EQ(q.IDQuota, int32_t(i + 1));
    }
    EXPECT_EQ(a.component->m_nSizeX, 300);
    EXPECT_EQ(a.component->m_nOffsetX, 10);
    EXPECT_EQ(a.component->m_nOffsetY, 20);

    // Loading again gives the same list; a drawing without rows empties it
    // and still takes the placement.
    EXPECT_TRUE(a.component->LoadElencoQuote());
    EXPECT_EQ(list.size(), 4u);
    a.Load(2, 2, 21);
    EXPECT_FALSE(a.component->LoadElencoQuote());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(a.component->m_bQuoteCaricate);
    EXPECT_EQ(a.component->m_nSizeX, 6);
}

TEST(LoadElencoQuoteTest, CoilModeNeedsAGeometry) {
    Archive a;
    a.Load(1, 1, 7);
    EXPECT_FALSE(a.component->m_ElencoQuote.empty());
    a.component->m_pGeom = nullptr;
    EXPECT_FALSE(a.component->LoadElencoQuote());
}

TEST(LoadQuoteInfoTest, StandardAndInitialValues) {
    Archive a;
    CQuotaList& list = a.Load(1, 1, 7);
    ASSERT_EQ(list.size(), 6u) << "the rows-4 definition needs 4 rows";
    struct Expected {
        int32_t id;
        double valoreStd;
        int32_t valoreInt;
        double valore;
    };
    const Expected kRows[] = {
        {200, 120.7, 120, 120.7},  // standard value from VALSTD
        {201, 120.7, 120, 7},      // standard formula, whole part: 7.2 gives 7
        {202, 9, 9, 0},            // a measure without provider wins over the formula
        {203, 0, 0, 0},            // first header protrusion without provider
        {204, 0, 0, 0},            // second header protrusion: its VALSTD is never read
        {205, 0, 0, 0},            // 'IN_1 IN_9 +' fails
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(kRows[i].id);
        EXPECT_EQ(list[i]->IDQuoteDis, kRows[i].id);
        EXPECT_EQ(list[i]->ValoreStd, kRows[i].valoreStd);
        EXPECT_EQ(list[i]->ValoreInt, kRows[i].valoreInt);
        EXPECT_EQ(list[i]->Valore, kRows[i].valore);
    }

    a.g.Ranghi = 4;
    ASSERT_TRUE(a.component->LoadElencoQuote());
    EXPECT_EQ(list.size(), 7u) << "now the rows-4 definition applies";
}

TEST(LoadQuoteInfoTest, ProtrusionsFromTheProvider) {
    Archive a;
    a.Load(1, 1, 7);
    RecordingProvider provider(std::map<int32_t, double>{{10, 140.9}, {20, 170}, {33, 5}});
    a.component->m_pProvider = &provider;
    ASSERT_TRUE(a.component->LoadQuoteInfo(7, 0, 0, 1, 1));
    const CQuotaList& list = a.component->m_ElencoQuote;
    EXPECT_EQ(list[3]->Valore, 140.9);
    EXPECT_EQ(list[3]->ValoreInt, 140);
    // The second header's protrusion ends with the first header's measure,
    // whole, after the load.
    EXPECT_EQ(list[4]->ValoreStd, 140.9);
    EXPECT_EQ(list[4]->ValoreInt, 140);
    EXPECT_EQ(list[4]->Valore, 140);
    EXPECT_EQ(list[2]->Valore, 5);
}

TEST(LoadQuoteInfoTest, TheTrqLine) {
    Archive a;
    a.Load(1, 1, 7);
    {
        MessageCapture capture;
        EXPECT_FALSE(a.component->LoadQuoteInfo(12, 4, 0, 1, 2));
        EXPECT_EQ(capture.Texts(), QStringList{QStringLiteral("Disegno non paramido per batterie TRQ")});
        EXPECT_TRUE(a.component->m_ElencoQuote.empty());
    }
    // Drawing 8 with kind 2: rows 1 whatever the geometry says.
    ASSERT_TRUE(a.component->LoadQuoteInfo(8, 3, 9, 9, 2));
    ASSERT_EQ(a.component->m_ElencoQuote.size(), 1u);
    EXPECT_EQ(a.component->m_ElencoQuote[0]->IDQuoteDis, 300);
    ASSERT_TRUE(a.component->LoadQuoteInfo(8, 3, 9, 9, 1));
    EXPECT_TRUE(a.component->m_ElencoQuote.empty()) << "kind 1: the arguments reach the query";

    EXPECT_FALSE(a.component->LoadQuoteInfo(-1, 0, 0, 0, 1));
}

TEST(LoadQuoteInfoTest, CoilKindFromTheCoilType) {
    struct Case {
        int32_t code;
        size_t rows;  // drawing 8 has a kind-2 definition for 1 row only
    };
    const Case kCases[] = {{9, 1}, {14, 1}, {27, 0}, {28, 0}, {40, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        Archive a;
        a.g.CodiceBatteria = c.code;
        a.g.Ranghi = 3;
        EXPECT_EQ(a.Load(1, 1, 8).size(), c.rows);
    }
}

TEST(LoadQuoteInfoTest, AMissingStoredQueryIsReported) {
    Archive a;
    TempDir other;
    ADOConn bare;
    ASSERT_TRUE(bare.Open(NewDatabase(other, QStringLiteral("CREATE TABLE STORED_QUERIES (NAME TEXT PRIMARY KEY, SQL TEXT NOT NULL);"))).ok());
    TestComponent component(&bare, &bare, &bare, &a.g);
    component.m_nModo = 1;
    component.Add(1);
    MessageCapture capture;
    EXPECT_FALSE(component.LoadQuoteInfo(7, 1, 1, 1, 1));
    EXPECT_TRUE(component.m_ElencoQuote.empty());
    ASSERT_EQ(capture.Boxes().size(), 1u);
    EXPECT_EQ(capture.Boxes()[0].kind, MessageBoxRequest::Kind::System);
    EXPECT_TRUE(capture.Texts()[0].startsWith(QStringLiteral(" Error: "))) << capture.Texts()[0].toStdString();
}

TEST(CaricaValoriQuoteTest, StoredValuesReachOnlyDimensionsWithoutARunningFormula) {
    Archive a;
    CQuotaList& list = a.Load(2, 2, 20, 500);
    RecordingProvider provider;
    EXPECT_TRUE(a.component->CreaElencoQuote(&provider, &a.conn, true));
    EXPECT_EQ(list[0]->Valore, 12.5) << "type 0 without formula";
    EXPECT_EQ(list[1]->Valore, 6) << "type 1 keeps its formula";
    EXPECT_EQ(list[1]->ValoreTesto, QString());
    EXPECT_EQ(list[2]->Valore, 0);
    EXPECT_EQ(list[2]->ValoreTesto, QStringLiteral("SEE NOTE"));
}

TEST(CaricaValoriQuoteTest, WhichConnectionAndWhenItFails) {
    Archive a;
    a.Load(2, 2, 20, 501);
    EXPECT_FALSE(a.component->CaricaValoriQuote(nullptr, -1)) << "own connection, no rows";
    EXPECT_TRUE(a.component->CaricaValoriQuote(&a.conn, -1)) << "a passed connection, tried twice";
    a.component->m_nIDCalcolo = -1;
    EXPECT_FALSE(a.component->CaricaValoriQuote(&a.conn, -1));
    EXPECT_TRUE(a.component->CaricaValoriQuote(nullptr, 500));
    EXPECT_EQ(a.component->m_ElencoQuote[0]->Valore, 12.5);

    TestComponent none;
    none.m_nIDCalcolo = 500;
    EXPECT_FALSE(none.CaricaValoriQuote(nullptr, -1));
}

TEST(CaricaValoriQuoteTest, TheFirstQualifyingDimensionDecides) {
    Archive a;
    a.component->m_nCategoria = 2;
    SQuotaInfo& formula = a.component->Add(1);          // type 1 without formula qualifies, takes nothing
    formula.IDQuoteDis = 100;
    SQuotaInfo& later = a.component->Add(0);
    later.IDQuoteDis = 100;
    SQuotaInfo& first = a.component->Add(0, QStringLiteral("9"));
    first.IDQuoteDis = 101;
    SQuotaInfo& second = a.component->Add(0);
    second.IDQuoteDis = 101;
    EXPECT_TRUE(a.component->CaricaValoriQuote(nullptr, 500));
    EXPECT_EQ(formula.Valore, 0);
    EXPECT_EQ(later.Valore, 0) << "the row was dropped";
    EXPECT_EQ(first.Valore, 99);
    EXPECT_EQ(first.ValoreTesto, QStringLiteral("x"));
    EXPECT_EQ(second.Valore, 0);
}

TEST(CreaElencoQuoteTest, StandardValuesWithoutTheDatabase) {
    TestComponent component;
    RecordingProvider provider(std::map<int32_t, double>{{10, 140}, {20, 170}, {7, 3}});
    component.Add(0).Variabile = -1;
    component.Add(0).Variabile = 2;
    component.Add(0).IDMisuraStd = 7;
    component.Add(0).ExprStd = QStringLiteral("2.5 2 *");
    SQuotaInfo& kept = component.Add(0, QString(), 8);
    kept.ExprStd = QStringLiteral("1");
    EXPECT_TRUE(component.CreaElencoQuote(&provider, nullptr, false));
    EXPECT_EQ(component.m_pProvider, &provider);
    EXPECT_EQ(component.Dim(1).Valore, 140);
    EXPECT_EQ(component.Dim(2).Valore, 170);
    EXPECT_EQ(component.Dim(2).ValoreStd, 0) << "not updated here";
    EXPECT_EQ(component.Dim(3).Valore, 3);
    EXPECT_EQ(component.Dim(4).Valore, 5);
    EXPECT_EQ(component.Dim(5).Valore, 8);
    EXPECT_EQ(provider.Ids(), (std::vector<int32_t>{10, 20, 7}));
}

TEST(ImpostaSporgenzeCollettoriTest, DefaultsThenHeaderDiameters) {
    struct Case {
        const char* name;
        int32_t rows, header1, header2;
        bool connection;
        double first, second;
    };
    const Case kCases[] = {
        {"a default row, unrounded", 4, 2, 2, true, 187.5, 187.5},
        {"no default: diameter 35 gives 140", 3, 3, 3, true, 140, 140},
        {"diameter 36 gives 150", 3, 4, 4, true, 150, 150},
        {"diameter 28 gives 140", 3, 6, 6, true, 140, 140},
        {"a null diameter gives 110", 3, 8, 8, true, 110, 110},
        {"second header from its diameter", 4, 2, 3, true, 187.5, 140},
        {"second header without row or connection keeps the first", 4, 5, 3, false, 150, 150},
        {"no row, no connection", 3, 3, 3, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Archive a;
        a.component->m_nModo = 1;
        SQuotaInfo& key = a.component->Add(0);
        key.Variabile = -1;
        key.IDQuoteDis = 203;
        SQuotaInfo& second = a.component->Add(0);
        second.Variabile = 2;
        a.component->ImpostaSporgenzeCollettori(c.rows, 0, c.header1, c.header2, 1, c.connection ? &a.conn : nullptr);
        EXPECT_EQ(key.Valore, c.first);
        EXPECT_EQ(key.ValoreStd, c.first);
        EXPECT_EQ(key.ValoreInt, int32_t(c.first));
        EXPECT_EQ(second.Valore, c.second);
    }
}

TEST(ImpostaSporgenzeCollettoriTest, OnlyTheLastKeyAndOnlyInCoilMode) {
    Archive a;
    a.component->m_nModo = 1;
    SQuotaInfo& earlier = a.component->Add(0, QString(), 1);
    earlier.Variabile = -1;
    earlier.IDQuoteDis = 999;
    SQuotaInfo& key = a.component->Add(0);
    key.Variabile = -1;
    key.IDQuoteDis = 203;
    a.component->ImpostaSporgenzeCollettori(4, 0, 2, 2, 1, nullptr);
    EXPECT_EQ(earlier.Valore, 1);
    EXPECT_EQ(key.Valore, 187.5);

    key.Valore = 0;
    a.component->m_nModo = 2;
    a.component->ImpostaSporgenzeCollettori(4, 0, 2, 2, 1, nullptr);
    EXPECT_EQ(key.Valore, 0);

    TestComponent withoutKey;
    withoutKey.m_nModo = 1;
    SQuotaInfo& second = withoutKey.Add(0, QString(), 3);
    second.Variabile = 2;
    withoutKey.ImpostaSporgenzeCollettori(4, 0, 2, 2, 1, nullptr);
    EXPECT_EQ(second.Valore, 3);
}

TEST(ImpostaSporgenzeCollettoriTest, ARefusedHeaderStatementReadsDiameter0) {
    Archive a;
    a.component->m_nModo = 1;
    SQuotaInfo& key = a.component->Add(0);
    key.Variabile = -1;
    key.IDQuoteDis = 203;
    TempDir other;
    ADOConn noHeaders;
    ASSERT_TRUE(noHeaders.Open(NewDatabase(other, QStringLiteral("CREATE TABLE T (X LONG);"))).ok());
    MessageCapture capture;
    a.component->ImpostaSporgenzeCollettori(3, 0, 3, 3, 1, &noHeaders);
    EXPECT_EQ(key.Valore, 110);
    EXPECT_EQ(capture.Texts(), QStringList{QStringLiteral("Field 0 not found, incorrect database version.\n\n")});
}

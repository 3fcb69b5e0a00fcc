#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

// A coil category with one fault of each kind, each on a drawing of its
// own, beside the clean drawing 1 and the clean names of drawing 3; the
// section category 2 holds the display condition the parser refuses.
const char* const kFaults = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Coils', 'C/'), (2, 'Sections', 'S/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, SIZEX) VALUES
    (1, 1, 'clean', 'CLEAN.bmp', -1, 200),
    (2, 1, 'missing-bitmap', 'GONE.bmp', 0, 200),
    (3, 1, 'placeholder: no picture for four circuits', 'BAT-PA-FR-A1.bmp', 0, 200),
    (4, 1, 'formula', 'F.bmp', 0, 200),
    (5, 2, 'condition', 'K.bmp', -1, 200),
    (6, 1, 'outside', 'O.bmp', 0, 200),
    (7, 1, 'overlap', 'V.bmp', 0, 200);
INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, FORMULA, COND, [TIPO QUOTA], [VALORE STD]) VALUES (500, NULL, 'NC>1)', 0, 3);
INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, [POS X], [POS Y]) VALUES (1, 5, 500, 20, 20);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, POSX, POSY, ORIENTAMENTO, EXPR, TYPE, VALSTD)
VALUES
    (1, 1, 100, 20, 20, 0, NULL, 0, 1250),
    (2, 1, 101, 20, 60, 0, 'IN_1 2 *', 1, 0),
    (3, 1, 102, 150, 20, 1, NULL, 0, 7),
    (4, 2, 200, 20, 20, 0, NULL, 0, 1),
    (5, 3, 300, 20, 20, 0, NULL, 0, 1),
    (6, 4, 400, 20, 20, 0, 'IN_9 1 +', 1, 0),
    (7, 4, 401, 20, 60, 0, NULL, 0, 2),
    (9, 6, 600, 190, 50, 0, NULL, 0, 123456),
    (10, 7, 700, 20, 20, 0, NULL, 0, 1250),
    (11, 7, 701, 30, 24, 0, NULL, 0, 4321);
INSERT INTO QUOTE VALUES (1, 1, 100, 5, NULL), (1, 1, 999, 5, NULL);
DROP TABLE LINGUE;
CREATE TABLE LINGUE (LINGUA TEXT NOT NULL, IDDESCR TEXT NOT NULL, DESCRIZIONE TEXT);
)sql";

using Where = std::tuple<QString, int, int>;  // kind, drawing, dimension (-1: none)

class CheckToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Db = NewArchive(m_Dir, QString::fromUtf8(kFaults));
        for (const char* name : {"CLEAN.bmp", "BAT-PA-FR-A1.bmp", "BAT-PA-2CIRC-FR-A1.bmp", "BAT-PA-2CIRCSOVR-FR-A1.bmp",
                                 "BAT-PA-3CIRC-FR-A1.bmp", "F.bmp", "K.bmp", "O.bmp", "V.bmp", "EXTRA.bmp"})
            m_Dir.WriteBitmap(QStringLiteral("C/") + QLatin1String(name), 200, 100, Qt::white);
        // Drawing 5's name takes the variant code: a file for each code.
        for (const char* arrangement : {"", "A2", "A5", "A6"})
            for (const char* plates : {"", "EST"})
                for (const char* flanges : {"", "FL1", "FL2"})
                    m_Dir.WriteBitmap(QStringLiteral("S/K%1%2%3.bmp").arg(arrangement, plates, flanges), 200, 100,
                                      Qt::white);
        m_Base = m_Dir.Path() + QLatin1Char('/');
    }

    ToolRun Check() const {
        return Varek({QStringLiteral("check"), QStringLiteral("--db"), m_Db, QStringLiteral("--bitmaps"), m_Base,
                      QStringLiteral("--json")});
    }

    TempDir m_Dir;
    QString m_Db;
    QString m_Base;
};

}  // namespace

TEST_F(CheckToolTest, FindsEachPlantedFaultWhereItWasPlanted) {
    const ToolRun r = Check();
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // One configuration for each coil drawing, five geometries for drawing
    // 3, and the 24 variant codes of drawing 5.
    EXPECT_EQ(o[QStringLiteral("configurations")].toInt(), 34);
    std::set<Where> found;
    std::map<QString, QJsonObject> byKind;
    for (const QJsonValue& v : o[QStringLiteral("findings")].toArray()) {
        const QJsonObject f = v.toObject();
        const QString kind = f[QStringLiteral("kind")].toString();
        found.insert({kind, f[QStringLiteral("drawing")].toInt(-1), f[QStringLiteral("dimension")].toInt(-1)});
        byKind.emplace(kind, f);
    }
    const std::set<Where> planted{
        {QStringLiteral("schema"), -1, -1},        {QStringLiteral("missing-bitmap"), 2, -1},
        {QStringLiteral("placeholder"), 3, -1},    {QStringLiteral("orphan-bitmap"), -1, -1},
        {QStringLiteral("formula"), 4, 400},       {QStringLiteral("condition"), 5, 500},
        {QStringLiteral("outside"), 6, 600},       {QStringLiteral("overlap"), 7, 700},
        {QStringLiteral("stored"), -1, 999},
    };
    EXPECT_EQ(found, planted);

    const auto message = [&](const char* kind) { return byKind[QLatin1String(kind)][QStringLiteral("message")].toString(); };
    EXPECT_EQ(message("schema"), QStringLiteral("the column LINGUE.IDDESCR is declared TEXT and reads as a text; the "
                                                "library reads a 32-bit integer (declare it LONG)"));
    EXPECT_EQ(message("formula"), QStringLiteral("\"IN_9 1 +\" refers to dimension IN_9, the drawing has 2"));
    EXPECT_TRUE(message("condition").startsWith(QStringLiteral("\"NC>1)\": position 4: "))) << message("condition").toStdString();
    EXPECT_EQ(message("orphan-bitmap"), QStringLiteral("no configuration loads C/EXTRA.bmp"));
    EXPECT_EQ(message("stored"),
              QStringLiteral("calculation 1 stores a value of dimension 999, which no drawing of category 1 has"));
    EXPECT_TRUE(message("overlap").startsWith(QStringLiteral("dimensions 700 and 701 at the archive's size overlap by ")))
        << message("overlap").toStdString();
    const QJsonObject placeholder = byKind[QStringLiteral("placeholder")];
    EXPECT_EQ(placeholder[QStringLiteral("variant")].toString(), QStringLiteral("--geom CircuitiPA=4"));
    EXPECT_EQ(placeholder[QStringLiteral("names")].toArray().first().toString(),
              m_Base + QStringLiteral("C/BAT-PA-4CIRC-FR-A1.bmp"));

    const ToolRun again = Check();
    EXPECT_EQ(again.out, r.out) << "the same findings in the same order";
}

TEST_F(CheckToolTest, SampleArchiveChecksClean) {
    const ToolRun demo = Varek({QStringLiteral("demo"), QStringLiteral("--out"), m_Dir.File(QStringLiteral("s"))});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    const QString folder = m_Dir.File(QStringLiteral("s/archive/"));
    const ToolRun r = Varek({QStringLiteral("check"), QStringLiteral("--db"), folder + QStringLiteral("archive.db"),
                             QStringLiteral("--bitmaps"), folder, QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varek check: 160 configurations, 0 findings"))) << r.err.toStdString();
}

TEST_F(CheckToolTest, BadInputExitsTwo) {
    const ToolRun r = Varek({QStringLiteral("check"), QStringLiteral("--db"), m_Dir.File(QStringLiteral("none.db"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("varek check: --db: no such file: ") + m_Dir.File(QStringLiteral("none.db")) +
                         QLatin1Char('\n'));
}

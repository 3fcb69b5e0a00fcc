#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "SampleArchive.h"
#include "fixtures/Component.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "framework/DC.h"
#include "varek/data/ArchiveWriter.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"
#include "varek/data/RecordSet.h"
#include "varek/render/Painting.h"

using varek::sample::BuildResult;
using varek::sample::BuildSampleArchive;
using varek::sample::SampleConfiguration;
using varek::sample::SampleConfigurations;

namespace {

// The measures the expected values below are worked out from.
const std::map<int32_t, double> kMeasures = {
    {10, 150}, {20, 155}, {101, 1250}, {102, 800}, {103, 45},
    {105, 150}, {201, 1600}, {202, 1100}, {205, 186}, {206, 2},
};

// One archive for the whole program: building it is the slow part.
class SampleArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Dir = new TempDir;
        s_Built = new BuildResult(BuildSampleArchive(s_Dir->Path()));
    }
    static void TearDownTestSuite() {
        delete s_Built;
        delete s_Dir;
    }
    void SetUp() override { ASSERT_TRUE(s_Built->ok) << s_Built->message.toStdString(); }

    static QString Folder() { return s_Dir->Path() + QLatin1Char('/'); }

    static TempDir* s_Dir;
    static BuildResult* s_Built;
};

TempDir* SampleArchiveTest::s_Dir = nullptr;
BuildResult* SampleArchiveTest::s_Built = nullptr;

const SampleConfiguration& Configuration(const QString& name) {
    static const std::vector<SampleConfiguration> all = SampleConfigurations();
    for (const SampleConfiguration& c : all) {
        if (c.name == name)
            return c;
    }
    throw std::invalid_argument("no configuration " + name.toStdString());
}

// A host showing one configuration, as the host's sequence goes: the
// component on one connection for all three databases, the drawing chosen,
// the values calculated, optionally the protrusions set.
class Host {
public:
    Host(const QString& database, const QString& folder, SampleConfiguration c, bool withGeometry = true)
        : m_Config(std::move(c)), m_Provider(kMeasures) {
        const varek::data::Status s = m_Conn.Open(database);
        EXPECT_EQ(s.message, QString());
        m_Component = std::make_unique<CVarekTRQ>(&m_Conn, &m_Conn, folder, &m_Conn, &m_Config.coil, nullptr);
        m_Component->m_nModo = m_Config.mode;
        m_Component->m_nVariante = m_Config.variant;
        m_Component->m_pOpzioni = &m_Config.options;
        m_Set = m_Component->SetDrawingType(m_Config.category, withGeometry ? &m_Config.coil : nullptr,
                                            m_Config.drawing, m_Config.calculation);
        m_Component->CreaElencoQuote(&m_Provider, nullptr, true);
        if (m_Config.protrusions) {
            const geom& g = m_Config.coil;
            m_Component->ImpostaSporgenzeCollettori(g.Ranghi, g.DatoSporgenze, g.Collettore1, g.Collettore2, 1,
                                                    &m_Conn);
        }
        m_Component->GetElencoQuote();
    }

    CVarekTRQ& Component() { return *m_Component; }
    const SampleConfiguration& Config() const { return m_Config; }
    bool Set() const { return m_Set; }

    // The text written for dimension id, or none when it is not drawn (or
    // not in the list).
    std::optional<QString> Drawn(int32_t id) const {
        for (const auto& q : m_Component->m_ElencoQuote) {
            if (q->IDQuoteDis == id && IsDrawn(*q))
                return Text(*q);
        }
        return std::nullopt;
    }

    static bool IsDrawn(const SQuotaInfo& q) {
        return !(q.PosX == 0 && q.PosY == 0) && !(!q.Cond.isEmpty() && q.ValoreCond == 0);
    }
    static QString Text(const SQuotaInfo& q) {
        return q.ValoreTesto.isEmpty() ? FormatValue(q.Valore, 1) : q.ValoreTesto;
    }

private:
    SampleConfiguration m_Config;
    ADOConn m_Conn;
    RecordingProvider m_Provider;
    std::unique_ptr<CVarekTRQ> m_Component;
    bool m_Set = false;
};

QString Join(const QStringList& list) { return list.join(QLatin1Char('\n')); }

// Every file below folder, by its path from there, with its bytes.
std::map<QString, QByteArray> Files(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return files;
}

TEST(SampleArchiveBuildTest, TwoBuildsWriteTheSameBytes) {
    TempDir first;
    TempDir second;
    const BuildResult a = BuildSampleArchive(first.Path());
    const BuildResult b = BuildSampleArchive(second.Path());
    ASSERT_TRUE(a.ok) << a.message.toStdString();
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    EXPECT_EQ(a.database, first.File(QStringLiteral("archive.db")));
    EXPECT_EQ(Join(a.bitmaps), Join(b.bitmaps));

    const std::map<QString, QByteArray> filesA = Files(first.Path());
    const std::map<QString, QByteArray> filesB = Files(second.Path());
    // The archive and every bitmap listed, nothing else.
    EXPECT_EQ(filesA.size(), size_t(a.bitmaps.size()) + 1);
    for (const auto& [name, bytes] : filesA) {
        SCOPED_TRACE(name.toStdString());
        const auto other = filesB.find(name);
        ASSERT_NE(other, filesB.end());
        // Not EXPECT_EQ: printing two bitmaps would say nothing.
        EXPECT_TRUE(bytes == other->second);
    }

    // A second build into the same folder replaces the archive.
    const BuildResult again = BuildSampleArchive(first.Path());
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_TRUE(Files(first.Path()) == filesA);
}

TEST(SampleArchiveBuildTest, RefusesFoldersTheNamingRulesWouldBreak) {
    struct Case {
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"a dash would be counted as one of the name's", "sample-archive"},
        {"arrangement codes would go before the folder's dot", "sample.archive"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.File(QLatin1String(c.folder));
        const BuildResult r = BuildSampleArchive(folder);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, folder + QStringLiteral(": the base folder must not contain \"-\" or \".\": the "
                                                     "component counts the dashes of the whole bitmap path and "
                                                     "inserts arrangement codes before its first \".\""));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(SampleArchiveTest, EveryConfigurationLoadsItsBitmap) {
    const std::vector<SampleConfiguration> all = SampleConfigurations();
    ASSERT_FALSE(all.empty());
    for (const SampleConfiguration& c : all) {
        SCOPED_TRACE(c.name.toStdString());
        MessageCapture boxes;
        Host host(s_Built->database, Folder(), c);
        EXPECT_TRUE(host.Set());
        const CVarekTRQ::SCaricamento& load = host.Component().m_UltimoCaricamento;
        EXPECT_EQ(load.strFile, Folder() + c.bitmap) << Join(load.lstProvati).toStdString();
        const bool placeholder = c.bitmap.endsWith(QLatin1String("CONFIGURATION NOT AVAILABLE.bmp"));
        EXPECT_EQ(host.Component().m_bDisegnoDisponibile, !placeholder);
        EXPECT_TRUE(host.Component().m_Dib.IsLoaded());
        EXPECT_FALSE(host.Component().m_ElencoQuote.empty());
        EXPECT_EQ(Join(boxes.Texts()), QString());
        EXPECT_TRUE(s_Built->bitmaps.contains(c.bitmap));
    }
}

// What is wrong with where a value is written on the bitmap, empty when
// nothing is. The text's cell is 15 pixels high and taken as 7.5 pixels a
// character, which no digit string of 10-point Arial exceeds. It must stand
// on white, with room for DrawInRect's 5-pixel shift up and left, and have
// its line (dimension line, leader shoulder or table rule) 17 pixels from
// its top edge all along.
QString Placement(const QImage& bitmap, const SQuotaInfo& q, const QString& text) {
    const int w = int(std::ceil(7.5 * text.size()));
    const bool vertical = q.Orientamento != 0;
    const QRect clear = vertical ? QRect(QPoint(q.PosX - 7, q.PosY - w - 7), QPoint(q.PosX + 15, q.PosY + 2))
                                 : QRect(QPoint(q.PosX - 7, q.PosY - 7), QPoint(q.PosX + w + 2, q.PosY + 15));
    const QString where = QStringLiteral("'%1' at %2,%3: ").arg(text).arg(q.PosX).arg(q.PosY);
    if (!bitmap.rect().contains(clear))
        return where + QStringLiteral("off the bitmap");
    for (int y = clear.top(); y <= clear.bottom(); ++y) {
        for (int x = clear.left(); x <= clear.right(); ++x) {
            if (qGray(bitmap.pixel(x, y)) != 255)
                return where + QStringLiteral("drawing at %1,%2").arg(x).arg(y);
        }
    }
    for (int i = 0; i <= w; ++i) {
        const QPoint p = vertical ? QPoint(q.PosX + 17, q.PosY - i) : QPoint(q.PosX + i, q.PosY + 17);
        if (qGray(bitmap.pixel(p)) >= 128)
            return where + QStringLiteral("no line at %1,%2").arg(p.x()).arg(p.y());
    }
    return QString();
}

QRect Cell(const SQuotaInfo& q, const QString& text) {
    const int w = int(std::ceil(7.5 * text.size()));
    return q.Orientamento != 0 ? QRect(q.PosX, q.PosY - w, 15, w) : QRect(q.PosX, q.PosY, w, 15);
}

TEST_F(SampleArchiveTest, EveryValueStandsClearOnItsLine) {
    for (const SampleConfiguration& c : SampleConfigurations()) {
        if (c.bitmap.endsWith(QLatin1String("CONFIGURATION NOT AVAILABLE.bmp")))
            continue;
        SCOPED_TRACE(c.name.toStdString());
        Host host(s_Built->database, Folder(), c);
        const QImage& bitmap = host.Component().m_Dib.Image();
        std::vector<QRect> cells;
        for (const auto& q : host.Component().m_ElencoQuote) {
            if (!Host::IsDrawn(*q))
                continue;
            SCOPED_TRACE(q->IDQuoteDis);
            const QString text = Host::Text(*q);
            EXPECT_EQ(Placement(bitmap, *q, text), QString());
            const QRect cell = Cell(*q, text);
            for (const QRect& other : cells)
                EXPECT_FALSE(cell.intersects(other));
            cells.push_back(cell);
        }
    }
}

TEST_F(SampleArchiveTest, ValuesOfTheConfigurations) {
    struct Case {
        const char* name;
        const char* configuration;
        std::function<void(SampleConfiguration&)> change;
        bool withGeometry;
        int32_t drawing;
        std::vector<std::pair<int32_t, const char*>> drawn;  // null: not drawn
    };
    const auto same = [](SampleConfiguration&) {};
    const Case cases[] = {
        {"coil measures, formulas over them, depth by rows, connections by header",
         "coil-front", same, true, 1,
         {{101, "1250"}, {102, "800"}, {103, "1340"}, {104, "850"}, {105, "140"}, {106, "150"}, {107, "155"},
          {108, "32"}}},
        {"stored values, protrusions from a default row and from the header diameter",
         "coil-front-stored", same, true, 1, {{105, "175"}, {106, "140"}, {107, "160"}, {108, "DN 40"}}},
        {"the TRQ line reads its own rows whatever the geometry",
         "coil-front", [](SampleConfiguration& c) { c.coil.CodiceBatteria = 9; }, true, 1,
         {{104, "870"}, {105, "100"}, {108, "25"}}},
        {"header side: distance of the header axes from the depth, diameter by header",
         "coil-headers-4", same, true, 2, {{104, "850"}, {105, "140"}, {109, "60"}, {110, "35"}}},
        {"section: measures and the connection distance from the finned height",
         "section", same, true, 10,
         {{301, "1600"}, {302, "1100"}, {303, "800"}, {304, "150"}, {305, "100"}, {306, "740"}, {307, nullptr}}},
        {"the channel depth shows with the channel", "section-channel", same, true, 10, {{307, "60"}}},
        {"a stored value reaches a type 0 dimension, not a type 1 one",
         "section-stored", same, true, 10, {{301, "1600"}, {305, "120"}}},
        {"the separator drawing", "section-separator", same, true, 11, {{306, "740"}, {308, "150"}, {309, "100"}}},
        {"the top edge drawing", "section-high-edge", same, true, 13, {{310, "120"}}},
        {"with a geometry drawing 20 becomes 21: two headers, one circuit",
         "connections", same, true, 21, {{311, "50"}, {312, nullptr}, {313, nullptr}, {314, "186"}, {315, nullptr}}},
        {"four headers and two circuits", "connections-4-headers", same, true, 21,
         {{311, nullptr}, {312, "40"}, {313, "2"}, {314, "186"}}},
        {"without a geometry drawing 20 stays", "connections", same, false, 20,
         {{311, nullptr}, {314, "186"}, {315, "50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleConfiguration config = Configuration(QLatin1String(c.configuration));
        c.change(config);
        Host host(s_Built->database, Folder(), config, c.withGeometry);
        EXPECT_EQ(host.Component().GetIDDisegno(), c.drawing);
        for (const auto& [id, text] : c.drawn) {
            SCOPED_TRACE(id);
            EXPECT_EQ(host.Drawn(id).value_or(QStringLiteral("(not drawn)")),
                      text ? QString::fromUtf8(text) : QStringLiteral("(not drawn)"));
        }
    }
}

TEST_F(SampleArchiveTest, PlatesComeFromTheConstructionVariant) {
    SampleConfiguration c = Configuration(QStringLiteral("section-plates"));
    Host host(s_Built->database, Folder(), c);
    EXPECT_EQ(host.Component().GetIDDisegno(), 12);
    EXPECT_EQ(host.Component().m_pOpzioni->PiastreEsterne, 1);
    EXPECT_EQ(host.Component().m_nIDOpzione, 1);
}

TEST_F(SampleArchiveTest, TheDialogsSearchesFindTheStandardDrawings) {
    // The dialog's standard-drawing search by its two boxes "Bordo alto" and
    // "Separatore di gocce", for option 1 of the section category.
    const QString from = QStringLiteral(
        "SELECT [ARCHIVIO DISEGNI].IDIMG \t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON "
        "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON "
        "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t WHERE ((([OPZIONI PER "
        "DISEGNO].IDOPZIONE)= 1) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= 2) AND ");
    struct Case {
        const char* name;
        const char* condition;
        int32_t drawing;  // -1: none
    };
    const Case cases[] = {
        {"neither box", "STANDARD = -1)", 10},
        {"separator", "STANDARD = -1 AND [OPZIONI COSTRUTTIVE PER DISEGNO].SEPARATORE = -1)", 11},
        {"top edge", "BORDOALTO = -1 )", 13},
        {"top edge and separator", "BORDOALTO = -1 AND [OPZIONI COSTRUTTIVE PER DISEGNO].SEPARATORE = -1)", -1},
    };
    ADOConn conn;
    ASSERT_EQ(conn.Open(s_Built->database).message, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, from + QLatin1String(c.condition), adLockOptimistic, adCmdText);
        EXPECT_TRUE(rs.IsOpen());
        EXPECT_EQ(rs.IsEOF() ? -1 : rs.GetFieldValue(0).lVal, c.drawing);
    }
}

TEST_F(SampleArchiveTest, TheDialogsTextsInBothLanguages) {
    struct Case {
        int32_t id;
        const char* italian;
        const char* english;
    };
    const Case cases[] = {
        {22040, "Categoria", "Category"},
        {22050, "Tipo disegno", "Drawing type"},
        {43000, "Piastre esterne", "External plates"},
        {43030, "Bordo alto", "High edge"},
        {43060, "Separatore di gocce", "Droplet separator"},
        {43070, "Bacinella piana", "Flat drip pan"},
        {43080, "Bacinella inclinata", "Inclined drip pan"},
        {43100, "Bacinella intermedia", "Intermediate drip pan"},
    };
    ADOConn conn;
    ASSERT_EQ(conn.Open(s_Built->database).message, QString());
    CLanguage italian;
    CLanguage english;
    ASSERT_TRUE(italian.Open(&conn, QStringLiteral("IT"), true));
    ASSERT_TRUE(english.Open(&conn, QStringLiteral("EN"), true));
    MessageCapture boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QString buffer;
        EXPECT_EQ(QString(italian.GetDescrizione(c.id, buffer)), QLatin1String(c.italian));
        EXPECT_EQ(QString(english.GetDescrizione(c.id, buffer)), QLatin1String(c.english));
    }
    EXPECT_EQ(Join(boxes.Texts()), QString());
}

}  // namespace

// The sample archive as it would have come from Windows: folders written
// with "\" and in other letter cases, extensions in capitals, while the
// files on disk keep their own names. Every configuration paints the same
// picture, and the load tells which file each name matched.
TEST_F(SampleArchiveTest, AnArchiveWithWindowsNamesDrawsTheSamePictures) {
    const QString windows = s_Dir->File(QStringLiteral("windows.db"));
    ASSERT_TRUE(QFile::copy(s_Built->database, windows));
    QFile::setPermissions(windows, QFile::ReadOwner | QFile::WriteOwner);
    const varek::data::Status changed = varek::data::LoadArchive(
        windows, {{QStringLiteral("windows.sql"),
                   QStringLiteral("UPDATE CATEGORIA SET PATH = lower(replace(PATH, '/', '\\'));"
                                  "UPDATE [ARCHIVIO DISEGNI] SET NOMEFILE = replace(NOMEFILE, '.bmp', '.BMP');")}});
    ASSERT_EQ(changed.message, QString());

    const auto paint = [](CVarekTRQ& component) {
        QImage image(900, 700, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CDC dc(&image);
            CRect rect(0, 0, 900, 700);
            component.DrawInRect(&dc, &rect, true, 1);
        }
        return image;
    };
    for (const SampleConfiguration& c : SampleConfigurations()) {
        SCOPED_TRACE(c.name.toStdString());
        MessageCapture boxes;
        Host original(s_Built->database, Folder(), c);
        Host carried(windows, Folder(), c);
        const CVarekTRQ::SCaricamento& load = carried.Component().m_UltimoCaricamento;
        EXPECT_EQ(load.strFile, Folder() + c.bitmap) << Join(load.lstProvati).toStdString();
        EXPECT_EQ(carried.Component().m_bDisegnoDisponibile, original.Component().m_bDisegnoDisponibile);
        if (original.Component().m_bDisegnoDisponibile) {
            EXPECT_EQ(load.strCorrispondenza, Folder() + c.bitmap);
            EXPECT_TRUE(load.lstProvati.last().contains(QLatin1Char('\\'))) << load.lstProvati.last().toStdString();
        }
        EXPECT_EQ(paint(carried.Component()), paint(original.Component()));
        EXPECT_EQ(Join(boxes.Texts()), QString());
    }
}

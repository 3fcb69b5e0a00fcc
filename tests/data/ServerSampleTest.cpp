// The sample archive pushed to a real server, and pulled back to a file:
// every configuration gives the same drawing, tried names, values and
// picture, byte for byte, as on the file it came from; the dialog's
// searches and texts read the same.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "SampleArchive.h"
#include "fixtures/Archives.h"
#include "fixtures/Component.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/PgServer.h"
#include "fixtures/TempDir.h"
#include "framework/DC.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"
#include "varek/data/PgEngine.h"
#include "varek/data/RecordSet.h"

using varek::sample::SampleConfiguration;

namespace {

// What a host shows of one configuration on one archive: the component on
// one connection for all three databases, as the sample test drives it.
struct Shown {
    QStringList load;    // drawing, bitmap, names tried, the Windows match, refusals
    QStringList values;  // each dimension: identifier, place, value, text, condition
    QImage picture;
    QStringList boxes;
};

Shown Show(ADOConn& conn, const QString& folder, SampleConfiguration c) {
    Shown shown;
    MessageCapture boxes;
    const int64_t refusals = conn.Refusals();
    RecordingProvider provider(varek::sample::SampleMeasures());
    CVarekTRQ component(&conn, &conn, folder, &conn, &c.coil, nullptr);
    component.m_nModo = c.mode;
    component.m_nVariante = c.variant;
    component.m_pOpzioni = &c.options;
    const bool set = component.SetDrawingType(c.category, &c.coil, c.drawing, c.calculation);
    component.CreaElencoQuote(&provider, nullptr, true);
    if (c.protrusions) {
        component.ImpostaSporgenzeCollettori(c.coil.Ranghi, c.coil.DatoSporgenze, c.coil.Collettore1,
                                             c.coil.Collettore2, 1, &conn);
    }
    component.GetElencoQuote();
    const CVarekTRQ::SCaricamento& load = component.m_UltimoCaricamento;
    shown.load << QStringLiteral("set %1 drawing %2 available %3")
                      .arg(set)
                      .arg(component.GetIDDisegno())
                      .arg(component.m_bDisegnoDisponibile)
               << load.strFile << load.lstProvati << load.strCorrispondenza << load.strRifiuto
               << QStringLiteral("refusals %1").arg(conn.Refusals() - refusals);
    for (const auto& q : component.m_ElencoQuote) {
        shown.values << QStringLiteral("%1 at %2,%3 (%4): %5 '%6' std %7 cond '%8'=%9 type %10 var %11")
                            .arg(q->IDQuoteDis)
                            .arg(q->PosX)
                            .arg(q->PosY)
                            .arg(q->Orientamento)
                            .arg(q->Valore, 0, 'g', 17)
                            .arg(q->ValoreTesto)
                            .arg(q->ValoreStd, 0, 'g', 17)
                            .arg(q->Cond)
                            .arg(q->ValoreCond, 0, 'g', 17)
                            .arg(q->Type)
                            .arg(q->Variabile);
    }
    shown.picture = QImage(900, 700, QImage::Format_RGB32);
    shown.picture.fill(Qt::white);
    {
        CDC dc(&shown.picture);
        CRect rect(0, 0, 900, 700);
        component.DrawInRect(&dc, &rect, true, 1);
    }
    shown.boxes = boxes.Texts();
    return shown;
}

Shown Show(const QString& archive, const QString& folder, SampleConfiguration c) {
    ADOConn conn;
    const varek::data::Status s = conn.Open(archive);
    EXPECT_EQ(s.message, QString());
    return Show(conn, folder, c);
}

class ServerSampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Dir = new TempDir;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(s_Dir->Path());
        ASSERT_TRUE(built.ok) << built.message.toStdString();
        s_File = new QString(built.database);
        PgServer& server = PgServer::Instance();
        ASSERT_EQ(server.Failure(), QString());
        server.Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE sample"));
        ASSERT_EQ(varek::data::PushArchive(*s_File, server.AdminUri(QStringLiteral("sample"))).message, QString());
        ASSERT_EQ(server.Exec(QStringLiteral("sample"),
                              QStringLiteral("GRANT USAGE ON SCHEMA varek TO reader;"
                                             "GRANT SELECT ON ALL TABLES IN SCHEMA varek TO reader")),
                  QString());
        s_Pulled = new QString(s_Dir->File(QStringLiteral("pulled.db")));
        ASSERT_EQ(varek::data::PullArchive(server.ReaderUri(QStringLiteral("sample")), *s_Pulled).message, QString());
    }
    static void TearDownTestSuite() {
        delete s_Pulled;
        delete s_File;
        delete s_Dir;
    }

    static QString Folder() { return s_Dir->Path() + QLatin1Char('/'); }
    static QString Uri() { return PgServer::Instance().ReaderUri(QStringLiteral("sample")); }

    static TempDir* s_Dir;
    static QString* s_File;
    static QString* s_Pulled;
};

TempDir* ServerSampleTest::s_Dir = nullptr;
QString* ServerSampleTest::s_File = nullptr;
QString* ServerSampleTest::s_Pulled = nullptr;

}  // namespace

TEST_F(ServerSampleTest, EveryConfigurationShowsTheSameOnTheServerAndBack) {
    for (const SampleConfiguration& c : varek::sample::SampleConfigurations()) {
        SCOPED_TRACE(c.name.toStdString());
        const Shown file = Show(*s_File, Folder(), c);
        ASSERT_FALSE(file.values.isEmpty());
        for (const QString& archive : {Uri(), *s_Pulled}) {
            SCOPED_TRACE(varek::data::MaskedConnection(archive).toStdString());
            const Shown other = Show(archive, Folder(), c);
            EXPECT_EQ(other.load, file.load);
            EXPECT_EQ(other.values, file.values);
            // Not EXPECT_EQ: printing two pictures would say nothing.
            EXPECT_TRUE(other.picture == file.picture);
            EXPECT_EQ(other.boxes, file.boxes);
        }
    }
}

// A host keeps its connection: every configuration after every other, twice
// over, reads the same as on the file, whatever the connection kept of the
// loads before (prepared statements, stored queries, statements sent ahead).
TEST_F(ServerSampleTest, ALongLivedConnectionShowsEachConfigurationAsTheFile) {
    ADOConn server;
    ASSERT_EQ(server.Open(Uri()).message, QString());
    for (int round = 1; round <= 2; ++round) {
        for (const SampleConfiguration& c : varek::sample::SampleConfigurations()) {
            SCOPED_TRACE(QStringLiteral("round %1: %2").arg(round).arg(c.name).toStdString());
            const Shown file = Show(*s_File, Folder(), c);
            const Shown other = Show(server, Folder(), c);
            EXPECT_EQ(other.load, file.load);
            EXPECT_EQ(other.values, file.values);
            EXPECT_TRUE(other.picture == file.picture);
            EXPECT_EQ(other.boxes, file.boxes);
        }
    }
}

TEST_F(ServerSampleTest, TheDialogsSearchesAndTextsReadTheSame) {
    const QString from = QStringLiteral(
        "SELECT [ARCHIVIO DISEGNI].IDIMG \t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON "
        "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON "
        "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t WHERE ((([OPZIONI PER "
        "DISEGNO].IDOPZIONE)= 1) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= 2) AND ");
    const QStringList statements = {
        from + QStringLiteral("STANDARD = -1)"),
        from + QStringLiteral("STANDARD = -1 AND [OPZIONI COSTRUTTIVE PER DISEGNO].SEPARATORE = -1)"),
        from + QStringLiteral("BORDOALTO = -1 )"),
        QStringLiteral("SELECT [ARCHIVIO DISEGNI].IDIMG, [ARCHIVIO DISEGNI].DESCR, [OPZIONI COSTRUTTIVE PER "
                       "DISEGNO].CIRCUITO1, [OPZIONI COSTRUTTIVE PER DISEGNO].SFIATI, [OPZIONI COSTRUTTIVE PER "
                       "DISEGNO].PIASTREEST FROM (OPZIONI INNER JOIN ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER "
                       "DISEGNO] ON [ARCHIVIO DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) ON OPZIONI.IDOPZIONE = "
                       "[OPZIONI PER DISEGNO].IDOPZIONE) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON [ARCHIVIO "
                       "DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG WHERE ((([OPZIONI PER "
                       "DISEGNO].IDOPZIONE)=1) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)=2)) ORDER BY [ARCHIVIO "
                       "DISEGNI].[ORDER]"),
        QStringLiteral("SELECT * FROM CATEGORIA"),
    };
    const auto read = [&](const QString& archive) {
        ADOConn conn;
        EXPECT_EQ(conn.Open(archive).message, QString());
        QStringList seen;
        for (const QString& statement : statements) {
            ADORecSet rs(&conn);
            rs.Open(adOpenKeyset, statement, adLockOptimistic, adCmdText);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList row;
                for (int i = 0; i < static_cast<int>(rs.Columns().size()); ++i)
                    row << rs.Columns()[static_cast<size_t>(i)].name + QLatin1Char('=') + Describe(rs.GetFieldValue(i));
                seen << row.join(QLatin1Char(' '));
            }
            seen << QStringLiteral("--");
        }
        {
            ADORecSet rs(&conn);
            const std::vector<CVariant> category = {CVariant::I4(2)};
            rs.OpenQuery(adOpenStatic, QStringLiteral("OPZIONI PER CATEGORIA"), &category, adLockReadOnly);
            seen << Walk(rs);
        }
        for (const char* language : {"IT", "EN"}) {
            CLanguage texts;
            EXPECT_TRUE(texts.Open(&conn, QString::fromLatin1(language), true));
            for (const int32_t id : {22040, 22050, 43000, 43030, 43060, 43100, 99999}) {
                QString buffer;
                seen << QString(texts.GetDescrizione(id, buffer));
            }
        }
        seen << QStringLiteral("refusals %1").arg(conn.Refusals());
        return seen;
    };
    MessageCapture boxes;
    const QStringList file = read(*s_File);
    EXPECT_EQ(read(Uri()), file);
    EXPECT_TRUE(file.contains(QStringLiteral("Bordo alto")));
    EXPECT_TRUE(file.contains(QStringLiteral("refusals 0")));
    EXPECT_EQ(boxes.Texts(), QStringList());
}

// One of the hosts below, in a process of its own: shows the sample's
// configurations in turn, on the server, until its time is up, and fails at
// the first that does not show as on the file. Run only by that test.
TEST(ServerHost, DISABLED_ShowsConfigurationsUntilItsTimeIsUp) {
    const QString uri = qEnvironmentVariable("VAREK_HOST_URI");
    const QString file = qEnvironmentVariable("VAREK_HOST_FILE");
    const QString folder = qEnvironmentVariable("VAREK_HOST_FOLDER");
    const int seconds = qEnvironmentVariableIntValue("VAREK_HOST_SECONDS");
    ASSERT_FALSE(uri.isEmpty());
    const std::vector<SampleConfiguration> all = varek::sample::SampleConfigurations();
    std::vector<Shown> expected;
    for (const SampleConfiguration& c : all)
        expected.push_back(Show(file, folder, c));
    QElapsedTimer clock;
    clock.start();
    int loads = 0;
    for (size_t i = static_cast<size_t>(QCoreApplication::applicationPid()) % all.size();
         clock.elapsed() < seconds * 1000; i = (i + 1) % all.size()) {
        SCOPED_TRACE(all[i].name.toStdString());
        const Shown shown = Show(uri, folder, all[i]);
        ASSERT_EQ(shown.load, expected[i].load);
        ASSERT_EQ(shown.values, expected[i].values);
        ASSERT_TRUE(shown.picture == expected[i].picture);
        ASSERT_EQ(shown.boxes, expected[i].boxes);
        ++loads;
    }
    std::printf("loads %d\n", loads);
}

// 32 hosts, each a process of its own (the library is used from one thread
// per process), load drawings from the one server at once for a few
// seconds: each of them shows every configuration as on the file.
TEST_F(ServerSampleTest, ThirtyTwoHostsLoadAtOnce) {
    constexpr int kHosts = 32;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VAREK_HOST_URI"), Uri());
    env.insert(QStringLiteral("VAREK_HOST_FILE"), *s_File);
    env.insert(QStringLiteral("VAREK_HOST_FOLDER"), Folder());
    env.insert(QStringLiteral("VAREK_HOST_SECONDS"), QStringLiteral("3"));
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < kHosts; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ServerHost.DISABLED_ShowsConfigurationsUntilItsTimeIsUp"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
        hosts.push_back(std::move(p));
    }
    for (int i = 0; i < kHosts; ++i) {
        SCOPED_TRACE(i);
        QProcess& p = *hosts[static_cast<size_t>(i)];
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << varek::data::MaskedMessage(Uri(), out).toStdString();
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("loads [1-9]")))) << out.toStdString();
    }
}

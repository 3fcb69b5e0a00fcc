#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "SampleArchive.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing: " + path.toUtf8());
}

// A PDF without the moment it was written, which is all that tells two
// writes of one page apart.
QByteArray WithoutDate(QByteArray pdf) {
    const QByteArray key("/CreationDate (");
    const int at = pdf.indexOf(key);
    if (at >= 0)
        pdf.remove(at, pdf.indexOf(')', at) + 1 - at);
    return pdf;
}

class BatchToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Dir = new TempDir;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(s_Dir->Path());
        ASSERT_TRUE(built.ok) << built.message.toStdString();
    }
    static void TearDownTestSuite() { delete s_Dir; }

    static QString Db() { return s_Dir->File(QStringLiteral("archive.db")); }
    static QString Base() { return s_Dir->Path() + QLatin1Char('/'); }

    ToolRun Batch(const QByteArray& jobs, const QStringList& more) const {
        const QString file = m_Dir.Write(QStringLiteral("jobs.jsonl"), jobs);
        return Varek(QStringList{QStringLiteral("batch"), QStringLiteral("--db"), Db(), QStringLiteral("--bitmaps"),
                                 Base(), file, QStringLiteral("--out"), Out()} +
                     more);
    }
    QString Out() const { return m_Dir.File(QStringLiteral("out")); }

    static TempDir* s_Dir;
    TempDir m_Dir;
};

TempDir* BatchToolTest::s_Dir = nullptr;

// Each job's picture against varek render's of the same options, in every
// format, on several threads at once.
TEST_F(BatchToolTest, EveryPictureIsWhatRenderWrites) {
    struct Case {
        const char* name;
        const char* job;
        QStringList render;
    };
    const Case cases[] = {
        {"coil-front", R"({"category": 1, "name": "coil-front"})", {"--category", "1"}},
        {"four circuits with measures",
         R"({"name": "four", "category": 1, "drawing": 1, "geom": {"NC": 4, "CircuitiPA": 4}, "measure": {"101": 1250, "102": 800}})",
         {"--category", "1", "--drawing", "1", "--geom", "CircuitiPA=4,NC=4", "--measure", "101=1250", "--measure",
          "102=800"}},
        {"stored values and protrusions",
         R"({"name": "stored", "category": 1, "drawing": 1, "calc": 1001, "stored": true, "protrusions": true, "geom": {"Collettore2": 3}})",
         {"--category", "1", "--drawing", "1", "--calc", "1001", "--stored", "--protrusions", "--geom",
          "Collettore2=3"}},
        {"section without values",
         R"({"name": "section", "category": 2, "mode": 0, "no-dims": true})",
         {"--category", "2", "--mode", "0", "--no-dims"}},
        {"the placeholder",
         R"({"name": "unavailable", "category": 1, "drawing": 2, "geom": {"NCOLL": 3}})",
         {"--category", "1", "--drawing", "2", "--geom", "NCOLL=3"}},
    };
    QByteArray jobs;
    for (const Case& c : cases)
        jobs += QByteArray(c.job) + '\n';
    for (const char* format : {"png", "svg", "pdf"}) {
        SCOPED_TRACE(format);
        const QString sheet = m_Dir.File(QStringLiteral("sheet.pdf"));
        const ToolRun r = Batch(jobs, {"-j", "3", "--format", format, "--fit", "640x480", "--json", "--sheet", sheet});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // A page for each job; Qt's writer names each "/Type /Page" and
        // their tree "/Type /Pages".
        const QByteArray pdf = Bytes(sheet);
        EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), qsizetype(std::size(cases)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString name = QJsonDocument::fromJson(c.job).object()[QStringLiteral("name")].toString();
            const QString expected = m_Dir.File(name + QStringLiteral(".expected.") + QLatin1String(format));
            const ToolRun render = Varek(QStringList{QStringLiteral("render"), QStringLiteral("--db"), Db(),
                                                     QStringLiteral("--bitmaps"), Base(), QStringLiteral("--fit"),
                                                     QStringLiteral("640x480"), QStringLiteral("-o"), expected} +
                                         c.render);
            ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
            const QByteArray batch = Bytes(QDir(Out()).filePath(name + QLatin1Char('.') + QLatin1String(format)));
            // Not EXPECT_EQ: printing two pictures would say nothing.
            if (QLatin1String(format) == QLatin1String("pdf"))
                EXPECT_TRUE(WithoutDate(batch) == WithoutDate(Bytes(expected)));
            else
                EXPECT_TRUE(batch == Bytes(expected));
        }
        QDir(Out()).removeRecursively();
    }
}

// Bad lines fail their jobs alone, the report keeps the order of the lines,
// and a second run with --skip-existing leaves what is there.
TEST_F(BatchToolTest, BadLinesFailTheirJobsAndTheReportFollowsTheLines) {
    const QByteArray jobs =
        "{\"variant\": 1, \"category\": 1}\n"
        "\n"
        "{\"category\": 1, \"mode\": \"x\"}\n"
        "not json\n"
        "{\"category\": 1, \"colour\": \"red\"}\n"
        "{\"category\": 1, \"drawing\": 2, \"geom\": {\"NCOLL\": 3}, \"stored\": false}\n";
    const ToolRun r = Batch(jobs, {"--json", "-j", "2"});
    EXPECT_EQ(r.exitCode, 1);
    const QString first = QDir(Out()).filePath(QStringLiteral("category1_drawing-1_variant1.png"));
    const QString last = QDir(Out()).filePath(QStringLiteral("category1_drawing2_variant1_geom-NCOLL=3.png"));
    EXPECT_EQ(r.out,
              QStringLiteral("{\"line\": 1, \"name\": \"category1_drawing-1_variant1\", \"file\": \"%1\", \"result\": "
                             "\"rendered\", \"placeholder\": false, \"message\": \"\"}\n"
                             "{\"line\": 3, \"name\": \"category1_drawing-1_variant1_modex\", \"file\": \"\", "
                             "\"result\": \"failed\", \"placeholder\": "
                             "false, \"message\": \"--mode: not a whole number: \\\"x\\\"\"}\n"
                             "{\"line\": 4, \"name\": \"\", \"file\": \"\", \"result\": \"failed\", \"placeholder\": "
                             "false, \"message\": \"not JSON at character 2: illegal value\"}\n"
                             "{\"line\": 5, \"name\": \"\", \"file\": \"\", \"result\": \"failed\", \"placeholder\": "
                             "false, \"message\": \"unknown key \\\"colour\\\"\"}\n"
                             "{\"line\": 6, \"name\": \"category1_drawing2_variant1_geom-NCOLL=3\", \"file\": \"%2\", "
                             "\"result\": \"rendered\", \"placeholder\": true, \"message\": \"\"}\n")
                  .arg(first, last));
    QStringList err = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    err.sort();
    EXPECT_EQ(err.join(QLatin1Char('\n')),
              QStringLiteral("varek batch: 2 rendered, 3 failed\n"
                             "varek batch: line 3: --mode: not a whole number: \"x\"\n"
                             "varek batch: line 4: not JSON at character 2: illegal value\n"
                             "varek batch: line 5: unknown key \"colour\""));
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), (QStringList{QFileInfo(first).fileName(), QFileInfo(last).fileName()}))
        << "no temporary file is left";

    QFile::remove(last);
    QFile::resize(first, 10);
    const ToolRun again = Batch(jobs, {"--json", "--skip-existing"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(Bytes(first).size(), 10) << "left as it was";
    EXPECT_TRUE(QFileInfo::exists(last)) << "the missing one written again";
    EXPECT_TRUE(again.out.startsWith(
        QStringLiteral("{\"line\": 1, \"name\": \"category1_drawing-1_variant1\", \"file\": \"%1\", "
                       "\"result\": \"rendered\", \"placeholder\": false, \"message\": \"kept: "
                       "the file was there\"}\n")
            .arg(first)))
        << again.out.toStdString();
}

// A picture takes its name whole or not at all: it replaces an earlier file,
// a write that fails leaves the folder as it was, and no temporary file
// stays beside the pictures.
TEST_F(BatchToolTest, APictureIsNamedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        qint64 fileSizeLimit;
        QStringList written;  // besides the folder in the way
        const char* err;
    };
    // A limit on file sizes stands in for a full disk: every picture of the
    // sample is larger, and each write past it fails.
    const Case kCases[] = {
        {"replacing, and a folder in the way",
         0,
         {"a.png", "b.png"},
         "varek batch: 2 rendered, 1 failed\n"
         "varek batch: line 3: cannot write %1/in-the-way.png: Is a directory"},
        {"a full disk",
         2048,
         {"a.png"},
         "varek batch: 0 rendered, 3 failed\n"
         "varek batch: line 1: cannot write %1/a.png: File too large\n"
         "varek batch: line 2: cannot write %1/b.png: File too large\n"
         "varek batch: line 3: cannot write %1/in-the-way.png: File too large"},
    };
    const QByteArray jobs =
        "{\"name\": \"a\", \"category\": 1, \"drawing\": 2, \"geom\": {\"NCOLL\": 4}}\n"
        "{\"name\": \"b\", \"category\": 1, \"drawing\": 2, \"geom\": {\"NCOLL\": 4}}\n"
        "{\"name\": \"in-the-way\", \"category\": 1}\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QDir(Out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QDir(Out()).filePath(QStringLiteral("in-the-way.png"))));
        m_Dir.Write(QStringLiteral("out/a.png"), "earlier");
        const QString file = m_Dir.Write(QStringLiteral("jobs.jsonl"), jobs);
        const ToolRun r = Varek(
            QStringList{QStringLiteral("batch"), QStringLiteral("--db"), Db(), QStringLiteral("--bitmaps"), Base(),
                        file, QStringLiteral("--out"), Out(), QStringLiteral("-j"), QStringLiteral("2")},
            {}, {}, {60000, c.fileSizeLimit});
        EXPECT_EQ(r.exitCode, 1);
        QStringList err = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        err.sort();
        EXPECT_EQ(err.join(QLatin1Char('\n')), QString::fromUtf8(c.err).arg(Out()));
        EXPECT_EQ(QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.written + QStringList{QStringLiteral("in-the-way.png")});
        const QByteArray a = Bytes(QDir(Out()).filePath(QStringLiteral("a.png")));
        if (c.written.contains(QStringLiteral("b.png")))
            EXPECT_TRUE(a == Bytes(QDir(Out()).filePath(QStringLiteral("b.png")))) << "the earlier file replaced";
        else
            EXPECT_EQ(a, QByteArray("earlier"));
    }
}

// A batch killed while it writes leaves only whole pictures, each named
// after its bytes were all written, and no temporary file.
TEST_F(BatchToolTest, AKilledBatchLeavesWholePicturesOnly) {
    QByteArray jobs;
    for (int i = 0; i < 400; ++i)
        jobs += "{\"name\": \"p" + QByteArray::number(i) +
                "\", \"category\": 1, \"drawing\": 1, \"geom\": {\"NC\": " + QByteArray::number(1 + i % 4) + "}}\n";
    const QString file = m_Dir.Write(QStringLiteral("jobs.jsonl"), jobs);
    QProcess batch;
    batch.start(QStringLiteral(VAREK_TOOL),
                {QStringLiteral("batch"), QStringLiteral("--db"), Db(), QStringLiteral("--bitmaps"), Base(), file,
                 QStringLiteral("--out"), Out(), QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--width"),
                 QStringLiteral("4000")});
    ASSERT_TRUE(batch.waitForStarted());
    // Killed once a few pictures have their names, while others are written.
    // Pictures this large keep the whole batch at several seconds, so the
    // kill comes before its end however late this process is scheduled
    // (small ones on four threads were all written within half a second).
    QElapsedTimer waited;
    waited.start();
    while (QDir(Out()).entryList(QDir::Files).size() < 20 && waited.elapsed() < 60000 &&
           batch.state() == QProcess::Running)
        QThread::msleep(2);
    batch.kill();
    ASSERT_TRUE(batch.waitForFinished());
    const QStringList left = QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_GE(left.size(), 20);
    EXPECT_LT(left.size(), 400) << "killed before the end";
    // A PNG ends with its IEND chunk: its length 0, type and CRC.
    const QByteArray end = QByteArray::fromHex("0000000049454e44ae426082");
    for (const QString& name : left) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(QLatin1Char('p')) && name.endsWith(QLatin1String(".png")));
        EXPECT_TRUE(Bytes(QDir(Out()).filePath(name)).endsWith(end));
    }
}

TEST_F(BatchToolTest, BadInputStopsTheBatch) {
    struct Case {
        const char* name;
        QStringList args;
        const char* err;
    };
    const QString jobs = m_Dir.Write(QStringLiteral("jobs.jsonl"), "{\"category\": 1}\n");
    const Case cases[] = {
        {"an archive that is not there",
         {"--db", "missing.db", jobs, "--out", "o"},
         "varek batch: --db: missing.db: no such file\n"},
        {"another format",
         {"--db", Db(), jobs, "--out", "o", "--format", "gif"},
         "varek batch: --format: png, pdf or svg, got gif\n"},
        {"no jobs file", {"--db", Db(), "--out", "o"}, "varek batch: missing JOBS.jsonl\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(QStringList{QStringLiteral("batch")} + c.args, {}, m_Dir.Path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, QLatin1String(c.err));
        EXPECT_FALSE(QFileInfo::exists(m_Dir.File(QStringLiteral("o/category1_drawing-1_variant1.png"))));
    }
}

}  // namespace

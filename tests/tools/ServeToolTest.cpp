// varek serve as a client sees it: a real server process on a free
// loopback port, its answers against what varek render, resolve and values
// write for the same configuration.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <type_traits>

#include <httplib.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "Fields.h"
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
std::string WithoutDate(std::string pdf) {
    const std::string key("/CreationDate (");
    const size_t at = pdf.find(key);
    if (at != std::string::npos)
        pdf.erase(at, pdf.find(')', at) + 1 - at);
    return pdf;
}

// varek serve on args, running until Stop.
class ServeProcess {
public:
    // Its stderr goes to a file: a pipe no one reads would fill with the
    // log lines and stop the server.
    explicit ServeProcess(const QStringList& args, const QString& workingDirectory = {})
        : m_Log(m_Dir.File(QStringLiteral("serve.log"))) {
        m_Process.setStandardErrorFile(m_Log);
        m_Process.setWorkingDirectory(workingDirectory);
        m_Process.start(
            QStringLiteral(VAREK_TOOL),
            QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        for (int i = 0; m_nPort == 0 && i < 2000 && m_Process.state() != QProcess::NotRunning; ++i) {
            const QRegularExpressionMatch m = listening.match(Err());
            if (m.hasMatch())
                m_nPort = m.captured(1).toInt();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ServeProcess() {
        if (m_Process.state() != QProcess::NotRunning) {
            m_Process.kill();
            m_Process.waitForFinished();
        }
    }

    int Port() const { return m_nPort; }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", m_nPort);
        c.set_read_timeout(60, 0);
        return c;
    }
    qint64 Pid() const { return m_Process.processId(); }

    // SIGTERM; the exit code, -1 when it crashed or did not end.
    int Stop() {
        ::kill(pid_t(m_Process.processId()), SIGTERM);
        if (!m_Process.waitForFinished(30000) || m_Process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_Process.exitCode();
    }
    // What it wrote on stderr so far.
    QString Err() const { return QString::fromUtf8(Bytes(m_Log)); }

private:
    TempDir m_Dir;
    QString m_Log;
    QProcess m_Process;
    int m_nPort = 0;
};

// A configuration of the sample as render's arguments and as a query.
struct Configuration {
    QString name;
    QStringList render;
    std::string query;
};

template <typename Record>
void AddFields(Configuration& c, Record r, const char* option) {
    QStringList render, query;
    varek::cli::ForEachField(r, [&](const char* name, const auto& value) {
        QString text;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            text = value;
        else
            text = QString::number(value);
        render << QLatin1String(name) + QLatin1Char('=') + text;
        query << QLatin1String(name) + QLatin1Char(':') + text;
    });
    c.render << QStringLiteral("--") + QLatin1String(option) << render.join(QLatin1Char(','));
    c.query += std::string("&") + option + "=" + query.join(QLatin1Char(',')).toStdString();
}

Configuration FromSample(const varek::sample::SampleConfiguration& s) {
    Configuration c;
    c.name = s.name;
    const std::pair<const char*, int32_t> numbers[] = {{"category", s.category},
                                                       {"drawing", s.drawing},
                                                       {"mode", s.mode},
                                                       {"variant", s.variant},
                                                       {"calc", s.calculation}};
    for (const auto& [name, value] : numbers) {
        c.render << QStringLiteral("--") + QLatin1String(name) << QString::number(value);
        c.query += std::string(c.query.empty() ? "" : "&") + name + "=" + std::to_string(value);
    }
    AddFields(c, s.coil, "geom");
    AddFields(c, s.options, "opt");
    QStringList measures;
    for (const auto& [id, value] : varek::sample::SampleMeasures()) {
        c.render << QStringLiteral("--measure") << QStringLiteral("%1=%2").arg(id).arg(value, 0, 'g', 17);
        measures << QStringLiteral("%1:%2").arg(id).arg(value, 0, 'g', 17);
    }
    c.query += "&measure=" + measures.join(QLatin1Char(',')).toStdString();
    if (s.calculation != -1) {
        c.render << QStringLiteral("--stored");
        c.query += "&stored=1";
    }
    if (s.protrusions) {
        c.render << QStringLiteral("--protrusions");
        c.query += "&protrusions=1";
    }
    return c;
}

// Runs varek with each list of arguments, several at once; the runs in
// their order.
std::vector<ToolRun> VarekAll(const std::vector<QStringList>& calls) {
    std::vector<ToolRun> runs(calls.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < calls.size();)
                runs[i] = Varek(calls[i]);
        });
    for (std::thread& t : threads)
        t.join();
    return runs;
}

// Runs statements on the archive at path with SQLite itself.
void Execute(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class ServeToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Dir = new TempDir;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(s_Dir->Path());
        ASSERT_TRUE(built.ok) << built.message.toStdString();
        s_Server = new ServeProcess({QStringLiteral("--db"), Db(), QStringLiteral("--bitmaps"), Base()});
        ASSERT_NE(s_Server->Port(), 0) << s_Server->Err().toStdString();
    }
    static void TearDownTestSuite() {
        delete s_Server;
        delete s_Dir;
    }

    static QString Db() { return s_Dir->File(QStringLiteral("archive.db")); }
    static QString Base() { return s_Dir->Path() + QLatin1Char('/'); }
    static QStringList Archive() { return {QStringLiteral("--db"), Db(), QStringLiteral("--bitmaps"), Base()}; }

    static TempDir* s_Dir;
    static ServeProcess* s_Server;
    TempDir m_Dir;
};

TempDir* ServeToolTest::s_Dir = nullptr;
ServeProcess* ServeToolTest::s_Server = nullptr;

TEST_F(ServeToolTest, EveryConfigurationInEveryFormatIsWhatRenderWrites) {
    struct Format {
        const char* name;
        const char* type;
    };
    const Format formats[] = {{"png", "image/png"}, {"svg", "image/svg+xml"}, {"pdf", "application/pdf"}};
    std::vector<Configuration> configurations;
    for (const auto& s : varek::sample::SampleConfigurations())
        configurations.push_back(FromSample(s));
    std::vector<QStringList> calls;
    for (const Configuration& c : configurations)
        for (const Format& f : formats)
            calls.push_back(QStringList{QStringLiteral("render")} + Archive() + c.render +
                            QStringList{QStringLiteral("-o"), m_Dir.File(c.name + QLatin1Char('.') + f.name)});
    const std::vector<ToolRun> runs = VarekAll(calls);
    httplib::Client client = s_Server->Client();
    size_t i = 0;
    for (const Configuration& c : configurations) {
        for (const Format& f : formats) {
            SCOPED_TRACE(c.name.toStdString() + "." + f.name);
            ASSERT_EQ(runs[i++].exitCode, 0);
            const auto res = client.Get(("/render?" + c.query + "&format=" + f.name).c_str());
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << res->body;
            EXPECT_EQ(res->get_header_value("Content-Type"), f.type);
            EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
            EXPECT_EQ(res->get_header_value("ETag").size(), 34u) << "a quoted tag";
            const QByteArray file = Bytes(m_Dir.File(c.name + QLatin1Char('.') + f.name));
            const std::string expected(file.constData(), size_t(file.size()));
            // Compared whole, not through EXPECT_EQ, which would print the bytes.
            EXPECT_TRUE(WithoutDate(res->body) == WithoutDate(expected))
                << res->body.size() << " bytes served, " << expected.size() << " written";
        }
    }
}

TEST_F(ServeToolTest, ResolveAndValuesAnswerTheJsonOfTheirCommands) {
    const auto sample = varek::sample::SampleConfigurations();
    std::vector<Configuration> configurations;
    for (const char* name : {"coil-front-stored", "coil-headers-3-unavailable", "section-separator"})
        for (const auto& s : sample)
            if (s.name == QLatin1String(name))
                configurations.push_back(FromSample(s));
    ASSERT_EQ(configurations.size(), 3u);
    httplib::Client client = s_Server->Client();
    for (const Configuration& c : configurations) {
        SCOPED_TRACE(c.name.toStdString());
        // resolve takes no values: the query without them.
        QStringList resolveArgs;
        for (int i = 0; i < c.render.size(); ++i) {
            if (c.render[i] == QLatin1String("--measure"))
                ++i;
            else if (c.render[i] != QLatin1String("--stored") && c.render[i] != QLatin1String("--protrusions"))
                resolveArgs << c.render[i];
        }
        std::string resolveQuery = c.query.substr(0, c.query.find("&measure="));
        const ToolRun resolve = Varek(QStringList{QStringLiteral("resolve")} + Archive() + resolveArgs);
        const ToolRun values = Varek(QStringList{QStringLiteral("values")} + Archive() + c.render);
        ASSERT_EQ(resolve.exitCode, 0) << resolve.err.toStdString();
        ASSERT_EQ(values.exitCode, 0) << values.err.toStdString();
        const auto r = client.Get(("/resolve?" + resolveQuery).c_str());
        const auto v = client.Get(("/values?" + c.query).c_str());
        ASSERT_TRUE(r && v);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(QString::fromStdString(r->body), resolve.out);
        EXPECT_EQ(v->status, 200);
        EXPECT_EQ(QString::fromStdString(v->body), values.out);
    }
}

TEST_F(ServeToolTest, BadRequestsGetTheirStatusAndAJsonError) {
    struct Case {
        const char* name;
        const char* target;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"unknown parameter", "/render?category=1&colour=red", 400,
         R"({"error": "unknown parameter \"colour\"", "parameter": "colour"})"},
        {"a parameter of render asked of resolve", "/resolve?category=1&format=png", 400,
         R"({"error": "unknown parameter \"format\"", "parameter": "format"})"},
        {"a file name is no parameter", "/render?category=1&db=/etc/passwd", 400,
         R"({"error": "unknown parameter \"db\"", "parameter": "db"})"},
        {"no category", "/render?drawing=1", 400, R"({"error": "category: missing", "parameter": "category"})"},
        {"category not a number", "/render?category=one", 400,
         R"({"error": "category: not a whole number: \"one\"", "parameter": "category"})"},
        {"a parameter twice", "/render?category=1&category=2", 400,
         R"({"error": "category: given more than once", "parameter": "category"})"},
        {"geom without a colon", "/render?category=1&geom=NC4", 400,
         R"({"error": "geom: expected NAME:VALUE, got \"NC4\"", "parameter": "geom"})"},
        {"geom's unknown field", "/render?category=1&geom=Colour:2", 400,
         R"({"error": "geom: unknown field \"Colour\"", "parameter": "geom"})"},
        {"geom's bad value", "/render?category=1&geom=NC:x", 400,
         R"({"error": "geom NC: not a whole number: \"x\"", "parameter": "geom"})"},
        {"opt's bad value", "/render?category=1&opt=Box:x", 400,
         R"({"error": "opt Box: not a whole number: \"x\"", "parameter": "opt"})"},
        {"measure without a colon", "/values?category=1&measure=101", 400,
         R"({"error": "measure: expected ID:VALUE, got \"101\"", "parameter": "measure"})"},
        {"measure not a number", "/values?category=1&measure=101:1e309", 400,
         R"({"error": "measure: not a number: \"1e309\"", "parameter": "measure"})"},
        {"a switch neither 1 nor 0", "/render?category=1&stored=yes", 400,
         R"({"error": "stored: expected 1 or 0, got \"yes\"", "parameter": "stored"})"},
        {"fit not WxH", "/render?category=1&fit=100", 400,
         R"({"error": "fit: expected WxH, got \"100\"", "parameter": "fit"})"},
        {"fit out of range", "/render?category=1&fit=0x10", 400,
         R"({"error": "fit: sizes from 1 to 20000, got 0x10", "parameter": "fit"})"},
        {"width out of range", "/render?category=1&width=20001", 400,
         R"({"error": "width: from 1 to 20000, got 20001", "parameter": "width"})"},
        {"fit and width", "/render?category=1&fit=10x10&width=10", 400,
         R"({"error": "width: fit and width, one or the other", "parameter": "width"})"},
        {"picture beyond the limit", "/render?category=1&fit=5000x4000", 400,
         R"({"error": "fit: a picture of 5000x4000 pixels, beyond the server's limit of 16000000", "parameter": "fit"})"},
        {"unknown format", "/render?category=1&format=gif", 400,
         R"({"error": "format: expected png, svg or pdf, got \"gif\"", "parameter": "format"})"},
        {"a category without drawings", "/render?category=99", 404, R"({"error": "category 99 has no drawings"})"},
        {"its values", "/values?category=99", 404, R"({"error": "category 99 has no drawings"})"},
        {"no such path", "/archive.db", 404, R"({"error": "no such path: /archive.db"})"},
    };
    httplib::Client client = s_Server->Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = client.Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(res->body, std::string(c.body) + "\n");
        EXPECT_EQ(res->get_header_value("ETag"), "");
    }
    const auto post = client.Post("/render?category=1", "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET");
    EXPECT_EQ(post->body, "{\"error\": \"only GET is served\"}\n");
    // An unknown drawing falls back as render's does: a picture.
    const auto fallback = client.Get("/render?category=1&drawing=777&fit=100x70");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->status, 200);
    const ToolRun render = Varek(QStringList{QStringLiteral("render")} + Archive() +
                                 QStringList{QStringLiteral("--category"), QStringLiteral("1"),
                                             QStringLiteral("--drawing"), QStringLiteral("777"),
                                             QStringLiteral("--fit"), QStringLiteral("100x70"), QStringLiteral("-o"),
                                             m_Dir.File(QStringLiteral("fallback.png"))});
    ASSERT_EQ(render.exitCode, 0);
    EXPECT_TRUE(QByteArray::fromStdString(fallback->body) == Bytes(m_Dir.File(QStringLiteral("fallback.png"))));
}

TEST_F(ServeToolTest, TheTagNamesTheConfigurationAndAMatchGets304) {
    httplib::Client client = s_Server->Client();
    const auto first = client.Get("/render?category=1&geom=NC:2,CircuitiPA:2&fit=200x140");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    // The same configuration in another order, with a number written
    // otherwise, is the same answer.
    const auto reordered = client.Get("/render?fit=200x140&geom=NC:2,CircuitiPA:2&category=01");
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->get_header_value("ETag"), tag);
    EXPECT_TRUE(reordered->body == first->body);
    const auto other = client.Get("/render?category=1&geom=NC:2,CircuitiPA:2&fit=200x140&format=svg");
    ASSERT_TRUE(other);
    EXPECT_NE(other->get_header_value("ETag"), tag);

    const auto notModified = client.Get("/render?category=1&geom=NC:2,CircuitiPA:2&fit=200x140",
                                        {{"If-None-Match", "\"x\", " + tag}});
    ASSERT_TRUE(notModified);
    EXPECT_EQ(notModified->status, 304);
    EXPECT_EQ(notModified->body, "");
    EXPECT_EQ(notModified->get_header_value("ETag"), tag);
    const auto stale = client.Get("/render?category=1&geom=NC:2,CircuitiPA:2&fit=200x140",
                                  {{"If-None-Match", "\"x\""}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    EXPECT_TRUE(stale->body == first->body);
}

TEST_F(ServeToolTest, SixtyFourClientsAtOnceGetEveryAnswerRight) {
    // Small pictures: the load is the number of requests at once.
    std::vector<std::string> targets;
    for (const auto& s : varek::sample::SampleConfigurations())
        if (targets.size() < 8)
            targets.push_back("/render?" + FromSample(s).query + "&fit=240x168");
    std::vector<std::string> expected;
    httplib::Client client = s_Server->Client();
    for (const std::string& t : targets) {
        const auto res = client.Get(t.c_str());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        expected.push_back(res->body);
    }
    constexpr int kClients = 64;
    constexpr int kEach = 2;
    std::atomic<int> right{0};
    std::vector<std::string> failures(kClients);
    std::atomic<int> ready{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client mine = s_Server->Client();
            // All connected before any asks.
            ++ready;
            while (ready.load() < kClients)
                std::this_thread::yield();
            for (int k = 0; k < kEach; ++k) {
                const size_t t = size_t(c * kEach + k) % targets.size();
                const auto res = mine.Get(targets[t].c_str());
                if (!res)
                    failures[c] = "no answer: " + httplib::to_string(res.error());
                else if (res->status != 200)
                    failures[c] = std::to_string(res->status) + " " + res->body;
                else if (res->body != expected[t])
                    failures[c] = "other bytes for " + targets[t];
                else
                    ++right;
            }
        });
    for (std::thread& t : clients)
        t.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(failures[c], "") << "client " << c;
    EXPECT_EQ(right.load(), kClients * kEach);
}

TEST_F(ServeToolTest, AnArchiveReplacedDuringTheLoadGivesAnswersOfOneVersionOrTheOther) {
    // Two versions of the archive that paint differently: the second has
    // its dimensions 60 pixels higher.
    const QString a = m_Dir.File(QStringLiteral("a.db"));
    const QString b = m_Dir.File(QStringLiteral("b.db"));
    const QString live = m_Dir.File(QStringLiteral("live.db"));
    ASSERT_TRUE(QFile::copy(Db(), a));
    ASSERT_TRUE(QFile::copy(Db(), b));
    Execute(b, "UPDATE [QUOTE PARAMETRICHE] SET POSY = POSY - 60");
    ASSERT_TRUE(QFile::copy(a, live));
    const QStringList page{QStringLiteral("--category"), QStringLiteral("1"), QStringLiteral("--fit"),
                           QStringLiteral("300x210")};
    const std::vector<ToolRun> runs = VarekAll({
        QStringList{QStringLiteral("render"), QStringLiteral("--db"), a, QStringLiteral("--bitmaps"), Base(),
                    QStringLiteral("-o"), m_Dir.File(QStringLiteral("a.png"))} +
            page,
        QStringList{QStringLiteral("render"), QStringLiteral("--db"), b, QStringLiteral("--bitmaps"), Base(),
                    QStringLiteral("-o"), m_Dir.File(QStringLiteral("b.png"))} +
            page,
    });
    ASSERT_EQ(runs[0].exitCode, 0);
    ASSERT_EQ(runs[1].exitCode, 0);
    const std::string pictureA = Bytes(m_Dir.File(QStringLiteral("a.png"))).toStdString();
    const std::string pictureB = Bytes(m_Dir.File(QStringLiteral("b.png"))).toStdString();
    ASSERT_NE(pictureA, pictureB);

    ServeProcess server({QStringLiteral("--db"), live, QStringLiteral("--bitmaps"), Base()});
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    constexpr int kClients = 16;
    constexpr int kEach = 8;
    // Answers come faster than a file is copied: each client goes on asking
    // until three versions were put in place, within a bound.
    constexpr int kVersions = 3;
    constexpr int kMostEach = 400;
    std::atomic<bool> loading{true};
    std::atomic<int> replaced{0};
    std::atomic<int> answered{0};
    // The writer puts each version in place as an editor saves: a full copy
    // beside the archive, renamed over it. It waits for more answers than
    // there are clients after each, so that some client asked and was
    // answered while that version stood, however slow the build.
    std::thread writer([&] {
        const QString next = m_Dir.File(QStringLiteral("next.db"));
        for (int i = 0; loading.load(); ++i) {
            QFile::remove(next);
            QFile::copy(i % 2 ? a : b, next);
            ::rename(next.toLocal8Bit().constData(), live.toLocal8Bit().constData());
            ++replaced;
            const int mark = answered.load();
            while (loading.load() && answered.load() - mark <= kClients)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::string> failures(kClients);
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> byTag;  // guarded by mutex
    std::set<std::string> seen;                          // guarded by mutex
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client mine = server.Client();
            for (int k = 0; k < kMostEach && (k < kEach || replaced.load() < kVersions); ++k) {
                const auto res = mine.Get("/render?category=1&fit=300x210");
                ++answered;
                if (!res || res->status != 200) {
                    failures[c] = res ? std::to_string(res->status) + " " + res->body : "no answer";
                    continue;
                }
                if (res->body != pictureA && res->body != pictureB)
                    failures[c] = "a picture of neither version";
                const std::lock_guard<std::mutex> lock(mutex);
                // An archive that changes faster than it is read gives
                // answers without a tag.
                if (res->has_header("ETag"))
                    byTag[res->get_header_value("ETag")].insert(res->body);
                seen.insert(res->body);
            }
        });
    for (std::thread& t : clients)
        t.join();
    loading = false;
    writer.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(failures[c], "") << "client " << c;
    EXPECT_GE(replaced.load(), kVersions);
    // A tag always names one picture.
    EXPECT_FALSE(byTag.empty());
    for (const auto& [tag, pictures] : byTag)
        EXPECT_EQ(pictures.size(), 1u) << tag;

    // The next request sees the version in place now.
    ASSERT_TRUE(QFile::remove(live));
    ASSERT_TRUE(QFile::copy(b, live));
    httplib::Client client = server.Client();
    const auto now = client.Get("/render?category=1&fit=300x210");
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->body == pictureB);
    EXPECT_EQ(server.Stop(), 0);
}

// A name that starts with "file:" is the file of that name, as every command
// opens it, and the answers' version is read off that file.
TEST_F(ServeToolTest, AnArchiveNamedFileColonIsThatFile) {
    ASSERT_TRUE(QFile::copy(Db(), m_Dir.File(QStringLiteral("file:live.db"))));
    ServeProcess server({QStringLiteral("--db"), QStringLiteral("file:live.db"), QStringLiteral("--bitmaps"), Base()},
                        m_Dir.Path());
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    httplib::Client client = server.Client();
    const auto res = client.Get("/render?category=1&fit=300x210");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_TRUE(res->has_header("ETag"));
    EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServeToolTest, AnArchiveThatCannotBeReadGets503AndHealthSaysSo) {
    const QString live = m_Dir.File(QStringLiteral("live.db"));
    ASSERT_TRUE(QFile::copy(Db(), live));
    ServeProcess server({QStringLiteral("--db"), live, QStringLiteral("--bitmaps"), Base()});
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    httplib::Client client = server.Client();
    const auto healthy = client.Get("/health");
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    EXPECT_EQ(healthy->body, "{\"status\": \"ok\"}\n");

    struct Case {
        const char* name;
        const char* content;  // written in the archive's place; null: no file
    };
    const Case cases[] = {{"gone", nullptr}, {"not an archive", "this is no database at all, just text\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(live);
        if (c.content)
            m_Dir.Write(QStringLiteral("live.db"), c.content);
        for (const char* target : {"/health", "/render?category=1", "/resolve?category=1", "/values?category=1"}) {
            SCOPED_TRACE(target);
            const auto res = client.Get(target);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 503);
            EXPECT_EQ(res->body, "{\"error\": \"the archive cannot be read\"}\n");
        }
    }
    QFile::remove(live);
    ASSERT_TRUE(QFile::copy(Db(), live));
    const auto back = client.Get("/render?category=1&fit=100x70");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
    EXPECT_EQ(server.Stop(), 0);
    // The reason is the server's to know: on its stderr, not in the answer.
    EXPECT_TRUE(server.Err().contains(live)) << server.Err().toStdString();
}

// A connection that holds a server thread by sending nothing.
class IdleConnection {
public:
    explicit IdleConnection(int port) {
        m_Socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = ::connect(m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~IdleConnection() { ::close(m_Socket); }
    bool Connected() const { return m_bConnected; }

private:
    int m_Socket = -1;
    bool m_bConnected = false;
};

TEST_F(ServeToolTest, ConnectionsBeyondTheQueueGet503WithRetryAfter) {
    ServeProcess server(Archive() + QStringList{QStringLiteral("--max-requests"), QStringLiteral("1"),
                                                QStringLiteral("--queue"), QStringLiteral("1")});
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    // One connection served, one waiting: the third is beyond the queue.
    IdleConnection served(server.Port());
    // Taken by the server's thread before the next arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    IdleConnection waiting(server.Port());
    ASSERT_TRUE(served.Connected() && waiting.Connected());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Client client = server.Client();
    const auto refused = client.Get("/health");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    EXPECT_EQ(refused->body, "{\"error\": \"too many requests at once, try again\"}\n");
}

TEST_F(ServeToolTest, SigtermAnswersTheRequestsUnderWayAndEndsWithExitCode0) {
    ServeProcess server(Archive());
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    std::atomic<int> status{0};
    std::thread request([&] {
        httplib::Client client = server.Client();
        const auto res = client.Get("/render?category=1&fit=3000x2100");
        status = res ? res->status : -1;
    });
    // The request has arrived once the server counts it in flight.
    httplib::Client probe = server.Client();
    for (int i = 0; i < 2000; ++i) {
        const auto m = probe.Get("/metrics");
        if (m && m->body.find("varek_serve_requests_in_flight 2") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    probe.stop();
    EXPECT_EQ(server.Stop(), 0);
    request.join();
    EXPECT_EQ(status.load(), 200);
    EXPECT_TRUE(server.Err().contains(QStringLiteral("varek serve: stopping")));
}

TEST_F(ServeToolTest, EachRequestHasALogLineAndCountsInTheMetrics) {
    ServeProcess server(Archive());
    ASSERT_NE(server.Port(), 0) << server.Err().toStdString();
    httplib::Client client = server.Client();
    for (const char* target : {"/health", "/health", "/render?category=x", "/render?category=1&fit=50x35"})
        ASSERT_TRUE(client.Get(target));
    const char* const kLines[] = {
        "varek_serve_requests_total{path=\"/health\",status=\"200\"} 2\n",
        "varek_serve_requests_total{path=\"/render\",status=\"200\"} 1\n",
        "varek_serve_requests_total{path=\"/render\",status=\"400\"} 1\n",
        "varek_serve_request_errors_total{path=\"/render\",kind=\"parameter\"} 1\n",
        "varek_serve_request_duration_seconds_count{path=\"/render\"} 2\n",
        "varek_serve_request_duration_seconds_bucket{path=\"/health\",le=\"+Inf\"} 2\n",
        "# TYPE varek_serve_request_duration_seconds histogram\n",
    };
    // A request is counted before its answer is written, so the counts
    // are there for the client's next request; they are asked for until
    // they arrive, for a bounded time, so that a miss shows which line.
    const auto metrics = [&] {
        for (int i = 0;; ++i) {
            auto res = client.Get("/metrics");
            if (!res || i == 500 || std::all_of(std::begin(kLines), std::end(kLines), [&](const char* line) {
                    return res->body.find(line) != std::string::npos;
                }))
                return res;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }();
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    for (const char* line : kLines)
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    EXPECT_EQ(server.Stop(), 0);
    const QRegularExpression logLine(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z GET (\\S+) (\\d{3}) \\d+\\.\\d ms$"));
    QStringList logged;
    for (const QString& line : server.Err().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = logLine.match(line);
        if (m.hasMatch())
            logged << m.captured(1) + QLatin1Char(' ') + m.captured(2);
    }
    const qsizetype asked = logged.removeAll(QStringLiteral("/metrics 200"));
    EXPECT_GE(asked, 1);
    EXPECT_EQ(logged, (QStringList{QStringLiteral("/health 200"), QStringLiteral("/health 200"),
                                   QStringLiteral("/render?category=x 400"),
                                   QStringLiteral("/render?category=1&fit=50x35 200")}));
}

TEST_F(ServeToolTest, BadSettingsAreRefusedAtTheStart) {
    struct Case {
        const char* name;
        QStringList args;
        const char* err;
    };
    const Case cases[] = {
        {"no archive", {"--bitmaps", "/tmp/"}, "varek serve: missing --db ARCHIVE\n"},
        {"no bitmaps", {"--db", "a.db"}, "varek serve: missing --bitmaps DIR\n"},
        {"an address without a port",
         {"--db", "a.db", "--bitmaps", "/tmp/", "--listen", "localhost"},
         "varek serve: --listen: expected HOST:PORT, got \"localhost\"\n"},
        {"no workers", {"--db", "a.db", "--bitmaps", "/tmp/", "-j", "0"}, "varek serve: -j: from 1 to 1024, got 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(QStringList{QStringLiteral("serve")} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, QLatin1String(c.err));
    }
    const ToolRun missing = Varek({QStringLiteral("serve"), QStringLiteral("--db"),
                                   m_Dir.File(QStringLiteral("none.db")), QStringLiteral("--bitmaps"), Base()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("varek serve: --db: "))) << missing.err.toStdString();
}

}  // namespace

// varek batch: the pictures of many configurations at once, one job a
// line, on every core. Each picture is what varek render writes for the
// same options: a job is read against render's own table and painted by its
// code, each thread with its own connections and component.
//
//   varek batch --db archive.db --bitmaps /srv/drawings/ quotation.jsonl --out sheets/ --sheet quotation.pdf
//
// A line: {"category": 1, "variant": 2, "geom": {"NC": 4}, "measure": {"101": 1250}, "name": "pos-10"}.

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <QPicture>
#include <QThread>

#include "Commands.h"
#include "Drawing.h"

#include "framework/MessageBox.h"

namespace varek::cli {

namespace {

// A job's keys that name a value of render's option of the same name, in
// the order a generated name lists them after category, drawing and variant.
const char* const kNumberKeys[] = {"category", "drawing", "variant", "mode", "calc"};
const char* const kObjectKeys[] = {"geom", "opt", "measure"};
const char* const kSwitchKeys[] = {"stored", "protrusions", "no-dims"};

struct Settings {
    QString db, bitmaps, out, format;
    QString sheet;         // the PDF with a page for each job; empty: none
    QStringList pageArgs;  // --fit or --width as render takes them
    bool skipExisting = false;
};

struct Job {
    int line = 0;  // from 1
    QByteArray text;
};

struct Result {
    bool rendered = false;
    bool placeholder = false;
    QString name, file, message;
    // The page for the sheet, recorded so that the sheet's painter plays it
    // on the main thread in the order of the lines, its text still text.
    QPicture page;
    QSize size;
};

QString Scalar(const QJsonValue& v, const QString& key) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    throw UsageError(QStringLiteral("\"%1\": expected a number or a text").arg(key));
}

// The job's object as render's arguments, and the name of its files.
struct Arguments {
    QStringList args;
    QString name;
};

Arguments ReadJob(const QJsonObject& job) {
    Arguments a;
    QStringList parts;
    for (auto it = job.begin(); it != job.end(); ++it) {
        const QString key = it.key();
        const auto known = [&](const auto& keys) {
            return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == QLatin1String(k); });
        };
        if (key != QLatin1String("name") && !known(kNumberKeys) && !known(kObjectKeys) && !known(kSwitchKeys))
            throw UsageError(QStringLiteral("unknown key \"%1\"").arg(key));
    }
    // A generated name always says category, drawing and variant; the
    // others only when given. Keys are read in a fixed order, so a
    // configuration is named alike whatever the order of its line.
    for (const char* key : kNumberKeys) {
        const QString k = QLatin1String(key);
        const QJsonValue v = job.value(k);
        if (v.isUndefined()) {
            if (k == QLatin1String("drawing"))
                parts << QStringLiteral("drawing-1");
            else if (k == QLatin1String("variant"))
                parts << QStringLiteral("variant1");
            continue;
        }
        const QString text = Scalar(v, k);
        a.args << QLatin1String("--") + k << text;
        parts << k + text;
    }
    for (const char* key : kObjectKeys) {
        const QString k = QLatin1String(key);
        const QJsonValue v = job.value(k);
        if (v.isUndefined())
            continue;
        if (!v.isObject())
            throw UsageError(QStringLiteral("\"%1\": expected an object").arg(k));
        // QJsonObject keeps its keys sorted.
        const QJsonObject fields = v.toObject();
        QStringList pairs;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            pairs << it.key() + QLatin1Char('=') + Scalar(it.value(), k + QLatin1Char('.') + it.key());
        if (k == QLatin1String("measure")) {
            for (const QString& pair : pairs)
                a.args << QStringLiteral("--measure") << pair;
        } else if (!pairs.isEmpty()) {
            a.args << QLatin1String("--") + k << pairs.join(QLatin1Char(','));
        }
        for (const QString& pair : pairs)
            parts << k + QLatin1Char('-') + pair;
    }
    for (const char* key : kSwitchKeys) {
        const QString k = QLatin1String(key);
        const QJsonValue v = job.value(k);
        if (v.isUndefined())
            continue;
        if (!v.isBool())
            throw UsageError(QStringLiteral("\"%1\": expected true or false").arg(k));
        if (v.toBool()) {
            a.args << QLatin1String("--") + k;
            parts << k;
        }
    }
    const QJsonValue name = job.value(QStringLiteral("name"));
    if (!name.isUndefined()) {
        if (!name.isString() || name.toString().isEmpty())
            throw UsageError(QStringLiteral("\"name\": expected a text"));
        a.name = name.toString();
        if (a.name.contains(QLatin1Char('/')) || a.name == QLatin1String(".") || a.name == QLatin1String(".."))
            throw UsageError(QStringLiteral("\"name\": a file name, without \"/\": ") + a.name);
    } else {
        a.name = parts.join(QLatin1Char('_'));
        // Only what every file system takes in a name.
        for (QChar& ch : a.name)
            if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != QLatin1Char('-') && ch != QLatin1Char('_') &&
                ch != QLatin1Char('=') && ch != QLatin1Char('.'))
                ch = QLatin1Char('_');
    }
    return a;
}

Result RunJob(const Job& job, const Settings& s) {
    Result r;
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(job.text, &error);
        if (error.error != QJsonParseError::NoError)
            throw UsageError(
                QStringLiteral("not JSON at character %1: %2").arg(error.offset + 1).arg(error.errorString()));
        if (!doc.isObject())
            throw UsageError(QStringLiteral("expected a JSON object"));
        const Arguments a = ReadJob(doc.object());
        r.name = a.name;
        r.file = QDir(s.out).filePath(a.name + QLatin1Char('.') + s.format);
        const bool keep = s.skipExisting && QFileInfo::exists(r.file);
        if (keep)
            r.message = QStringLiteral("kept: the file was there");
        if (keep && s.sheet.isEmpty()) {
            r.rendered = true;
            return r;
        }
        QStringList args = a.args;
        args << QStringLiteral("--db") << s.db << QStringLiteral("-o") << r.file << s.pageArgs;
        if (!s.bitmaps.isEmpty())
            args << QStringLiteral("--bitmaps") << s.bitmaps;
        static const Command render = RenderCommand();
        const Invocation call = Parse(render, args);
        Drawing d;
        Values values;
        d.Read(call);
        values.Read(call);
        const Page page = ReadPage(call);
        d.Set();
        values.Calculate(d);
        if (const std::optional<QString> refusal = d.Refusal())
            throw WorkFailure(*refusal);
        r.placeholder = !d.component->m_bDisegnoDisponibile;
        if (!keep)
            WritePicture(d, page, r.file);
        if (!s.sheet.isEmpty()) {
            r.size = PageSize(d, page);
            CDC dc(&r.page);
            dc.GetPainter()->fillRect(QRect(QPoint(), r.size), Qt::white);
            PaintPage(d, page, dc);
        }
        r.rendered = true;
    } catch (const std::exception& e) {
        r.rendered = false;
        r.message = QString::fromUtf8(e.what());
    }
    return r;
}

// The jobs of a JSON-lines file: every line that is not blank.
std::vector<Job> ReadJobs(const QString& path) {
    const QByteArray text = ReadFile(path);
    std::vector<Job> jobs;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            jobs.push_back({i + 1, lines[i]});
    return jobs;
}

QString Progress(size_t done, size_t failed, size_t total, double seconds) {
    constexpr int kWidth = 30;
    const int filled = total ? int(kWidth * done / total) : kWidth;
    const double rate = seconds > 0 ? done / seconds : 0;
    const QString left = rate > 0 ? QString::number(qRound((total - done) / rate)) + QStringLiteral(" s left")
                                  : QStringLiteral("-");
    return QStringLiteral("[%1%2] %3/%4 done, %5 failed, %6/s, %7")
        .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('-')))
        .arg(done)
        .arg(total)
        .arg(failed)
        .arg(rate, 0, 'f', 1)
        .arg(left);
}

int RunBatch(const Invocation& call) {
    LeaveOutSqliteLocks();
    if (call.Operands().size() != 1)
        throw UsageError(call.Operands().isEmpty() ? QStringLiteral("missing JOBS.jsonl")
                                                   : QStringLiteral("unknown argument ") + call.Operands()[1]);
    Settings s;
    s.db = call.Value("db");
    s.bitmaps = call.Value("bitmaps");
    s.out = call.Value("out");
    s.format = call.IsSet("format") ? call.Value("format") : QStringLiteral("png");
    s.skipExisting = call.IsSet("skip-existing");
    s.sheet = call.Value("sheet");
    if (!s.sheet.isEmpty() && QFileInfo(s.sheet).suffix().toLower() != QLatin1String("pdf"))
        throw UsageError(QStringLiteral("--sheet: the file must end in .pdf: ") + s.sheet);
    if (s.db.isEmpty())
        throw UsageError(QStringLiteral("missing --db FILE"));
    if (s.out.isEmpty())
        throw UsageError(QStringLiteral("missing --out DIR"));
    if (s.format != QLatin1String("png") && s.format != QLatin1String("pdf") && s.format != QLatin1String("svg"))
        throw UsageError(QStringLiteral("--format: png, pdf or svg, got ") + s.format);
    if (call.IsSet("fit") && call.IsSet("width"))
        throw UsageError(QStringLiteral("--fit and --width: one or the other"));
    if (call.IsSet("fit"))
        s.pageArgs << QStringLiteral("--fit") << call.Value("fit");
    if (call.IsSet("width"))
        s.pageArgs << QStringLiteral("--width") << call.Value("width");
    // Refused here, once, rather than by every job.
    ReadPage(Parse(RenderCommand(), s.pageArgs));
    const int threads = call.IntValue("j").value_or(std::max(1, QThread::idealThreadCount()));
    if (threads < 1 || threads > 1024)
        throw UsageError(QStringLiteral("-j: from 1 to 1024, got ") + QString::number(threads));
    {
        // An archive that cannot be opened fails the batch, not each job.
        ADOConn conn;
        const varek::data::Status opened = conn.Open(s.db);
        if (!opened.ok())
            throw UsageError(QStringLiteral("--db: ") + opened.message);
    }
    const std::vector<Job> jobs = ReadJobs(call.Operands().front());
    if (!QDir().mkpath(s.out))
        throw UsageError(QStringLiteral("--out: cannot make the folder ") + s.out);

    // Boxes of jobs on every thread go to stderr, a line each.
    AnswerMessagesOnStderr(QStringLiteral("batch"));

    std::vector<Result> results(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> finished;  // guarded by mutex: indices not yet reported
    PoolThreads workers(std::min<int>(threads, int(jobs.size())), [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            Result r = RunJob(jobs[i], s);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(r);
            finished.push_back(i);
            changed.notify_one();
        }
    });

    // Reported here alone, so that the lines and the bar never interleave.
    const bool bar = isatty(STDERR_FILENO);
    // The sheet's pages follow the lines: a page is written once every
    // earlier job has finished, and dropped then.
    std::optional<OutputFile> sheetFile;
    std::optional<QPdfWriter> sheetPdf;
    QPainter sheetPainter;
    std::vector<bool> reported(jobs.size(), false);
    size_t nextPage = 0;
    const auto writePages = [&] {
        for (; nextPage < jobs.size() && reported[nextPage]; ++nextPage) {
            Result& r = results[nextPage];
            if (!r.rendered || s.sheet.isEmpty())
                continue;
            if (!sheetPdf) {
                sheetFile.emplace(s.sheet);
                sheetPdf.emplace(sheetFile->Device());
                BeginVectorPage(*sheetPdf, r.size);
                if (!sheetPainter.begin(&*sheetPdf))
                    sheetFile->Fail();
            } else {
                BeginVectorPage(*sheetPdf, r.size);
                sheetPdf->newPage();
            }
            sheetPainter.drawPicture(0, 0, r.page);
            r.page = QPicture();
        }
    };
    const auto start = std::chrono::steady_clock::now();
    size_t done = 0;
    size_t failed = 0;
    while (done < jobs.size()) {
        std::vector<size_t> batch;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return !finished.empty(); });
            batch.swap(finished);
        }
        if (bar && !batch.empty())
            std::fputs("\r\033[K", stderr);
        for (const size_t i : batch) {
            ++done;
            reported[i] = true;
            if (!results[i].rendered) {
                ++failed;
                PrintError(QStringLiteral("batch"),
                           QStringLiteral("line %1: %2").arg(jobs[i].line).arg(results[i].message));
            }
        }
        writePages();
        if (bar) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\r\033[K%s", qPrintable(Progress(done, failed, jobs.size(), seconds)));
            std::fflush(stderr);
        }
    }
    workers.Join();
    if (sheetPdf) {
        // The PDF writer finishes the file when its painter ends.
        sheetPainter.end();
        sheetFile->Commit();
    }
    if (bar)
        std::fputs("\n", stderr);
    std::fprintf(stderr, "varek batch: %zu rendered, %zu failed\n", jobs.size() - failed, failed);

    if (call.IsSet("json")) {
        for (size_t i = 0; i < jobs.size(); ++i) {
            const Result& r = results[i];
            Json json;
            json.BeginObject()
                .Key(QStringLiteral("line"))
                .Value(int32_t(jobs[i].line))
                .Key(QStringLiteral("name"))
                .Value(r.name)
                .Key(QStringLiteral("file"))
                .Value(r.rendered ? r.file : QString())
                .Key(QStringLiteral("result"))
                .Value(r.rendered ? "rendered" : "failed")
                .Key(QStringLiteral("placeholder"))
                .Value(r.placeholder)
                .Key(QStringLiteral("message"))
                .Value(r.message)
                .EndObject();
            PrintLine(json.Text());
        }
    }
    return failed ? 1 : 0;
}

}  // namespace

Command BatchCommand() {
    return {"batch",
            nullptr,
            "JOBS.jsonl",
            "render one picture for each configuration of a JSON-lines file, on every core",
            Needs::Fonts,
            {
                {"db", ValueKind::File, "FILE", "the drawing archive"},
                {"bitmaps", ValueKind::Folder, "DIR", "the bitmaps' base folder, ending in /"},
                {"out", ValueKind::Folder, "DIR", "the folder the pictures are written to"},
                {"j", ValueKind::Text, "N", "jobs at once (the number of cores)"},
                {"format", ValueKind::Choice, "png|pdf|svg", "the pictures' format (png)"},
                {"fit", ValueKind::Text, "WxH", "fit each drawing into W by H, as render does (1000x700)"},
                {"width", ValueKind::Text, "W", "draw each at width W from the origin, as render does"},
                {"sheet", ValueKind::File, "FILE.pdf", "also write one PDF with a page for each job, values as text"},
                {"skip-existing", ValueKind::Switch, nullptr, "render only the pictures not yet written"},
                {"json", ValueKind::Switch, nullptr, "report each job as one JSON object a line on stdout"},
            },
            RunBatch};
}

}  // namespace varek::cli

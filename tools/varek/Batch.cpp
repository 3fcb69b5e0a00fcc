// varek batch: the pictures of many configurations at once, one job a
// line, on every core. Each picture is what varek render writes for the
// same options: a job is read against render's own table and painted by its
// code, each thread with its own connections and component.
//
//   varek batch --db archive.db --bitmaps /srv/drawings/ quotation.jsonl --out sheets/ --sheet quotation.pdf
//
// A line: {"category": 1, "variant": 2, "geom": {"NC": 4}, "measure": {"101": 1250}, "name": "pos-10"}.

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <QPicture>
#include <QThread>

#include "Commands.h"
#include "Drawing.h"

#include "framework/MessageBox.h"
#include "tolvex/Dib.h"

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
    // The bytes of file, until a writer has written them.
    QByteArray picture;
    // The page for the sheet, recorded so that the sheet's painter plays it
    // on the main thread in the order of the lines, its text still text.
    // Made only for a sheet: an empty picture allocates a kilobyte, for
    // each of the batch's lines, before the first job starts.
    std::optional<QPicture> page;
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

Result RunJob(const Job& job, const Settings& s, KeptArchives& archives) {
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
        d.kept = &archives;
        Values values;
        d.Read(call);
        values.Read(call);
        const Page page = ReadPage(call);
        d.Set();
        values.Calculate(d);
        if (const std::optional<QString> refusal = d.Refusal())
            throw WorkFailure(*refusal);
        r.placeholder = !d.component->m_bDisegnoDisponibile;
        if (!keep) {
            try {
                r.picture = EncodePicture(d, page, s.format);
            } catch (const WorkFailure& e) {
                throw WorkFailure(QStringLiteral("cannot write ") + r.file + QStringLiteral(": ") +
                                  QString::fromUtf8(e.what()));
            }
        }
        if (!s.sheet.isEmpty()) {
            r.size = PageSize(d, page);
            CDC dc(&r.page.emplace());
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

// The pictures' files, named in groups. A picture is written to an unnamed
// file of the output folder and takes its name only once its bytes are on
// the disk, as OutputFile's files do, so that neither an interrupted batch
// nor a crash of the system leaves half a picture under a name; an unnamed
// file vanishes with the process. OutputFile waits for the disk file by
// file, a millisecond and more once many threads sync at once, which caps a
// batch at what the disk syncs in a second. Here one thread syncs the file
// system once for every file written meanwhile and then names them, while
// the painting threads go on.
class Pictures {
public:
    // done takes each job once its file is named, or with the reason it is
    // not; it is called on the thread that names the files, or on the
    // caller's for a failure found by Write.
    using Done = std::function<void(size_t, Result&&)>;

    explicit Pictures(Done done) : m_Done(std::move(done)), m_Thread([this] { Run(); }) {}
    ~Pictures() { Close(); }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Writes r.picture for r.file and queues the file to be named; waits
    // while MaxWaiting() files wait. In a folder that takes no unnamed files
    // the picture is written through OutputFile at once.
    void Write(size_t index, Result&& r) {
        const QByteArray folder = QFile::encodeName(QFileInfo(r.file).absolutePath());
        const int fd = open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            WriteNamed(r);
            m_Done(index, std::move(r));
            return;
        }
        if (const int error = fd < 0 ? errno : WriteAll(fd, r.picture)) {
            Fail(r, error);
            if (fd >= 0)
                close(fd);
            m_Done(index, std::move(r));
            return;
        }
        r.picture = QByteArray();
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Room.wait(lock, [&] { return m_Waiting.size() < m_nMaxWaiting; });
        m_Waiting.push_back({index, fd, std::move(r)});
        m_Ready.notify_one();
    }

    // No file follows those written: they are named without waiting for
    // others to join them.
    void Hurry() {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_bHurry = true;
        }
        m_Ready.notify_one();
    }

    // Names every file written and waits for the thread.
    void Close() {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_bClosed = true;
        }
        m_Ready.notify_one();
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    struct Waiting {
        size_t index;
        int fd;  // the unnamed file
        Result result;
    };

    static constexpr std::chrono::milliseconds kGroupTime{5};

    // Each waiting file holds a descriptor: half of those the process may
    // open, the rest left to the archive's connections and the bitmaps.
    static size_t MaxWaiting() {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 4096;
        return std::clamp<size_t>(limit.rlim_cur / 2, 16, 4096);
    }

    // 0, or the reason the bytes are not all written.
    static int WriteAll(int fd, const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            // Nothing written without an error: the disk is full.
            if (n == 0)
                return ENOSPC;
            done += n;
        }
        return 0;
    }

    static void Fail(Result& r, int error) {
        r.rendered = false;
        r.message = QStringLiteral("cannot write ") + r.file + QStringLiteral(": ") + qt_error_string(error);
    }

    static void WriteNamed(Result& r) {
        try {
            OutputFile file(r.file);
            if (file.Device()->write(r.picture) != r.picture.size())
                file.Fail();
            file.Commit();
        } catch (const std::exception& e) {
            r.rendered = false;
            r.message = QString::fromUtf8(e.what());
        }
        r.picture = QByteArray();
    }

    // Gives the unnamed file fd the name path, replacing a file of that
    // name; returns 0 or the reason it failed.
    int Name(int fd, const QString& path) {
        const QByteArray source = "/proc/self/fd/" + QByteArray::number(fd);
        const QByteArray target = QFile::encodeName(path);
        if (linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
        // A link never replaces a file, a rename does: the file is linked
        // under a name of its own beside path first.
        const QFileInfo info(path);
        for (;;) {
            const QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                           QStringLiteral(".%1-%2").arg(getpid()).arg(++m_nTemporaries));
            if (linkat(AT_FDCWD, source.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            if (rename(temporary.constData(), target.constData()) == 0)
                return 0;
            const int error = errno;
            unlink(temporary.constData());
            return error;
        }
    }

    void Run() {
        for (;;) {
            std::vector<Waiting> group;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Ready.wait(lock, [&] { return !m_Waiting.empty() || m_bClosed; });
                if (m_Waiting.empty())
                    return;
                // A sync walks every file of the file system that waits for
                // the disk, costing the processor as much as the disk: the
                // files of a few milliseconds are named together.
                m_Ready.wait_until(lock, m_LastSync + kGroupTime,
                                   [&] { return m_bClosed || m_bHurry || m_Waiting.size() >= m_nMaxWaiting; });
                group.swap(m_Waiting);
            }
            m_Room.notify_all();
            m_LastSync = std::chrono::steady_clock::now();
            const int synced = syncfs(group.front().fd) == 0 ? 0 : errno;
            for (Waiting& w : group) {
                if (const int error = synced ? synced : Name(w.fd, w.result.file))
                    Fail(w.result, error);
                close(w.fd);
                m_Done(w.index, std::move(w.result));
            }
        }
    }

    const Done m_Done;
    std::mutex m_Mutex;
    std::condition_variable m_Ready;  // a file waits, or Close
    std::condition_variable m_Room;   // the waiting files were taken
    std::vector<Waiting> m_Waiting;
    const size_t m_nMaxWaiting = MaxWaiting();
    bool m_bClosed = false;
    bool m_bHurry = false;
    // On the naming thread only.
    int m_nTemporaries = 0;
    std::chrono::steady_clock::time_point m_LastSync;
    std::thread m_Thread;  // last: it starts with every member ready
};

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

// Each thread allocates from a glibc arena of its own. Left to itself glibc
// gives the pages an arena frees back to the system at once and maps each
// large image by itself, and every thread faulting them in again queues for
// the lock of the process's memory map behind the one growing its arena: the
// pages are kept for the next job instead, as many as the threads use at
// once. An arena also grows by what a job asks for at a time, each step a
// change of the memory map that the other threads' page faults wait for: it
// grows by 16 MiB at once, reserved, not yet touched.
void KeepFreedPages() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

// Once the jobs have run out every worker is on its last one and no thread
// needs a fresh page again: from then on what the threads free goes back to
// the system, each thread's by that thread, while the last job runs, instead
// of by the process's exit, which the caller waits for, on one core and a
// tenth of a millisecond a megabyte. glibc gives the top of a thread's arena
// back, all but the padding, only when a free of 64 KiB or more reaches it.
void GiveBackFreedPages() {
    static std::once_flag first;
    std::call_once(first, [] {
        mallopt(M_TOP_PAD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        // The free chunks below the tops, of every arena: walked by one
        // worker, since each walking them all would hold the arenas' locks
        // against the last jobs, and the main thread waits for the workers.
        malloc_trim(0);
    });
    void* volatile reaching = malloc(64 * 1024);
    free(reaching);
}

// Qt reads the list of its image format plugins at the first bitmap a
// thread decodes, and matches the family the texts ask for, Arial, to the
// fonts of its database at the first text, each behind a lock, and every
// worker's first page would wait there for them; done on a thread of their
// own once the command line is read, in the order the workers need them,
// they overlap the workers' opening of the archive and loading of the
// bitmaps. The match waits for the font database, which the application
// reads meanwhile.
class ReadAhead {
public:
    ReadAhead()
        : m_Thread(StartAside([] {
              (void)QImageReader::supportedImageFormats();
              (void)QFontMetricsF(QFont(QStringLiteral("Arial"))).height();
          })) {}
    ~ReadAhead() { m_Thread.join(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

private:
    std::thread m_Thread;
};

int RunBatch(const Invocation& call) {
    LeaveOutSqliteLocks();
    KeepFreedPages();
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
    const ReadAhead readAhead;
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

    // The configurations of a quotation share a few drawings.
    const CDibCache bitmaps(kKeptBitmapBytes);
    std::vector<Result> results(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> finished;  // guarded by mutex: indices not yet reported
    size_t published = 0;          // guarded by mutex
    const auto publish = [&](size_t i, Result&& r) {
        const std::lock_guard<std::mutex> lock(mutex);
        // The reporting loop below takes what finished at least five times a
        // second; it is woken at once only for what should not wait: a
        // failure's line, the sheet's pages, the end. Woken for each picture,
        // it would take a core from the painting threads every time.
        const bool now = ++published == jobs.size() || !r.rendered || !s.sheet.isEmpty();
        results[i] = std::move(r);
        finished.push_back(i);
        if (now)
            changed.notify_one();
    };
    const int running = std::min<int>(threads, int(jobs.size()));
    // Before the workers, so that it is closed only after they wrote their
    // last picture.
    Pictures pictures(publish);
    std::atomic<int> idle{0};
    PoolThreads workers(running, [&] {
        {
            // Closed before the pages are given back.
            KeptArchives archives;
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                Result r = RunJob(jobs[i], s, archives);
                if (r.picture.isEmpty())
                    publish(i, std::move(r));
                else
                    pictures.Write(i, std::move(r));
            }
        }
        // The last worker to run out of jobs wrote the last picture; the
        // others give their pages back while it finishes.
        if (++idle == running)
            pictures.Hurry();
        else
            GiveBackFreedPages();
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
            sheetPainter.drawPicture(0, 0, *r.page);
            r.page.reset();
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
    pictures.Close();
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

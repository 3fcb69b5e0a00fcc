// varek serve: render's pictures and the JSON of resolve and values over
// HTTP, for a web shop or a quotation tool that shows drawings. The archive
// and the bitmaps' folder are the server's; a request only chooses the
// configuration, with the parameters of render's options.
//
//   varek serve --db archive.db --bitmaps /srv/drawings/ --listen 127.0.0.1:8080 -j 8
//   curl 'http://127.0.0.1:8080/render?category=1&geom=NC:4,CircuitiPA:4&measure=101:1250&format=svg'
//
// Connections are served by --max-requests threads, with up to --queue more
// waiting; the drawing work runs on -j worker threads, each request on one
// of them with connections and a component of its own, which it opens for
// the request: every request reads one snapshot of the archive's version
// of that moment.

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include "Commands.h"
#include "Drawing.h"

#include "framework/MessageBox.h"
#include "tolvex/Dib.h"
#include "varek/data/PgEngine.h"
#include "varek/data/RecordSet.h"

namespace varek::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    QString db, bitmaps;
    std::string host = "127.0.0.1";
    int port = 8080;
    int workers = 1;
    int maxRequests = 64;  // connections served at once
    int queue = 256;       // connections waiting beyond those
    int64_t maxPixels = 16'000'000;
    int maxRequestBytes = 8192;
    int timeoutSeconds = 30;
    int maxAge = 0;
};

// What a request asks for, one bit each, so that a parameter names the
// endpoints that take it.
enum Endpoint : unsigned { kResolve = 1, kValues = 2, kRender = 4 };

const char* EndpointPath(unsigned endpoint) {
    return endpoint == kResolve ? "/resolve" : endpoint == kValues ? "/values" : "/render";
}

// A parameter a request may not have as given: 400, naming it.
struct BadParameter {
    QString parameter;
    QString message;
};

enum class Kind { Number, Fields, Measures, Switch, Fit, Width, Format };

struct Parameter {
    const char* name;  // as in the query, and render's option of the same name
    Kind kind;
    unsigned endpoints;
};

// In the order their render arguments are made: a configuration has one
// canonical form, whatever the order of its query.
const Parameter kParameters[] = {
    {"category", Kind::Number, kResolve | kValues | kRender},
    {"drawing", Kind::Number, kResolve | kValues | kRender},
    {"mode", Kind::Number, kResolve | kValues | kRender},
    {"variant", Kind::Number, kResolve | kValues | kRender},
    {"calc", Kind::Number, kResolve | kValues | kRender},
    {"geom", Kind::Fields, kResolve | kValues | kRender},
    {"opt", Kind::Fields, kResolve | kValues | kRender},
    {"no-dims", Kind::Switch, kResolve | kValues | kRender},
    {"measure", Kind::Measures, kValues | kRender},
    {"stored", Kind::Switch, kValues | kRender},
    {"protrusions", Kind::Switch, kValues | kRender},
    {"fit", Kind::Fit, kRender},
    {"width", Kind::Width, kRender},
    {"format", Kind::Format, kRender},
};

// A configuration as render's arguments.
struct Query {
    QStringList args;  // without --db and --bitmaps
    QString format = QStringLiteral("png");
    bool width = false;  // the page is a width, not a fit
};

const Command& Render() {
    static const Command render = RenderCommand();
    return render;
}

// "NAME:VALUE,..." as render's "NAME=VALUE,...", every field and value
// checked as render checks them.
template <typename Record>
QString FieldsArgument(const QString& list, const QString& name) {
    if (list.isEmpty())
        return {};
    QStringList pairs;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw UsageError(name + QStringLiteral(": expected NAME:VALUE, got \"") + item + QLatin1Char('"'));
        pairs << item.left(colon) + QLatin1Char('=') + item.mid(colon + 1);
    }
    Record scratch;
    AssignFields(scratch, pairs.join(QLatin1Char(',')), name);
    return pairs.join(QLatin1Char(','));
}

// A usage error of render's own, of an option named as the parameter, as
// "fit: expected WxH, got \"7\"".
QString WithoutDashes(const char* what) {
    QString message = QString::fromUtf8(what);
    if (message.startsWith(QLatin1String("--")))
        message.remove(0, 2);
    return message;
}

Query ReadQuery(const httplib::Params& params, unsigned endpoint) {
    std::map<QString, QString> given;
    for (const auto& [key, value] : params) {
        const QString name = QString::fromStdString(key);
        const auto known = std::find_if(std::begin(kParameters), std::end(kParameters),
                                        [&](const Parameter& p) { return name == QLatin1String(p.name); });
        if (known == std::end(kParameters) || !(known->endpoints & endpoint))
            throw BadParameter{name, QStringLiteral("unknown parameter \"%1\"").arg(name)};
        if (!given.emplace(name, QString::fromStdString(value)).second)
            throw BadParameter{name, name + QStringLiteral(": given more than once")};
    }
    if (!given.count(QStringLiteral("category")))
        throw BadParameter{QStringLiteral("category"), QStringLiteral("category: missing")};
    if (given.count(QStringLiteral("fit")) && given.count(QStringLiteral("width")))
        throw BadParameter{QStringLiteral("width"), QStringLiteral("width: fit and width, one or the other")};

    Query q;
    for (const Parameter& p : kParameters) {
        const QString name = QLatin1String(p.name);
        const auto it = given.find(name);
        if (it == given.end())
            continue;
        const QString& v = it->second;
        const QString flag = QStringLiteral("--") + name;
        try {
            switch (p.kind) {
            case Kind::Number: q.args << flag << QString::number(ParseInt(v, name)); break;
            case Kind::Fields: {
                const QString fields = name == QLatin1String("geom") ? FieldsArgument<geom>(v, name)
                                                                     : FieldsArgument<SOpzioniDisegno>(v, name);
                if (!fields.isEmpty())
                    q.args << flag << fields;
                break;
            }
            case Kind::Measures:
                for (const QString& item : v.isEmpty() ? QStringList() : v.split(QLatin1Char(','))) {
                    const qsizetype colon = item.indexOf(QLatin1Char(':'));
                    if (colon < 0)
                        throw UsageError(name + QStringLiteral(": expected ID:VALUE, got \"") + item + QLatin1Char('"'));
                    const QString assignment = item.left(colon) + QLatin1Char('=') + item.mid(colon + 1);
                    MeasureProvider().Add(assignment);
                    q.args << flag << assignment;
                }
                break;
            case Kind::Switch:
                if (v != QLatin1String("1") && v != QLatin1String("0"))
                    throw UsageError(name + QStringLiteral(": expected 1 or 0, got \"") + v + QLatin1Char('"'));
                if (v == QLatin1String("1"))
                    q.args << flag;
                break;
            case Kind::Fit:
            case Kind::Width:
                ReadPage(Parse(Render(), {flag, v}));
                q.args << flag << v;
                q.width = p.kind == Kind::Width;
                break;
            case Kind::Format:
                if (v != QLatin1String("png") && v != QLatin1String("svg") && v != QLatin1String("pdf"))
                    throw UsageError(name + QStringLiteral(": expected png, svg or pdf, got \"") + v + QLatin1Char('"'));
                q.format = v;
                break;
            }
        } catch (const UsageError& e) {
            throw BadParameter{name, WithoutDashes(e.what())};
        }
    }
    return q;
}

// An answer as the HTTP thread sends it.
struct Reply {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::string error;     // the kind of failure, for the metrics; empty when none
    QString detail;        // what the log line adds about a failure
    bool etag = true;      // the answer is of the configuration and version (not an error)
    std::string tag;       // the entity tag sent with it; empty: none
    bool changed = false;  // the archive changed while it was opened: ask again
};

std::string JsonText(const QString& text) { return text.toUtf8().toStdString(); }

Reply Error(int status, const char* kind, const QString& message, const QString& parameter = {}) {
    Json json;
    json.BeginObject().Key(QStringLiteral("error")).Value(message);
    if (!parameter.isNull())
        json.Key(QStringLiteral("parameter")).Value(parameter);
    json.EndObject();
    Reply r;
    r.status = status;
    r.body = JsonText(json.Text()) + "\n";
    r.error = kind;
    r.etag = false;
    return r;
}

// The archive a client cannot be told about: the reason goes to the log.
Reply Unreadable(const QString& reason) {
    Reply r = Error(503, "archive", QStringLiteral("the archive cannot be read"));
    r.detail = reason;
    return r;
}

// The endpoint's answer, as the command of its name prints it, on the
// calling thread: the component is made here and gone when it returns; the
// connection is the thread's, kept from one request to the next.
std::optional<std::string> ArchiveVersion(const QString& db);

// version is the archive's before the request: the answer is of that
// version, or changed.
Reply Answer(unsigned endpoint, const Query& q, const Settings& s, const std::string& version) {
    QStringList args = q.args;
    args << QStringLiteral("--db") << s.db;
    if (!s.bitmaps.isEmpty())
        args << QStringLiteral("--bitmaps") << s.bitmaps;
    const Invocation call = Parse(Render(), args);
    thread_local KeptArchives archives;
    Drawing d;
    d.kept = &archives;
    Values values;
    d.Read(call);
    values.Read(call);
    const Page page = ReadPage(call);
    bool set = false;
    try {
        set = d.Set();
    } catch (const UsageError& e) {
        // The archive did not open; everything else Set checks was checked
        // with the query.
        return Unreadable(QString::fromUtf8(e.what()));
    }
    if (const std::optional<QString> refusal = d.Refusal())
        return Unreadable(*refusal);
    // The file Set opened and read, whose snapshot the rest reads, is the
    // one of version unless the archive was replaced meanwhile.
    if (!version.empty() && ArchiveVersion(s.db) != version) {
        Reply changed;
        changed.changed = true;
        return changed;
    }
    if (!set)
        return Error(404, "not_found", QStringLiteral("category %1 has no drawings").arg(*d.category));
    Reply r;
    if (endpoint == kResolve) {
        r.body = JsonText(ResolveJson(d, set)) + "\n";
        return r;
    }
    CQuotaList& dims = values.Calculate(d);
    if (const std::optional<QString> refusal = d.Refusal())
        return Unreadable(*refusal);
    if (endpoint == kValues) {
        r.body = JsonText(ValuesJson(d, dims)) + "\n";
        return r;
    }
    const QString parameter = q.width ? QStringLiteral("width") : QStringLiteral("fit");
    QSize size;
    try {
        size = PageSize(d, page);
    } catch (const UsageError& e) {
        return Error(400, "parameter", parameter + QStringLiteral(": ") + QString::fromUtf8(e.what()), parameter);
    }
    if (int64_t(size.width()) * size.height() > s.maxPixels)
        return Error(400, "parameter",
                     QStringLiteral("%1: a picture of %2x%3 pixels, beyond the server's limit of %4")
                         .arg(parameter)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(s.maxPixels),
                     parameter);
    const QByteArray bytes = EncodePicture(d, page, q.format);
    r.body.assign(bytes.constData(), size_t(bytes.size()));
    r.type = q.format == QLatin1String("png")   ? "image/png"
             : q.format == QLatin1String("svg") ? "image/svg+xml"
                                                : "application/pdf";
    return r;
}

// The drawing work's threads. Each runs one request at a time, to its end;
// a request whose caller stopped waiting before it started is dropped.
class Workers {
public:
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i)
            m_Threads.emplace_back([this] { Work(); });
    }
    ~Workers() {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStopping = true;
        }
        m_Changed.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }

    // work's reply, or none when it did not finish by deadline.
    std::optional<Reply> Run(std::function<Reply()> work, Clock::time_point deadline) {
        auto task = std::make_shared<Task>();
        task->work = std::move(work);
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Tasks.push_back(task);
        }
        m_Changed.notify_one();
        std::unique_lock<std::mutex> lock(task->mutex);
        if (!task->done.wait_until(lock, deadline, [&] { return task->finished; })) {
            task->abandoned = true;
            return std::nullopt;
        }
        return std::move(task->reply);
    }

private:
    struct Task {
        std::function<Reply()> work;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;   // guarded by mutex
        bool abandoned = false;  // guarded by mutex
        Reply reply;
    };

    void Work() {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Changed.wait(lock, [&] { return m_bStopping || !m_Tasks.empty(); });
                if (m_Tasks.empty())
                    return;
                task = std::move(m_Tasks.front());
                m_Tasks.pop_front();
            }
            {
                const std::lock_guard<std::mutex> lock(task->mutex);
                if (task->abandoned)
                    continue;
            }
            Reply reply;
            try {
                reply = task->work();
            } catch (const UsageError& e) {
                reply = Error(400, "parameter", QString::fromUtf8(e.what()));
            } catch (const std::exception& e) {
                reply = Error(500, "internal", QStringLiteral("the request failed"));
                reply.detail = QString::fromLocal8Bit(e.what());
            }
            {
                const std::lock_guard<std::mutex> lock(task->mutex);
                task->reply = std::move(reply);
                task->finished = true;
            }
            // Told once the lock is free: the waiter, woken, does not stop
            // at once for the lock this thread would still hold.
            task->done.notify_one();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::shared_ptr<Task>> m_Tasks;  // guarded by m_Mutex
    bool m_bStopping = false;                   // guarded by m_Mutex
    std::vector<std::thread> m_Threads;
};

// Set on the thread that answers connections beyond the queue: each of
// their requests gets 503 at once.
thread_local bool t_bRefusing = false;

// The connections the server accepted: served by a fixed number of threads,
// with a bounded number waiting; those beyond go to a thread that only
// refuses. The HTTP library hands each accepted connection to enqueue, and
// the task closes its connection when it ends.
class ConnectionQueue : public httplib::TaskQueue {
public:
    ConnectionQueue(int threads, int waiting) : m_nWaiting(size_t(waiting)) {
        for (int i = 0; i < threads; ++i)
            m_Threads.emplace_back([this] { Serve(m_Waiting, m_WaitingChanged, false); });
        m_Threads.emplace_back([this] { Serve(m_Refused, m_RefusedChanged, true); });
    }

    void enqueue(std::function<void()> fn) override {
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            waiting = m_Waiting.size() < m_nWaiting;
            (waiting ? m_Waiting : m_Refused).push_back(std::move(fn));
        }
        // One thread of the kind that takes it: waking every thread for
        // each connection kept the cores busy switching at a few hundred
        // new connections a second.
        (waiting ? m_WaitingChanged : m_RefusedChanged).notify_one();
    }

    // Serves every connection already accepted, then ends the threads.
    void shutdown() override {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStopping = true;
        }
        m_WaitingChanged.notify_all();
        m_RefusedChanged.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }

private:
    void Serve(std::deque<std::function<void()>>& tasks, std::condition_variable& changed, bool refusing) {
        t_bRefusing = refusing;
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                changed.wait(lock, [&] { return m_bStopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                fn = std::move(tasks.front());
                tasks.pop_front();
            }
            fn();
        }
    }

    const size_t m_nWaiting;
    std::mutex m_Mutex;
    std::condition_variable m_WaitingChanged, m_RefusedChanged;
    std::deque<std::function<void()>> m_Waiting;  // guarded by m_Mutex
    std::deque<std::function<void()>> m_Refused;  // guarded by m_Mutex
    bool m_bStopping = false;                     // guarded by m_Mutex
    std::vector<std::thread> m_Threads;
};

// Request counts, durations and errors, in Prometheus' text format.
class Metrics {
public:
    void Record(const std::string& path, int status, double seconds, const std::string& error) {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Requests[{path, status}];
        Histogram& h = m_Durations[path];
        for (size_t i = 0; i < std::size(kBuckets); ++i)
            if (seconds <= kBuckets[i])
                ++h.buckets[i];
        ++h.count;
        h.sum += seconds;
        if (!error.empty())
            ++m_Errors[{path, error}];
    }

    std::string Text(int inFlight) const {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        std::string t;
        t += "# HELP varek_serve_requests_total Requests answered, by path and status.\n";
        t += "# TYPE varek_serve_requests_total counter\n";
        for (const auto& [key, n] : m_Requests)
            t += "varek_serve_requests_total{path=\"" + key.first + "\",status=\"" + std::to_string(key.second) +
                 "\"} " + std::to_string(n) + "\n";
        t += "# HELP varek_serve_request_errors_total Requests that failed, by path and kind of failure.\n";
        t += "# TYPE varek_serve_request_errors_total counter\n";
        for (const auto& [key, n] : m_Errors)
            t += "varek_serve_request_errors_total{path=\"" + key.first + "\",kind=\"" + key.second + "\"} " +
                 std::to_string(n) + "\n";
        t += "# HELP varek_serve_request_duration_seconds Time from a request's arrival to its answer.\n";
        t += "# TYPE varek_serve_request_duration_seconds histogram\n";
        for (const auto& [path, h] : m_Durations) {
            const std::string labels = "path=\"" + path + "\"";
            for (size_t i = 0; i < std::size(kBuckets); ++i)
                t += "varek_serve_request_duration_seconds_bucket{" + labels + ",le=\"" + Number(kBuckets[i]) + "\"} " +
                     std::to_string(h.buckets[i]) + "\n";
            t += "varek_serve_request_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " + std::to_string(h.count) +
                 "\n";
            t += "varek_serve_request_duration_seconds_sum{" + labels + "} " + Number(h.sum) + "\n";
            t += "varek_serve_request_duration_seconds_count{" + labels + "} " + std::to_string(h.count) + "\n";
        }
        t += "# HELP varek_serve_requests_in_flight Requests being answered now.\n";
        t += "# TYPE varek_serve_requests_in_flight gauge\n";
        t += "varek_serve_requests_in_flight " + std::to_string(inFlight) + "\n";
        return t;
    }

private:
    static constexpr double kBuckets[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

    static std::string Number(double v) { return QString::number(v, 'g', 12).toStdString(); }

    struct Histogram {
        uint64_t buckets[std::size(kBuckets)] = {};
        uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex m_Mutex;
    std::map<std::pair<std::string, int>, uint64_t> m_Requests;        // guarded by m_Mutex
    std::map<std::pair<std::string, std::string>, uint64_t> m_Errors;  // guarded by m_Mutex
    std::map<std::string, Histogram> m_Durations;                      // guarded by m_Mutex
};

// What tells one version of an archive file from the next without reading
// it: the file's identity, size and times of change, and its write-ahead
// log's, where a writer's commits land before they reach the file. An
// archive replaced by a rename is another file; one written in place has
// another time. The time of the inode's change counts too: a copy may keep
// its source's time of modification and get a freed file's number. Empty for an archive on a server, which has none
// that cheap; none when the file cannot be looked at. The file is the one
// the connection opens: a name that starts with "file:" is no URI.
std::optional<std::string> ArchiveVersion(const QString& db) {
    if (varek::data::IsServerConnection(db))
        return std::string();
    const QByteArray file = QFile::encodeName(db);
    struct stat st {};
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto describe = [](const struct stat& s) {
        return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino) + ":" + std::to_string(s.st_size) + ":" +
               std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) + ":" +
               std::to_string(s.st_ctim.tv_sec) + "." + std::to_string(s.st_ctim.tv_nsec);
    };
    std::string version = describe(st);
    struct stat wal {};
    if (::stat((file + "-wal").constData(), &wal) == 0)
        version += "/" + describe(wal);
    return version;
}

// The entity tag of an endpoint's answer for a configuration and a version
// of the archive (and of this program, whose pictures may change).
std::string EntityTag(unsigned endpoint, const Query& q, const std::string& version) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral(VAREK_VERSION "\n"));
    hash.addData(QByteArray(EndpointPath(endpoint)) + '\n');
    hash.addData(q.args.join(QLatin1Char('\n')).toUtf8() + '\n');
    hash.addData(q.format.toUtf8() + '\n');
    hash.addData(QByteArray::fromStdString(version));
    return "\"" + hash.result().toHex().left(32).toStdString() + "\"";
}

// Whether If-None-Match names tag: one of its list, weak or not, or "*".
bool Matches(const std::string& header, const std::string& tag) {
    for (const QString& item : QString::fromStdString(header).split(QLatin1Char(','))) {
        QString t = item.trimmed();
        if (t == QLatin1String("*"))
            return true;
        if (t.startsWith(QLatin1String("W/")))
            t.remove(0, 2);
        if (t.toStdString() == tag)
            return true;
    }
    return false;
}

// When the request being answered on this thread arrived, and what failed.
thread_local Clock::time_point t_Start;
thread_local std::string t_Error;

class Server {
public:
    explicit Server(const Settings& s) : m_Settings(s), m_Workers(s.workers) {}

    // Serves until Stop; false when the address cannot be bound.
    bool Listen(std::string& address);
    void Stop() { m_Http.stop(); }

private:
    void Answer(const httplib::Request& req, httplib::Response& res);
    Reply Serve(const httplib::Request& req, unsigned endpoint);
    Reply Health();
    void Log(const httplib::Request& req, const httplib::Response& res);
    std::string CacheControl() const {
        return m_Settings.maxAge > 0 ? "public, max-age=" + std::to_string(m_Settings.maxAge) : "no-cache";
    }

    const Settings& m_Settings;
    Workers m_Workers;
    Metrics m_Metrics;
    std::atomic<int> m_nInFlight{0};
    httplib::Server m_Http;
};

bool Server::Listen(std::string& address) {
    m_Http.new_task_queue = [this] { return new ConnectionQueue(m_Settings.maxRequests, m_Settings.queue); };
    int listening = -1;
    m_Http.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listening = sock;
    });
    m_Http.set_payload_max_length(size_t(m_Settings.maxRequestBytes));
    m_Http.set_read_timeout(std::min(m_Settings.timeoutSeconds, 5), 0);
    m_Http.set_write_timeout(m_Settings.timeoutSeconds, 0);
    m_Http.set_tcp_nodelay(true);
    m_Http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Answer(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Errors of the HTTP library's own (a request line beyond its limit, a
    // body beyond --max-request-bytes) get a JSON body too.
    m_Http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        const QString message = res.status == 413   ? QStringLiteral("the request is larger than the server's limit")
                                : res.status == 414 ? QStringLiteral("the request line is too long")
                                                    : QStringLiteral("a request the server cannot read");
        const Reply r = Error(res.status, "request", message);
        res.set_content(r.body, r.type.c_str());
        t_Error = r.error;
    });
    // Logged and counted once the answer is ready, right before it is
    // written (after the error handler above): a client that has read it
    // finds it in the log and the metrics, and requests one after the other
    // are logged in their order, whichever threads answer them.
    m_Http.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) { Log(req, res); });
    int port = m_Settings.port;
    if (port == 0)
        port = m_Http.bind_to_any_port(m_Settings.host);
    else if (!m_Http.bind_to_port(m_Settings.host, port))
        port = -1;
    if (port < 0)
        return false;
    // The library listens with a backlog of a handful; clients arriving
    // together beyond it would wait for their connection's retry.
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    const bool v6 = m_Settings.host.find(':') != std::string::npos;
    address = (v6 ? "[" + m_Settings.host + "]" : m_Settings.host) + ":" + std::to_string(port);
    std::fprintf(stderr, "varek serve: listening on http://%s/ with %d workers\n", address.c_str(), m_Settings.workers);
    std::fflush(stderr);
    return m_Http.listen_after_bind();
}

void Server::Answer(const httplib::Request& req, httplib::Response& res) {
    t_Start = Clock::now();
    t_Error.clear();
    ++m_nInFlight;
    Reply r;
    if (t_bRefusing) {
        r = Error(503, "overloaded", QStringLiteral("too many requests at once, try again"));
        res.set_header("Retry-After", "1");
        res.set_header("Connection", "close");
    } else if (req.target.size() > size_t(m_Settings.maxRequestBytes)) {
        r = Error(
            414, "request",
            QStringLiteral("the request is longer than the server's limit of %1 bytes").arg(m_Settings.maxRequestBytes));
    } else if (req.method != "GET") {
        r = Error(405, "request", QStringLiteral("only GET is served"));
        res.set_header("Allow", "GET");
    } else if (req.path == "/render") {
        r = Serve(req, kRender);
    } else if (req.path == "/resolve") {
        r = Serve(req, kResolve);
    } else if (req.path == "/values") {
        r = Serve(req, kValues);
    } else if (req.path == "/health") {
        r = Health();
    } else if (req.path == "/metrics") {
        r.type = "text/plain; version=0.0.4";
        r.body = m_Metrics.Text(m_nInFlight.load());
    } else {
        r = Error(404, "not_found", QStringLiteral("no such path: ") + QString::fromStdString(req.path));
    }
    --m_nInFlight;
    res.status = r.status;
    if (!r.tag.empty())
        res.set_header("ETag", r.tag);
    if (r.status == 200 || r.status == 304)
        res.set_header("Cache-Control", r.tag.empty() ? std::string("no-store") : CacheControl());
    if (r.status != 304)
        res.set_content(std::move(r.body), r.type.c_str());
    t_Error = r.error;
    if (!r.detail.isEmpty())
        std::fprintf(stderr, "varek serve: %s: %s\n", req.path.c_str(), r.detail.toUtf8().constData());
}

Reply Server::Serve(const httplib::Request& req, unsigned endpoint) {
    Query q;
    try {
        q = ReadQuery(req.params, endpoint);
    } catch (const BadParameter& e) {
        return Error(400, "parameter", e.message, e.parameter);
    }
    const Clock::time_point deadline = t_Start + std::chrono::seconds(m_Settings.timeoutSeconds);
    // An archive that changed while the request read it may have given an
    // answer of either version: it is asked again, so that the answer is
    // the version its tag names.
    Reply r;
    std::string tag;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<std::string> before = ArchiveVersion(m_Settings.db);
        if (!before)
            return Unreadable(m_Settings.db + QStringLiteral(": cannot be looked at"));
        tag = before->empty() ? std::string() : EntityTag(endpoint, q, *before);
        if (attempt == 0 && !tag.empty() && Matches(req.get_header_value("If-None-Match"), tag)) {
            r = Reply();
            r.status = 304;
            break;
        }
        const Settings& s = m_Settings;
        const std::string version = *before;
        std::optional<Reply> answer = m_Workers.Run(
            [endpoint, q, &s, version] { return varek::cli::Answer(endpoint, q, s, version); }, deadline);
        if (!answer)
            return Error(
                503, "timeout",
                QStringLiteral("the request took longer than the server's limit of %1 s").arg(m_Settings.timeoutSeconds));
        r = std::move(*answer);
        if (!r.changed)
            break;
    }
    // Changing faster than it can be read: the last answer, of whichever
    // version it read, without a tag.
    if (r.changed) {
        const Settings& s = m_Settings;
        std::optional<Reply> last = m_Workers.Run([endpoint, q, &s] { return varek::cli::Answer(endpoint, q, s, {}); },
                                                  deadline);
        r = last ? std::move(*last) : Error(503, "timeout", QStringLiteral("the request took too long"));
        tag.clear();
    }
    if (r.etag)
        r.tag = tag;
    return r;
}

Reply Server::Health() {
    if (!ArchiveVersion(m_Settings.db))
        return Unreadable(m_Settings.db + QStringLiteral(": cannot be looked at"));
    ADOConn conn;
    const varek::data::Status opened = conn.Open(m_Settings.db);
    if (!opened.ok())
        return Unreadable(opened.message);
    {
        CSnapshot snapshot(&conn);
        ADORecSet rs(&conn);
        rs.Open(adOpenForwardOnly, QStringLiteral("SELECT COUNT(*) FROM CATEGORIA"), adLockReadOnly, adCmdText);
        if (const varek::data::Status* refused = snapshot.Refusal())
            return Unreadable(m_Settings.db + QStringLiteral(": ") + refused->message);
    }
    Reply r;
    r.body = "{\"status\": \"ok\"}\n";
    r.etag = false;
    return r;
}

void Server::Log(const httplib::Request& req, const httplib::Response& res) {
    const double seconds = std::chrono::duration<double>(Clock::now() - t_Start).count();
    const char* const known[] = {"/render", "/resolve", "/values", "/health", "/metrics"};
    std::string path = "other";
    for (const char* k : known)
        if (req.path == k)
            path = k;
    m_Metrics.Record(path, res.status, seconds, t_Error);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    std::fprintf(stderr, "%s %s %s %d %.1f ms\n", now.toUtf8().constData(), req.method.c_str(), req.target.c_str(),
                 res.status, seconds * 1000);
}

// The address of --listen: "HOST:PORT", "[IPv6]:PORT" or ":PORT" for the
// loopback address.
void ReadAddress(const QString& text, Settings& s) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        throw UsageError(QStringLiteral("--listen: expected HOST:PORT, got \"") + text + QLatin1Char('"'));
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (!host.isEmpty())
        s.host = host.toStdString();
    const int port = ParseInt(text.mid(colon + 1), QStringLiteral("--listen"));
    if (port < 0 || port > 65535)
        throw UsageError(QStringLiteral("--listen: a port from 0 to 65535, got ") + QString::number(port));
    s.port = port;
}

int Limit(const Invocation& call, const char* name, int fallback, int lo, int hi) {
    const int n = call.IntValue(name).value_or(fallback);
    if (n < lo || n > hi)
        throw UsageError(QStringLiteral("%1: from %2 to %3, got %4")
                             .arg(Flag(Option{name, ValueKind::Text, nullptr, nullptr}))
                             .arg(lo)
                             .arg(hi)
                             .arg(n));
    return n;
}

int RunServe(const Invocation& call) {
    LeaveOutSqliteLocks();
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    Settings s;
    s.db = call.Value("db");
    s.bitmaps = call.Value("bitmaps");
    if (s.db.isEmpty())
        throw UsageError(QStringLiteral("missing --db ARCHIVE"));
    if (s.bitmaps.isEmpty())
        throw UsageError(QStringLiteral("missing --bitmaps DIR"));
    if (call.IsSet("listen"))
        ReadAddress(call.Value("listen"), s);
    s.workers = Limit(call, "j", std::max(1, QThread::idealThreadCount()), 1, 1024);
    s.maxRequests = Limit(call, "max-requests", s.maxRequests, 1, 4096);
    s.queue = Limit(call, "queue", s.queue, 0, 65536);
    s.timeoutSeconds = Limit(call, "timeout", s.timeoutSeconds, 1, 3600);
    s.maxRequestBytes = Limit(call, "max-request-bytes", s.maxRequestBytes, 256, 8192);
    s.maxAge = Limit(call, "max-age", s.maxAge, 0, 31536000);
    if (call.IsSet("max-pixels")) {
        bool ok = false;
        s.maxPixels = call.Value("max-pixels").toLongLong(&ok);
        if (!ok || s.maxPixels < 1)
            throw UsageError(QStringLiteral("--max-pixels: a whole number from 1, got \"") + call.Value("max-pixels") +
                             QLatin1Char('"'));
    }
    {
        // An archive that cannot be opened at the start is a mistake of the
        // command line; later, a request's 503.
        ADOConn conn;
        const varek::data::Status opened = conn.Open(s.db);
        if (!opened.ok())
            throw UsageError(QStringLiteral("--db: ") + opened.message);
    }
    AnswerMessagesOnStderr(QStringLiteral("serve"));

    // SIGTERM and SIGINT are taken by one thread, which stops the server:
    // the requests under way are answered, then the command ends.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // A request decodes no bitmap another request decoded before.
    const CDibCache bitmaps(kKeptBitmapBytes);
    Server server(s);
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        if (!signalled.exchange(true))
            std::fprintf(stderr, "varek serve: stopping\n");
        server.Stop();
    });
    std::string address;
    const bool served = server.Listen(address);
    // The server ended without a signal: the signal thread still waits for one.
    if (!signalled.exchange(true))
        pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (!served && address.empty())
        throw UsageError(QStringLiteral("--listen: cannot listen on ") + QString::fromStdString(s.host) +
                         QLatin1Char(':') + QString::number(s.port));
    return served ? 0 : 1;
}

}  // namespace

Command ServeCommand() { return ServeCommandRunning(RunServe); }

}  // namespace varek::cli

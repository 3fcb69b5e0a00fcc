#include "Cli.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThreadPool>

#include <sqlite3.h>

#include "framework/MessageBox.h"
#include "varek/expr/Numbers.h"

namespace varek::cli {

int32_t ParseInt(const QString& text, const QString& what) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw UsageError(what + QStringLiteral(": not a whole number: \"") + text + QLatin1Char('"'));
    return n;
}

double ParseDouble(const QString& text, const QString& what) {
    // The JSON reader is the one rule for numbers the commands take: a
    // measure on the command line is accepted exactly where the same text
    // in a dimension file would be.
    QJsonParseError error{};
    const QJsonArray values = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + ']', &error).array();
    if (error.error != QJsonParseError::NoError || values.size() != 1 || !values[0].isDouble())
        throw UsageError(what + QStringLiteral(": not a number: \"") + text + QLatin1Char('"'));
    return values[0].toDouble();
}

QByteArray ReadFile(const QString& path) {
    const auto refuse = [&path](const QString& why) {
        return UsageError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + why);
    };
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw refuse(info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("not a regular file"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw refuse(f.errorString());
    // One byte more than allowed tells a file at the limit from a larger one,
    // also when it grew after the test above. Read as far as the file goes:
    // QIODevice::read reserves all it is asked for at once, twice the limit
    // of address space for a file of a line.
    QByteArray bytes;
    qint64 size = 0;
    for (qint64 want = std::min(f.size(), kMaxInputBytes) + 1; want > 0;
         want = std::min<qint64>(kMaxInputBytes + 1 - size, 1 << 20)) {
        bytes.resize(size + want);
        const qint64 n = f.read(bytes.data() + size, want);
        if (n < 0)
            throw refuse(f.errorString());
        size += n;
        if (n == 0)
            break;
    }
    bytes.resize(size);
    if (bytes.size() > kMaxInputBytes)
        throw refuse(QStringLiteral("larger than %1 MiB").arg(kMaxInputBytes / (1024 * 1024)));
    return bytes;
}

qint64 OutputFile::File::writeData(const char* data, qint64 len) {
    qint64 done = 0;
    while (done < len) {
        const qint64 n = QSaveFile::writeData(data + done, len - done);
        if (n <= 0)
            return -1;
        done += n;
    }
    return done;
}

OutputFile::OutputFile(const QString& path) : m_File(path) {
    // Unbuffered, every write reaches the system at once and its failure is
    // seen by writeData; a buffer would meet it only while being flushed
    // on commit, which does not report it.
    if (!m_File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail();
}

void OutputFile::Commit() {
    // A failed write is named before commit, which reports only that it
    // failed.
    if (m_File.error() != QFileDevice::NoError || !m_File.commit())
        Fail();
}

void OutputFile::Fail() {
    const QString reason = m_File.error() == QFileDevice::NoError ? QString()
                                                                  : QStringLiteral(": ") + m_File.errorString();
    m_File.cancelWriting();
    throw WorkFailure(QStringLiteral("cannot write ") + m_File.fileName() + reason);
}

PoolThreads::PoolThreads(int count, std::function<void()> work) : m_nCount(count) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // A slot beyond the workers, for what the main thread hands the pool.
    pool->setMaxThreadCount(std::max(pool->maxThreadCount(), count + 1));
    // Each thread ends with its work, freeing what Qt keeps for it (its
    // fonts' engines and caches) while the others still work: an idle
    // thread of the pool would be ended by the application's exit, which
    // wakes and waits for them one at a time.
    pool->setExpiryTimeout(0);
    for (int i = 0; i < count; ++i)
        pool->start([this, work] {
            work();
            m_Done.release();
        });
}

PoolThreads::~PoolThreads() { Join(); }

void PoolThreads::Join() {
    if (!m_bJoined)
        m_Done.acquire(m_nCount);
    m_bJoined = true;
}

std::thread StartAside(std::function<void()> work) {
    // The thread starts with every signal blocked, the creator's mask while
    // it starts it. A program that blocks a signal for one thread of its own
    // to take (serve, for SIGTERM) blocks it only in the threads it starts
    // afterwards; taken by this thread, the signal would end the process.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread([creator = sched_getcpu(), work = std::move(work)] {
        cpu_set_t allowed;
        if (creator >= 0 && creator < CPU_SETSIZE && sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
            CPU_ISSET(creator, &allowed) && CPU_COUNT(&allowed) > 1) {
            CPU_CLR(creator, &allowed);
            // Refused (a set of processors the process may not use), the
            // thread only stays where it is.
            sched_setaffinity(0, sizeof allowed, &allowed);
        }
        work();
    });
}

void LeaveOutSqliteLocks() {
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

QStringList FormulasFrom(const QString& argument) {
    if (argument != QLatin1String("-"))
        return {argument};
    // Read with stdio: a program that includes iostream sets up its
    // standard streams at every start.
    QByteArray input;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        input.append(buffer, qsizetype(n));
    // Only the line break is taken off: blanks, tabs and a carriage return
    // before it belong to the formula. Text after the last line break is a
    // line of its own.
    QList<QByteArray> pieces = input.split('\n');
    if (pieces.back().isEmpty())
        pieces.pop_back();
    QStringList lines;
    for (const QByteArray& piece : pieces)
        lines << QString::fromUtf8(piece);
    return lines;
}

void Json::Separate() {
    if (m_bNeedComma)
        m_Text += QLatin1String(", ");
    m_bNeedComma = true;
}

Json& Json::BeginObject() {
    Separate();
    m_Text += QLatin1Char('{');
    m_bNeedComma = false;
    return *this;
}

Json& Json::EndObject() {
    m_Text += QLatin1Char('}');
    m_bNeedComma = true;
    return *this;
}

Json& Json::BeginArray() {
    Separate();
    m_Text += QLatin1Char('[');
    m_bNeedComma = false;
    return *this;
}

Json& Json::EndArray() {
    m_Text += QLatin1Char(']');
    m_bNeedComma = true;
    return *this;
}

Json& Json::Key(const QString& name) {
    Value(name);
    m_Text += QLatin1String(": ");
    m_bNeedComma = false;
    return *this;
}

Json& Json::Value(const QString& text) {
    Separate();
    m_Text += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate without its partner has no UTF-8 form: it travels as
        // its escape, so the text reads back as it was.
        const bool paired = c.isHighSurrogate() ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                                : c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        if (c.isSurrogate() && !paired) {
            m_Text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (c.unicode()) {
        case '"': m_Text += QLatin1String("\\\""); break;
        case '\\': m_Text += QLatin1String("\\\\"); break;
        case '\n': m_Text += QLatin1String("\\n"); break;
        case '\r': m_Text += QLatin1String("\\r"); break;
        case '\t': m_Text += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                m_Text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                m_Text += c;
        }
    }
    m_Text += QLatin1Char('"');
    return *this;
}

Json& Json::Value(double v) {
    if (!std::isfinite(v))
        return Value(ShortestText(v));
    Separate();
    m_Text += ShortestText(v);
    return *this;
}

Json& Json::Value(int32_t v) { return Value(static_cast<int64_t>(v)); }

Json& Json::Value(int64_t v) {
    Separate();
    m_Text += QString::number(v);
    return *this;
}

Json& Json::Value(bool b) {
    Separate();
    m_Text += b ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

Json& Json::Null() {
    Separate();
    m_Text += QLatin1String("null");
    return *this;
}

void PrintLine(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void PrintError(const QString& command, const QString& message) {
    static const QRegularExpression kBreaks(QStringLiteral("[ \\t]*[\\r\\n][ \\t\\r\\n]*"));
    static const QRegularExpression kBreaksAtEnd(QStringLiteral("[ \\t]*[\\r\\n][ \\t\\r\\n]*$"));
    QString line = message;
    line.remove(kBreaksAtEnd).replace(kBreaks, QStringLiteral(" "));
    const QByteArray bytes = (QStringLiteral("varek ") + command + QStringLiteral(": ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void AnswerMessagesOnStderr(const QString& command) {
    SetMessageSink([command](const MessageBoxRequest& request) {
        PrintError(command, MessageLine(request.text));
        return DefaultButton(request.type);
    });
}

}  // namespace varek::cli

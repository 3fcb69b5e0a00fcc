#pragma once

// Shared pieces of the varek command's subcommands: the two kinds of error,
// input and output files, and a JSON writer that keeps the order fields are
// written in.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>

#include <QSaveFile>
#include <QSemaphore>
#include <QString>
#include <QStringList>

class QImage;

namespace varek::cli {

// Bad input: the message is printed on one line of stderr and the command
// exits with code 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The work failed (an output file could not be written): the message is
// printed on one line of stderr and the command exits with code 1.
class WorkFailure : public std::runtime_error {
public:
    explicit WorkFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Whole-text conversions for option values; they throw UsageError naming what.
int32_t ParseInt(const QString& text, const QString& what);
// A number as the JSON input writes one; what the JSON reader refuses there,
// such as "1e309" (beyond the range of a double), "nan", "inf" and "0x10",
// is refused as in "--measure: not a number: \"1e309\"".
double ParseDouble(const QString& text, const QString& what);

// The most an input file (--dims, an SQL script) may hold.
constexpr qint64 kMaxInputBytes = 64 * 1024 * 1024;

// Reads a whole file, or throws UsageError naming it: it must be a regular
// file (a FIFO or a device is never opened, so it can neither block nor
// read without end) of at most kMaxInputBytes.
QByteArray ReadFile(const QString& path);

// An output file written in full or not at all. The bytes go to a
// temporary file beside path, which replaces path on Commit only when
// every write and the close succeeded; a file never committed is removed,
// so a failure leaves neither a partial nor an empty file.
class OutputFile {
public:
    // Opens the temporary file; throws WorkFailure naming path.
    explicit OutputFile(const QString& path);

    QIODevice* Device() { return &m_File; }
    // Throws WorkFailure naming path when a write, the close or the rename
    // failed.
    void Commit();
    // WorkFailure naming path, for a writer that reported a failure.
    [[noreturn]] void Fail();

private:
    // Carries a write on until all of it is written or the system refuses
    // the rest: a short write (the last bytes that fitted on a full disk)
    // becomes the failed write after it, with the system's reason, instead
    // of bytes silently missing from the file.
    class File : public QSaveFile {
    public:
        using QSaveFile::QSaveFile;

    protected:
        qint64 writeData(const char* data, qint64 len) override;
    };

    File m_File;
};

// Formulas for a subcommand: the one given, or with "-" every line of
// standard input exactly as it stands (an empty line is an empty formula).
QStringList FormulasFrom(const QString& argument);

// JSON text built field by field, in the order they are written.
class Json {
public:
    Json& BeginObject();
    Json& EndObject();
    Json& BeginArray();
    Json& EndArray();
    Json& Key(const QString& name);
    Json& Value(const QString& text);
    Json& Value(const char* text) { return Value(QString::fromUtf8(text)); }
    // Shortest form that reads back exactly; non-finite values as the
    // strings "inf", "-inf" and "nan".
    Json& Value(double v);
    Json& Value(int16_t v) { return Value(int64_t(v)); }
    Json& Value(int32_t v);
    Json& Value(int64_t v);
    Json& Value(bool b);
    Json& Null();

    const QString& Text() const { return m_Text; }

private:
    void Separate();

    QString m_Text;
    bool m_bNeedComma = false;
};

// count threads running work, in Qt's global thread pool. Qt spreads the
// scaling and conversion of a large image over that pool unless the caller
// is one of its threads, which then works inline: workers of the pool keep
// -j N to N cores' work, where N threads of their own would each fan out
// over every core and queue for the same pool. Each thread ends with its
// work; the destructor waits.
class PoolThreads {
public:
    PoolThreads(int count, std::function<void()> work);
    ~PoolThreads();
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;

    // Waits until every thread has returned from work.
    void Join();

private:
    QSemaphore m_Done;
    int m_nCount;
    bool m_bJoined = false;
};

// A thread running work that first leaves the processor of the thread that
// starts it, and takes none of the process's signals. A new thread starts
// on its creator's processor, and one busy from its first instruction can
// keep the creator off it for milliseconds before the scheduler moves
// either to an idle one: a thread that reads ahead for its creator would
// delay it instead.
std::thread StartAside(std::function<void()> work);

// For commands whose threads each keep connections of their own: SQLite's
// locks are left out, the connection's and the one around every allocation
// that keeps the memory statistics, which threads reading rows would
// otherwise take by turns. Called before the first connection: once started
// SQLite keeps its settings, and the command is slower, not wrong.
void LeaveOutSqliteLocks();

// image as PNG bytes, with a palette when it has at most 256 colours (the
// same pixels); throws WorkFailure when the encoder fails. In Png.cpp, with
// SavePng: the varek program's own commands go without Qt Gui.
QByteArray EncodePng(const QImage& image);

// Writes image to path as PNG in full or not at all (OutputFile); throws
// WorkFailure naming path.
void SavePng(const QImage& image, const QString& path);

// Writes text and a line break to stdout as UTF-8.
void PrintLine(const QString& text);

// Writes "varek COMMAND: message" on one line of stderr: the line breaks
// of a message of several lines (SQLite's, or a path that holds one), with
// the blanks around them, become one blank each, and those at the end are
// dropped.
void PrintError(const QString& command, const QString& message);

// From now on, message boxes of the library are written to stderr, one line
// each after "varek COMMAND: ", and answered with their default button: for
// a command that no one may be asked in (no screen, or a script's answer).
void AnswerMessagesOnStderr(const QString& command);

}  // namespace varek::cli

#pragma once

// Shared pieces of the varek command's subcommands: argument reading, the
// usage error, and a JSON writer that keeps the order fields are written in.

#include <cstdint>
#include <stdexcept>

#include <QString>
#include <QStringList>

namespace varek::cli {

// Bad input: the message is printed on one line of stderr and the command
// exits with code 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The arguments of one subcommand, read front to back.
class Args {
public:
    explicit Args(QStringList args) : m_Args(std::move(args)) {}

    bool AtEnd() const { return m_nNext >= m_Args.size(); }
    QString Take();
    // The value of the option just taken (its next argument).
    QString Value(const QString& option);
    int32_t IntValue(const QString& option);
    double DoubleValue(const QString& option);

private:
    QStringList m_Args;
    qsizetype m_nNext = 0;
};

// Whole-text conversions for option values; they throw UsageError naming what.
int32_t ParseInt(const QString& text, const QString& what);
double ParseDouble(const QString& text, const QString& what);

// Reads a whole file as UTF-8, or throws UsageError naming it.
QByteArray ReadFile(const QString& path);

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

// Writes text and a line break to stdout as UTF-8.
void PrintLine(const QString& text);

}  // namespace varek::cli

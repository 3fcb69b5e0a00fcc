#include "Cli.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include <QFile>

#include "varek/expr/Numbers.h"

namespace varek::cli {

QString Args::Take() {
    if (AtEnd())
        throw UsageError(QStringLiteral("missing argument"));
    return m_Args[m_nNext++];
}

QString Args::Value(const QString& option) {
    if (AtEnd())
        throw UsageError(option + QStringLiteral(" needs a value"));
    return m_Args[m_nNext++];
}

int32_t Args::IntValue(const QString& option) { return ParseInt(Value(option), option); }

double Args::DoubleValue(const QString& option) { return ParseDouble(Value(option), option); }

int32_t ParseInt(const QString& text, const QString& what) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw UsageError(what + QStringLiteral(": not a whole number: \"") + text + QLatin1Char('"'));
    return n;
}

double ParseDouble(const QString& text, const QString& what) {
    qsizetype consumed = 0;
    const double v = StrToDouble(text, &consumed);
    if (text.isEmpty() || consumed != text.size())
        throw UsageError(what + QStringLiteral(": not a number: \"") + text + QLatin1Char('"'));
    return v;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString());
    return f.readAll();
}

QStringList FormulasFrom(const QString& argument) {
    if (argument != QLatin1String("-"))
        return {argument};
    QStringList lines;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Only the line break is taken off: blanks, tabs and a carriage
        // return before it belong to the formula.
        lines << QString::fromStdString(line);
    }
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
    for (const QChar c : text) {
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

}  // namespace varek::cli

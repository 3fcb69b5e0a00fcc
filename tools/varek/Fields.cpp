#include "Cli.h"
#include "Fields.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varek::cli {

void AssignText(int32_t& field, const QString& text, const QString& what) { field = ParseInt(text, what); }

void AssignText(int16_t& field, const QString& text, const QString& what) {
    const int32_t n = ParseInt(text, what);
    if (n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max())
        throw UsageError(what + QStringLiteral(": outside the 16-bit range: ") + text);
    field = int16_t(n);
}

void AssignText(double& field, const QString& text, const QString& what) { field = ParseDouble(text, what); }

void AssignText(QString& field, const QString& text, const QString&) { field = text; }

namespace {

// A JSON number that is a whole number within [lo, hi].
int64_t WholeNumber(const QJsonValue& v, const QString& what, int64_t lo, int64_t hi) {
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || d < double(lo) || d > double(hi))
        throw UsageError(what + QStringLiteral(": expected a whole number from ") + QString::number(lo) +
                         QStringLiteral(" to ") + QString::number(hi));
    return int64_t(d);
}

}  // namespace

void AssignJson(int32_t& field, const QJsonValue& v, const QString& what) {
    field = int32_t(WholeNumber(v, what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void AssignJson(int16_t& field, const QJsonValue& v, const QString& what) {
    field = int16_t(WholeNumber(v, what, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

void AssignJson(double& field, const QJsonValue& v, const QString& what) {
    // Non-finite values travel as the strings the commands print them as.
    if (v.isString()) {
        const QString s = v.toString();
        if (s == QLatin1String("inf") || s == QLatin1String("-inf") || s == QLatin1String("nan")) {
            field = s == QLatin1String("nan") ? std::numeric_limits<double>::quiet_NaN()
                    : s == QLatin1String("inf") ? std::numeric_limits<double>::infinity()
                                                : -std::numeric_limits<double>::infinity();
            return;
        }
    }
    if (!v.isDouble())
        throw UsageError(what + QStringLiteral(": expected a number"));
    field = v.toDouble();
}

void AssignJson(QString& field, const QJsonValue& v, const QString& what) {
    if (!v.isString())
        throw UsageError(what + QStringLiteral(": expected a text"));
    field = v.toString();
}

CQuotaList ReadDims(const QString& path) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(ReadFile(path), &error);
    if (error.error != QJsonParseError::NoError)
        throw UsageError(path + QStringLiteral(": bad JSON at offset ") + QString::number(error.offset) +
                         QStringLiteral(": ") + error.errorString());
    if (!doc.isArray())
        throw UsageError(path + QStringLiteral(": expected an array of dimension objects"));
    CQuotaList dims;
    const QJsonArray rows = doc.array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString where = path + QStringLiteral(": dimension ") + QString::number(i + 1);
        if (!rows[i].isObject())
            throw UsageError(where + QStringLiteral(": expected an object"));
        const QJsonObject row = rows[i].toObject();
        auto q = std::make_unique<SQuotaInfo>();
        qsizetype known = 0;
        ForEachField(*q, [&](const char* name, auto& value) {
            const auto it = row.find(QLatin1String(name));
            if (it == row.end())
                return;
            AssignJson(value, *it, where + QLatin1Char(' ') + QLatin1String(name));
            ++known;
        });
        if (known != row.size()) {
            for (auto it = row.begin(); it != row.end(); ++it) {
                bool found = false;
                ForEachField(*q, [&](const char* name, auto&) { found = found || it.key() == QLatin1String(name); });
                if (!found)
                    throw UsageError(where + QStringLiteral(": unknown field \"") + it.key() + QLatin1Char('"'));
            }
        }
        dims.push_back(std::move(q));
    }
    return dims;
}

CQuotaList CopyDims(const CQuotaList& dims) {
    CQuotaList copy;
    copy.reserve(dims.size());
    for (const auto& q : dims)
        copy.push_back(std::make_unique<SQuotaInfo>(*q));
    return copy;
}

void MeasureProvider::Add(const QString& assignment) {
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq < 0)
        throw UsageError(QStringLiteral("--measure: expected ID=VALUE, got \"") + assignment + QLatin1Char('"'));
    m_Values[ParseInt(assignment.left(eq), QStringLiteral("--measure"))] =
        ParseDouble(assignment.mid(eq + 1), QStringLiteral("--measure"));
}

void MeasureProvider::GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) {
    const auto it = m_Values.find(nIDMisura);
    if (it != m_Values.end())
        pQuota->Valore = it->second;
}

}  // namespace varek::cli

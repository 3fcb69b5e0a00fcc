// varek sql --db FILE [--find CRITERION] STATEMENT
// varek sql --db FILE --query NAME [--param VALUE]...
// Prints the rows the library reads, from the current row on, as JSON with
// each value's variant type: what a maintainer needs to see why a column
// reads as 0 (a LONG declared TEXT arrives as VT_BSTR). Currency and dates
// print as texts: "1995.5000" exactly, "2021-12-02T00:00:00"; bytes in hex.

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <QDate>

#include "Cli.h"
#include "Commands.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace varek::cli {

namespace {

const char* TypeName(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_CY: return "VT_CY";
    case VT_DATE: return "VT_DATE";
    case VT_BSTR: return "VT_BSTR";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    case VT_UI1: return "VT_UI1";
    case VT_UI1_ARRAY: return "VT_ARRAY|VT_UI1";
    }
    return "?";
}

// "-1234.5600": the amount exactly, with its four decimals.
QString CurrencyText(int64_t tenThousandths) {
    const uint64_t magnitude = tenThousandths < 0 ? 0 - static_cast<uint64_t>(tenThousandths)
                                                  : static_cast<uint64_t>(tenThousandths);
    return QStringLiteral("%1%2.%3")
        .arg(tenThousandths < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 10000)
        .arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

// ISO 8601 of a day number, to the second. The whole part counts days from
// 30 December 1899 and the fraction is the time of that day, also for
// days before it: -1.25 is 29 December 1899, 06:00.
QString DateText(double days) {
    double whole = std::trunc(days);
    int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(),
                             static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                             static_cast<int>(seconds % 60));
}

// The shortest text that reads back as the same single-precision number.
double ShortestSingle(float f) {
    for (int digits = 6; digits < 9; ++digits) {
        const double candidate = QString::number(f, 'g', digits).toDouble();
        if (static_cast<float>(candidate) == f)
            return candidate;
    }
    return f;
}

void WriteValue(Json& json, const CVariant& v) {
    json.BeginObject().Key(QStringLiteral("type")).Value(TypeName(v.vt)).Key(QStringLiteral("value"));
    switch (v.vt) {
    case VT_I2: json.Value(static_cast<int32_t>(v.iVal)); break;
    case VT_I4: json.Value(v.lVal); break;
    case VT_R4: json.Value(ShortestSingle(v.fltVal)); break;
    case VT_R8: json.Value(v.dblVal); break;
    case VT_CY: json.Value(CurrencyText(v.cyVal)); break;
    case VT_DATE: json.Value(DateText(v.date)); break;
    case VT_UI1: json.Value(static_cast<int32_t>(v.bVal)); break;
    case VT_UI1_ARRAY: json.Value(QString::fromLatin1(v.parray.toHex())); break;
    case VT_BSTR: json.Value(v.bstrVal); break;
    case VT_ERROR: json.Value(v.scode); break;
    case VT_BOOL: json.Value(static_cast<int32_t>(v.boolVal)); break;
    case VT_EMPTY:
    case VT_NULL: json.Null(); break;
    }
    json.EndObject();
}

// A --param value as the callers pass it: a whole number as VT_I4, another
// number as VT_R8, anything else as text.
CVariant ParamValue(const QString& text) {
    bool ok = false;
    const int32_t whole = text.toInt(&ok);
    if (ok)
        return CVariant::I4(whole);
    const double number = text.toDouble(&ok);
    return ok ? CVariant::R8(number) : CVariant::Bstr(text);
}

int RunSql(const Invocation& call) {
    if (call.Operands().size() > 1)
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(call.Operands()[1]));
    const QString db = call.Value("db");
    const QString query = call.Value("query");
    const QString statement = call.Operands().isEmpty() ? QString() : call.Operands().front();
    const std::optional<QString> find = call.IsSet("find") ? std::optional<QString>(call.Value("find")) : std::nullopt;
    std::vector<CVariant> params;
    for (const QString& p : call.Values("param"))
        params.push_back(ParamValue(p));
    if (db.isEmpty())
        throw UsageError(QStringLiteral("--db FILE is needed"));
    if (query.isEmpty() == statement.isEmpty())
        throw UsageError(QStringLiteral("give either a STATEMENT or --query NAME"));
    if (!params.empty() && query.isEmpty())
        throw UsageError(QStringLiteral("--param goes with --query"));

    ADOConn conn;
    const data::Status opened = conn.Open(db);
    if (!opened.ok())
        throw UsageError(QStringLiteral("--db: ") + opened.message);
    ADORecSet rs(&conn);
    data::GetErrorInfo();
    if (query.isEmpty()) {
        // False only when the result did not fit in memory, which the
        // database error box has shown.
        if (!rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText))
            return 1;
    } else {
        try {
            rs.OpenQuery(adOpenKeyset, query, params.empty() ? nullptr : &params, adLockReadOnly);
        } catch (const CComError& e) {
            ShowDatabaseError(e);
            return 1;
        }
    }

    Json json;
    json.BeginObject();
    const std::optional<data::ErrorInfo> refusal = rs.IsOpen() ? std::nullopt : data::GetErrorInfo();
    if (refusal)
        json.Key(QStringLiteral("refused")).Value(refusal->description);
    json.Key(QStringLiteral("columns")).BeginArray();
    for (const data::Column& c : rs.Columns())
        json.BeginObject().Key(QStringLiteral("name")).Value(c.name).Key(QStringLiteral("declared")).Value(c.declaredType).EndObject();
    json.EndArray();
    if (find)
        json.Key(QStringLiteral("found")).Value(rs.Find(*find));
    json.Key(QStringLiteral("rows")).BeginArray();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        json.BeginArray();
        for (size_t i = 0; i < rs.Columns().size(); ++i)
            WriteValue(json, rs.GetFieldValue(static_cast<int32_t>(i)));
        json.EndArray();
    }
    json.EndArray().EndObject();
    PrintLine(json.Text());
    return refusal ? 1 : 0;
}

}  // namespace

Command SqlCommand() {
    return {"sql",
            nullptr,
            "[STATEMENT]",
            "print the rows the library reads, with each value's variant type",
            Needs::Core,
            {
                {"db", ValueKind::File, "FILE", "the archive"},
                {"find", ValueKind::Text, "CRITERION", "print the rows from the first that meets CRITERION on"},
                {"query", ValueKind::Text, "NAME", "run the archive's stored query NAME in place of a STATEMENT"},
                {"param", ValueKind::Text, "VALUE", "a value for the stored query, once for each of its parameters"},
            },
            RunSql};
}

}  // namespace varek::cli

// varek sql --db FILE [--find CRITERION] STATEMENT
// varek sql --db FILE --query NAME [--param VALUE]...
// Prints the rows the library reads, from the current row on, as JSON with
// each value's variant type: what a maintainer needs to see why a column
// reads as 0 (a LONG declared TEXT arrives as VT_BSTR).

#include <optional>
#include <vector>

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
    case VT_R8: return "VT_R8";
    case VT_BSTR: return "VT_BSTR";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    }
    return "?";
}

void WriteValue(Json& json, const CVariant& v) {
    json.BeginObject().Key(QStringLiteral("type")).Value(TypeName(v.vt)).Key(QStringLiteral("value"));
    switch (v.vt) {
    case VT_I2: json.Value(static_cast<int32_t>(v.iVal)); break;
    case VT_I4: json.Value(v.lVal); break;
    case VT_R8: json.Value(v.dblVal); break;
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

}  // namespace

int RunSql(const QStringList& arguments) {
    Args args(arguments);
    QString db;
    QString query;
    QString statement;
    std::optional<QString> find;
    std::vector<CVariant> params;
    while (!args.AtEnd()) {
        const QString a = args.Take();
        if (a == QLatin1String("--db"))
            db = args.Value(a);
        else if (a == QLatin1String("--find"))
            find = args.Value(a);
        else if (a == QLatin1String("--query"))
            query = args.Value(a);
        else if (a == QLatin1String("--param"))
            params.push_back(ParamValue(args.Value(a)));
        else if (a.startsWith(QLatin1String("--")) || !statement.isEmpty())
            throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(a));
        else
            statement = a;
    }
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
        rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText);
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

}  // namespace varek::cli

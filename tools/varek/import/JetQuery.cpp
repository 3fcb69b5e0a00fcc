#include "JetQuery.h"

#include <optional>
#include <set>

#include <QDate>
#include <QRegularExpression>

#include "JetTable.h"

namespace varek::import {

namespace {

// ---- Jet expressions, token by token ----

struct Token {
    enum class Kind { Name, Bracketed, String, Number, Date, Symbol };
    Kind kind;
    QString text;  // a name without its brackets, a string without its quotes
};

std::optional<std::vector<Token>> Tokens(const QString& text, QString& error) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                error = QStringLiteral("an unclosed [");
                return std::nullopt;
            }
            tokens.push_back({Token::Kind::Bracketed, text.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString s;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n) {
                    error = QStringLiteral("an unclosed text");
                    return std::nullopt;
                }
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        s += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                s += text[j++];
            }
            tokens.push_back({Token::Kind::String, s});
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const qsizetype close = text.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0) {
                error = QStringLiteral("an unclosed #date#");
                return std::nullopt;
            }
            tokens.push_back({Token::Kind::Date, text.mid(i + 1, close - i - 1).trimmed()});
            i = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (text[j].isDigit() || text[j] == QLatin1Char('.')))
                ++j;
            if (j < n && (text[j] == QLatin1Char('e') || text[j] == QLatin1Char('E'))) {
                ++j;
                if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
                    ++j;
                while (j < n && text[j].isDigit())
                    ++j;
            }
            tokens.push_back({Token::Kind::Number, text.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                ++j;
            tokens.push_back({Token::Kind::Name, text.mid(i, j - i)});
            i = j;
        } else {
            static const char* const kTwo[] = {"<>", "<=", ">="};
            QString symbol(c);
            for (const char* two : kTwo) {
                if (text.mid(i, 2) == QLatin1String(two))
                    symbol = QLatin1String(two);
            }
            tokens.push_back({Token::Kind::Symbol, symbol});
            i += symbol.size();
        }
    }
    return tokens;
}

bool Is(const Token& t, const char* word) {
    return t.kind == Token::Kind::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool IsSymbol(const Token& t, const char* s) { return t.kind == Token::Kind::Symbol && t.text == QLatin1String(s); }

QString Bracket(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

// #12/31/2020#, #2020-12-31#, #12/31/2020 14:30:00#: the day number Jet
// compares a Date/Time column with, which is what the archive stores.
std::optional<double> DayNumber(const QString& text) {
    static const QRegularExpression us(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(AM|PM)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QString half;
    if (const QRegularExpressionMatch m = us.match(text); m.hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
        if (m.captured(3).size() <= 2)
            year += year < 30 ? 2000 : 1900;
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
        half = m.captured(7).toUpper();
    } else if (const QRegularExpressionMatch m2 = iso.match(text); m2.hasMatch()) {
        year = m2.captured(1).toInt();
        month = m2.captured(2).toInt();
        day = m2.captured(3).toInt();
        hour = m2.captured(4).toInt();
        minute = m2.captured(5).toInt();
        second = m2.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    if (half == QLatin1String("PM") && hour < 12)
        hour += 12;
    if (half == QLatin1String("AM") && hour == 12)
        hour = 0;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before 30 December 1899 the fraction still counts forward in the day.
    return days >= 0 ? days + time : days - time;
}

class Translator {
public:
    Translator(const std::set<QString>& columns, const std::vector<QString>& declared) : m_Columns(columns) {
        for (const QString& p : declared)
            Parameter(p);
    }

    // The SQLite text of tokens [begin, end), or nothing with Reason() set.
    std::optional<QString> Expression(const std::vector<Token>& t, size_t begin, size_t end);
    std::optional<QString> Text(const QString& jet) {
        const std::optional<std::vector<Token>> tokens = Tokens(jet, m_strReason);
        if (!tokens)
            return std::nullopt;
        return Expression(*tokens, 0, tokens->size());
    }

    QString Parameter(const QString& name) {
        const QString key = name.toCaseFolded();
        for (qsizetype i = 0; i < m_Parameters.size(); ++i) {
            if (m_Parameters[i].toCaseFolded() == key)
                return QStringLiteral("?%1").arg(i + 1);
        }
        m_Parameters << name;
        return QStringLiteral("?%1").arg(m_Parameters.size());
    }
    const QStringList& Parameters() const { return m_Parameters; }
    const QString& Reason() const { return m_strReason; }
    void Fail(const QString& reason) {
        if (m_strReason.isEmpty())
            m_strReason = reason;
    }

private:
    std::optional<QString> Call(const QString& function, const std::vector<QString>& args);
    static size_t Matching(const std::vector<Token>& t, size_t open, size_t end);

    const std::set<QString>& m_Columns;
    QStringList m_Parameters;
    QString m_strReason;
};

size_t Translator::Matching(const std::vector<Token>& t, size_t open, size_t end) {
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (IsSymbol(t[i], "("))
            ++depth;
        else if (IsSymbol(t[i], ")") && --depth == 0)
            return i;
    }
    return end;
}

std::optional<QString> Translator::Call(const QString& function, const std::vector<QString>& a) {
    const QString f = function.toLower();
    const auto wants = [&](size_t n) {
        if (a.size() == n)
            return true;
        Fail(QStringLiteral("%1 with %2 arguments").arg(function).arg(a.size()));
        return false;
    };
    // Jet's CInt and CLng round half to even.
    const auto even = [](const QString& x) {
        return QStringLiteral(
                   "CAST(CASE WHEN (%1) - CAST((%1) AS INTEGER) IN (0.5, -0.5) THEN 2 * round((%1) / 2.0) "
                   "ELSE round(%1) END AS INTEGER)")
            .arg(x);
    };
    if (f == QLatin1String("iif"))
        return wants(3) ? std::optional(QStringLiteral("iif(%1, %2, %3)").arg(a[0], a[1], a[2])) : std::nullopt;
    if (f == QLatin1String("nz")) {
        if (a.size() == 1) {
            Fail(QStringLiteral("Nz without the value to give for NULL"));
            return std::nullopt;
        }
        return wants(2) ? std::optional(QStringLiteral("coalesce(%1, %2)").arg(a[0], a[1])) : std::nullopt;
    }
    if (f == QLatin1String("cint") || f == QLatin1String("clng"))
        return wants(1) ? std::optional(even(a[0])) : std::nullopt;
    if (f == QLatin1String("cdbl"))
        return wants(1) ? std::optional(QStringLiteral("CAST(%1 AS REAL)").arg(a[0])) : std::nullopt;
    if (f == QLatin1String("ccur"))
        return wants(1) ? std::optional(QStringLiteral("round(CAST(%1 AS REAL), 4)").arg(a[0])) : std::nullopt;
    if (f == QLatin1String("cstr"))
        return wants(1) ? std::optional(QStringLiteral("CAST(%1 AS TEXT)").arg(a[0])) : std::nullopt;
    static const char* const kSame[] = {"sum", "count", "avg", "min", "max", "abs"};
    for (const char* same : kSame) {
        if (f == QLatin1String(same))
            return wants(1) ? std::optional(QStringLiteral("%1(%2)").arg(f.toUpper(), a[0])) : std::nullopt;
    }
    Fail(QStringLiteral("uses the function %1").arg(function));
    return std::nullopt;
}

std::optional<QString> Translator::Expression(const std::vector<Token>& t, size_t begin, size_t end) {
    QStringList out;
    bool likeOperand = false;
    int depth = 0;
    for (size_t i = begin; i < end; ++i) {
        const Token& tok = t[i];
        const bool operandEnds = depth == 0 && (Is(tok, "and") || Is(tok, "or") || IsSymbol(tok, ","));
        if (operandEnds)
            likeOperand = false;
        switch (tok.kind) {
        case Token::Kind::String: {
            QString s = tok.text;
            if (likeOperand) {
                if (s.contains(QLatin1Char('%')) || s.contains(QLatin1Char('_')) || s.contains(QLatin1Char('#')) ||
                    s.contains(QLatin1Char('['))) {
                    Fail(QStringLiteral("Like with a pattern of %, _, # or [ ]"));
                    return std::nullopt;
                }
                s.replace(QLatin1Char('*'), QLatin1Char('%')).replace(QLatin1Char('?'), QLatin1Char('_'));
            }
            s.replace(QLatin1Char('\''), QLatin1String("''"));
            out << QLatin1Char('\'') + s + QLatin1Char('\'');
            break;
        }
        case Token::Kind::Number: out << tok.text; break;
        case Token::Kind::Date: {
            const std::optional<double> day = DayNumber(tok.text);
            if (!day) {
                Fail(QStringLiteral("the date #%1#").arg(tok.text));
                return std::nullopt;
            }
            out << QString::number(*day, 'g', 17);
            break;
        }
        case Token::Kind::Symbol: {
            if (tok.text == QLatin1String("(")) {
                ++depth;
                out << tok.text;
            } else if (tok.text == QLatin1String(")")) {
                --depth;
                out << tok.text;
            } else if (tok.text == QLatin1String("&")) {
                out << QStringLiteral("||");
            } else if (tok.text == QLatin1String(",")) {
                out << QStringLiteral(",");
            } else if (QStringList{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
                                   QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("+"), QStringLiteral("-"),
                                   QStringLiteral("*"), QStringLiteral("/")}
                           .contains(tok.text)) {
                out << tok.text;
            } else {
                Fail(QStringLiteral("uses the operator %1").arg(tok.text));
                return std::nullopt;
            }
            break;
        }
        case Token::Kind::Name:
        case Token::Kind::Bracketed: {
            const bool bare = tok.kind == Token::Kind::Name;
            // A function call.
            if (bare && i + 1 < end && IsSymbol(t[i + 1], "(")) {
                const size_t close = Matching(t, i + 1, end);
                if (close >= end) {
                    Fail(QStringLiteral("an unclosed ("));
                    return std::nullopt;
                }
                std::vector<QString> args;
                size_t from = i + 2;
                int inner = 0;
                for (size_t k = i + 2; k <= close; ++k) {
                    if (IsSymbol(t[k], "("))
                        ++inner;
                    else if (IsSymbol(t[k], ")") && k != close)
                        --inner;
                    if ((k == close || (inner == 0 && IsSymbol(t[k], ","))) && (k > from || k != close || !args.empty())) {
                        if (Is(tok, "count") && k == from + 1 && IsSymbol(t[from], "*")) {
                            args.push_back(QStringLiteral("*"));
                        } else {
                            const std::optional<QString> arg = Expression(t, from, k);
                            if (!arg)
                                return std::nullopt;
                            args.push_back(*arg);
                        }
                        from = k + 1;
                    }
                }
                const std::optional<QString> call = Call(tok.text, args);
                if (!call)
                    return std::nullopt;
                out << *call;
                i = close;
                break;
            }
            if (bare) {
                if (Is(tok, "true") || Is(tok, "yes")) {
                    out << QStringLiteral("-1");
                    break;
                }
                if (Is(tok, "false") || Is(tok, "no")) {
                    out << QStringLiteral("0");
                    break;
                }
                if (Is(tok, "mod")) {
                    out << QStringLiteral("%");
                    break;
                }
                if (Is(tok, "like")) {
                    out << QStringLiteral("LIKE");
                    likeOperand = true;
                    break;
                }
                static const char* const kWords[] = {"and", "or", "not", "is", "null", "between", "in", "as"};
                bool word = false;
                for (const char* w : kWords) {
                    if (Is(tok, w)) {
                        out << tok.text.toUpper();
                        word = true;
                    }
                }
                if (word)
                    break;
            }
            // A chain of names: [Table].[Column], [Forms]![Form]![Control], [Table].*
            QStringList chain{tok.text};
            QString separator;
            while (i + 2 < end + 1 && i + 1 < end && (IsSymbol(t[i + 1], ".") || IsSymbol(t[i + 1], "!"))) {
                separator = t[i + 1].text;
                if (i + 2 >= end) {
                    Fail(QStringLiteral("a name ending in %1").arg(separator));
                    return std::nullopt;
                }
                if (IsSymbol(t[i + 2], "*")) {
                    chain << QStringLiteral("*");
                    i += 2;
                    break;
                }
                if (t[i + 2].kind != Token::Kind::Name && t[i + 2].kind != Token::Kind::Bracketed) {
                    Fail(QStringLiteral("a name ending in %1").arg(separator));
                    return std::nullopt;
                }
                chain << t[i + 2].text;
                i += 2;
            }
            if (chain.size() > 1) {
                const QString first = chain.first().toLower();
                if (first == QLatin1String("forms") || first == QLatin1String("reports")) {
                    out << Parameter(chain.join(QLatin1Char('!')));
                } else if (chain.size() == 2) {
                    out << Bracket(chain[0]) + QLatin1Char('.') +
                               (chain[1] == QLatin1String("*") ? chain[1] : Bracket(chain[1]));
                } else {
                    Fail(QStringLiteral("the name %1").arg(chain.join(separator)));
                    return std::nullopt;
                }
                break;
            }
            // A name that is no column is a parameter, as Jet asks for it.
            out << (m_Columns.count(tok.text.toCaseFolded()) ? Bracket(tok.text) : Parameter(tok.text));
            break;
        }
        }
    }
    return out.join(QLatin1Char(' '));
}

QString Strip(QString name) {
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// ---- reading the system tables ----

struct SystemRows {
    std::vector<QString> columns;
    std::vector<std::vector<JetValue>> rows;
    int Column(const char* name) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
};

std::optional<SystemRows> ReadSystemTable(MdbHandle* mdb, const char* name) {
    MdbTableDef* def = mdb_read_table_by_name(mdb, const_cast<gchar*>(name), MDB_ANY);
    if (!def)
        return std::nullopt;
    if (!mdb_read_columns(def)) {
        mdb_free_tabledef(def);
        return std::nullopt;
    }
    JetTable table(def, IS_JET3(mdb));
    SystemRows rows;
    for (const JetColumn& c : table.Columns())
        rows.columns.push_back(c.name);
    std::vector<JetValue> row;
    while (table.Next(row))
        rows.rows.push_back(row);
    return rows;
}

int64_t IntegerOf(const std::vector<JetValue>& row, int column) {
    return column >= 0 && row[static_cast<size_t>(column)].kind == JetValue::Kind::Integer
               ? row[static_cast<size_t>(column)].integer
               : 0;
}
QString TextOf(const std::vector<JetValue>& row, int column) {
    return column >= 0 ? row[static_cast<size_t>(column)].text : QString();
}

}  // namespace

Translation TranslateQuery(const JetQueryParts& q, const std::map<QString, QStringList>& columns) {
    Translation result;
    const auto fail = [&](const QString& reason) {
        result.reason = reason;
        return result;
    };
    switch (q.type) {
    case 1: break;
    case 2: return fail(QStringLiteral("a make-table query: the library only reads"));
    case 3: return fail(QStringLiteral("an append query: the library only reads"));
    case 4: return fail(QStringLiteral("an update query: the library only reads"));
    case 5: return fail(QStringLiteral("a delete query: the library only reads"));
    case 6: return fail(QStringLiteral("a crosstab query (TRANSFORM)"));
    case 9: return fail(QStringLiteral("a union query"));
    default: return fail(QStringLiteral("a query of Jet type %1").arg(q.type));
    }
    if (q.external)
        return fail(QStringLiteral("reads another database"));

    // The names the query's expressions may use as columns.
    std::set<QString> known;
    std::set<QString> references;
    QStringList tableTexts;
    for (const JetQueryParts::Table& table : q.tables) {
        if (!table.expression.isEmpty())
            return fail(QStringLiteral("a subquery or union in FROM"));
        const auto it = columns.find(table.name.toCaseFolded());
        if (it == columns.end())
            return fail(QStringLiteral("reads \"%1\", which is no table of the archive").arg(table.name));
        for (const QString& c : it->second)
            known.insert(c.toCaseFolded());
        references.insert((table.alias.isEmpty() ? table.name : table.alias).toCaseFolded());
        tableTexts << Bracket(table.name) +
                          (table.alias.isEmpty() ? QString() : QStringLiteral(" AS ") + Bracket(table.alias));
    }
    for (const JetQueryParts::Column& c : q.columns) {
        if (!c.alias.isEmpty())
            known.insert(c.alias.toCaseFolded());
    }
    Translator tr(known, q.parameters);
    const auto text = [&](const QString& jet) -> std::optional<QString> {
        std::optional<QString> s = tr.Text(jet);
        if (!s && tr.Reason().isEmpty())
            tr.Fail(QStringLiteral("an expression that cannot be read: ") + jet);
        return s;
    };

    QString select = QStringLiteral("SELECT ");
    if (q.flags & 0x02)
        select += QStringLiteral("DISTINCT ");
    // DISTINCTROW drops rows that are equal in every field of the tables
    // read: one table's rows are that already.
    if ((q.flags & 0x08) && q.tables.size() > 1)
        return fail(QStringLiteral("DISTINCTROW over more than one table"));
    QStringList outputs;
    if ((q.flags & 0x01) || q.columns.empty())
        outputs << QStringLiteral("*");
    for (const JetQueryParts::Column& c : q.columns) {
        const std::optional<QString> e = text(c.expression);
        if (!e)
            return fail(tr.Reason());
        outputs << (c.alias.isEmpty() ? *e : *e + QStringLiteral(" AS ") + Bracket(c.alias));
    }
    select += outputs.join(QStringLiteral(", "));

    // Joins as Jet keeps them: each joins the groups its two tables are in.
    struct Group {
        QString text;
        std::set<QString> members;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < q.tables.size(); ++i) {
        const JetQueryParts::Table& table = q.tables[i];
        groups.push_back({tableTexts[static_cast<qsizetype>(i)],
                          {(table.alias.isEmpty() ? table.name : table.alias).toCaseFolded()}});
    }
    const auto groupOf = [&](const QString& name) {
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].members.count(name.toCaseFolded()))
                return static_cast<int>(g);
        }
        return -1;
    };
    for (const JetQueryParts::Join& join : q.joins) {
        const int l = groupOf(join.left);
        const int r = groupOf(join.right);
        if (l < 0 || r < 0)
            return fail(
                QStringLiteral("a join of \"%1\" and \"%2\", not both tables of the query").arg(join.left, join.right));
        if (l == r)
            return fail(QStringLiteral("a second join between tables already joined"));
        const std::optional<QString> on = text(join.on);
        if (!on)
            return fail(tr.Reason());
        const char* kind = join.kind == 2 ? "LEFT JOIN" : join.kind == 3 ? "RIGHT JOIN" : "INNER JOIN";
        Group merged;
        merged.text = QStringLiteral("(%1 %2 %3 ON %4)")
                          .arg(groups[static_cast<size_t>(l)].text, QLatin1String(kind),
                               groups[static_cast<size_t>(r)].text, *on);
        merged.members = groups[static_cast<size_t>(l)].members;
        merged.members.insert(groups[static_cast<size_t>(r)].members.begin(),
                              groups[static_cast<size_t>(r)].members.end());
        const int first = std::min(l, r);
        const int second = std::max(l, r);
        groups[static_cast<size_t>(first)] = merged;
        groups.erase(groups.begin() + second);
    }
    QStringList from;
    for (const Group& g : groups)
        from << g.text;

    QString sql = select;
    if (!from.isEmpty())
        sql += QStringLiteral(" FROM ") + from.join(QStringLiteral(", "));
    if (!q.where.isEmpty()) {
        const std::optional<QString> w = text(q.where);
        if (!w)
            return fail(tr.Reason());
        sql += QStringLiteral(" WHERE ") + *w;
    }
    if (!q.groupBy.empty()) {
        QStringList keys;
        for (const QString& g : q.groupBy) {
            const std::optional<QString> k = text(g);
            if (!k)
                return fail(tr.Reason());
            keys << *k;
        }
        sql += QStringLiteral(" GROUP BY ") + keys.join(QStringLiteral(", "));
    }
    if (!q.having.isEmpty()) {
        const std::optional<QString> h = text(q.having);
        if (!h)
            return fail(tr.Reason());
        sql += QStringLiteral(" HAVING ") + *h;
    }
    if (!q.orderBy.empty()) {
        QStringList keys;
        for (const JetQueryParts::Order& o : q.orderBy) {
            const std::optional<QString> k = text(o.expression);
            if (!k)
                return fail(tr.Reason());
            keys << *k + (o.descending ? QStringLiteral(" DESC") : QString());
        }
        sql += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
    }
    if (q.flags & 0x10) {
        if (q.flags & 0x20)
            return fail(QStringLiteral("TOP n PERCENT"));
        // Jet's TOP keeps every row that ties with the last one in the
        // order; LIMIT does not.
        if (!q.orderBy.empty())
            return fail(QStringLiteral("TOP n with ORDER BY, which keeps the rows that tie with the last"));
        bool ok = false;
        const int n = q.top.toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("TOP %1").arg(q.top));
        sql += QStringLiteral(" LIMIT %1").arg(n);
    }
    result.ok = true;
    result.sql = sql;
    result.parameters = tr.Parameters();
    return result;
}

std::vector<QueryReport> ReadSavedQueries(MdbHandle* mdb, const std::map<QString, QStringList>& columns) {
    std::vector<QueryReport> reports;
    const std::optional<SystemRows> objects = ReadSystemTable(mdb, "MSysObjects");
    const std::optional<SystemRows> queries = ReadSystemTable(mdb, "MSysQueries");
    if (!objects)
        return reports;
    const int id = objects->Column("Id");
    const int name = objects->Column("Name");
    const int type = objects->Column("Type");
    const int flags = objects->Column("Flags");
    std::map<int64_t, JetQueryParts> parts;
    std::vector<std::pair<int64_t, QString>> order;
    for (const std::vector<JetValue>& row : objects->rows) {
        if (IntegerOf(row, type) != 5)
            continue;
        const int64_t objectId = IntegerOf(row, id);
        order.emplace_back(objectId, TextOf(row, name));
        // MSysObjects keeps the query's kind in its flags.
        switch (IntegerOf(row, flags) & 0xF0) {
        case 0: parts[objectId].type = 1; break;
        case 16: parts[objectId].type = 6; break;
        case 32: parts[objectId].type = 5; break;
        case 48: parts[objectId].type = 4; break;
        case 64: parts[objectId].type = 3; break;
        case 80: parts[objectId].type = 2; break;
        case 128: parts[objectId].type = 9; break;
        default: parts[objectId].type = 100 + static_cast<int>(IntegerOf(row, flags) & 0xF0); break;
        }
    }
    if (queries) {
        const int object = queries->Column("ObjectId");
        const int attribute = queries->Column("Attribute");
        const int name1 = queries->Column("Name1");
        const int name2 = queries->Column("Name2");
        const int expression = queries->Column("Expression");
        const int flag = queries->Column("Flag");
        for (const std::vector<JetValue>& row : queries->rows) {
            const auto it = parts.find(IntegerOf(row, object));
            if (it == parts.end())
                continue;
            JetQueryParts& q = it->second;
            const QString n1 = TextOf(row, name1);
            const QString n2 = TextOf(row, name2);
            const QString e = TextOf(row, expression);
            const int f = static_cast<int>(IntegerOf(row, flag));
            switch (IntegerOf(row, attribute)) {
            case 1:
                if (f)
                    q.type = f;
                break;
            case 2: q.parameters.push_back(Strip(n1)); break;
            case 3:
                q.flags = f;
                q.top = n1;
                break;
            case 4: q.external = true; break;
            case 5: q.tables.push_back({n1, n2, e}); break;
            case 6: q.columns.push_back({e, n1}); break;
            case 7: q.joins.push_back({n1, n2, e, f}); break;
            case 8: q.where = e; break;
            case 9: q.groupBy.push_back(e); break;
            case 10: q.having = e; break;
            case 11: q.orderBy.push_back({e, n1 == QLatin1String("D")}); break;
            default: break;
            }
        }
    }
    for (const auto& [objectId, queryName] : order) {
        QueryReport report;
        report.name = queryName;
        const Translation t = TranslateQuery(parts[objectId], columns);
        report.imported = t.ok;
        report.reason = t.reason;
        report.sql = t.sql;
        report.parameters = t.parameters;
        reports.push_back(report);
    }
    return reports;
}

}  // namespace varek::import

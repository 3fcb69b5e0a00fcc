#include "varek/data/JetSql.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace varek::data {

namespace {

enum class Token { Blank, Word, Other };

struct Piece {
    QString text;
    Token kind = Token::Other;
    int depth = 0;  // parentheses open before it
};

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

bool Is(const Piece& p, const char* word) {
    return p.kind == Token::Word && p.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// An ORDER BY list being read: where its current key began.
struct OrderList {
    int depth;
    size_t keyStart;
};

// Gives the key that ends before pieces[end] its NULLS clause.
void EndKey(std::vector<Piece>& pieces, const OrderList& list, size_t end) {
    size_t last = end;
    bool ownNulls = false;
    for (size_t i = list.keyStart; i < end; ++i) {
        if (pieces[i].kind != Token::Blank)
            last = i;
        if (pieces[i].depth == list.depth && Is(pieces[i], "NULLS"))
            ownNulls = true;
    }
    if (last == end || ownNulls)
        return;
    const bool descending = Is(pieces[last], "DESC");
    pieces[last].text += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

void Spell(JetTranslation& t, const QString& name) {
    const QString key = ServerName(name);
    if (!t.spellings.contains(key))
        t.spellings.insert(key, name);
}

bool EndsOrderList(const Piece& p) {
    for (const char* word : {"LIMIT", "OFFSET", "FETCH", "UNION", "EXCEPT", "INTERSECT", "FOR", "WINDOW"}) {
        if (Is(p, word))
            return true;
    }
    return false;
}

size_t NextSignificant(const std::vector<Piece>& pieces, size_t from) {
    while (from < pieces.size() && pieces[from].kind == Token::Blank)
        ++from;
    return from;
}

// Words that may follow a derived table when it has no alias of its own.
bool FollowsUnnamed(const Piece& p) {
    for (const char* word :
         {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "OFFSET",  "UNION", "EXCEPT", "INTERSECT", "JOIN",
          "INNER", "LEFT",  "RIGHT", "FULL",   "CROSS", "NATURAL", "ON",    "WINDOW", "FETCH",     "FOR"}) {
        if (Is(p, word))
            return true;
    }
    return false;
}

// SQLite takes a subquery in FROM without a name, this server wants one:
// each unnamed one is named varek_derived_N. No statement can refer to the
// name, so it changes no result.
void NameDerivedTables(std::vector<Piece>& pieces) {
    int named = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].text != QLatin1String("("))
            continue;
        size_t before = k;
        while (before > 0 && pieces[before - 1].kind == Token::Blank)
            --before;
        if (before == 0 || !(Is(pieces[before - 1], "FROM") || Is(pieces[before - 1], "JOIN")))
            continue;
        const size_t first = NextSignificant(pieces, k + 1);
        if (first >= pieces.size() || !(Is(pieces[first], "SELECT") || Is(pieces[first], "WITH")))
            continue;
        size_t close = k + 1;
        while (close < pieces.size() &&
               !(pieces[close].text.startsWith(QLatin1Char(')')) && pieces[close].depth == pieces[k].depth - 1))
            ++close;
        if (close >= pieces.size())
            continue;
        const size_t after = NextSignificant(pieces, close + 1);
        const bool unnamed = after >= pieces.size() || FollowsUnnamed(pieces[after]) ||
                             (pieces[after].kind == Token::Other && !pieces[after].text.startsWith(QLatin1Char('"')));
        if (unnamed)
            pieces[close].text += QStringLiteral(" AS varek_derived_%1").arg(++named);
    }
}

bool IsDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

size_t PreviousSignificant(const std::vector<Piece>& pieces, size_t before) {
    while (before > 0 && pieces[before - 1].kind == Token::Blank)
        --before;
    return before;  // the piece at before - 1 is significant; 0: none
}

// Whether word begins or ends a clause whose comparisons are lifted: the
// conditions of WHERE and of ON, which no other expression of the statement
// has to match (a select list's expression must match its GROUP BY).
std::optional<bool> LiftingAfter(const Piece& p) {
    if (p.kind != Token::Word)
        return std::nullopt;
    if (Is(p, "WHERE") || Is(p, "ON"))
        return true;
    for (const char* word : {"SELECT",  "FROM",      "JOIN",   "INNER",  "LEFT",  "RIGHT",    "FULL",  "CROSS",
                             "NATURAL", "GROUP",     "HAVING", "ORDER",  "LIMIT", "OFFSET",   "FETCH", "UNION",
                             "EXCEPT",  "INTERSECT", "WINDOW", "VALUES", "USING", "RETURNING"}) {
        if (Is(p, word))
            return false;
    }
    return std::nullopt;
}

// Each integer a comparison operator of a WHERE or ON condition is followed
// by becomes a parameter after the statement's own. Not a number with a
// fraction, an exponent or a cast after it, nor one out of int4's range,
// which the server would type otherwise.
void LiftComparands(std::vector<Piece>& pieces, JetTranslation& t) {
    std::vector<bool> lifting{false};  // by depth: a parenthesis inherits its clause
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        const size_t depth = static_cast<size_t>(std::max(0, p.depth));
        if (p.text == QLatin1String("(")) {
            lifting.resize(depth + 1, false);
            lifting[depth] = depth > 0 && lifting[depth - 1];
            continue;
        }
        lifting.resize(std::max(lifting.size(), depth + 1), false);
        if (const std::optional<bool> clause = LiftingAfter(p)) {
            // DISTINCT ON's expressions must match the ORDER BY's.
            const size_t before = PreviousSignificant(pieces, k);
            lifting[depth] = *clause && !(before > 0 && Is(pieces[before - 1], "DISTINCT"));
            continue;
        }
        if (!lifting[depth] || p.kind != Token::Other || !IsDigits(p.text))
            continue;
        if (k + 1 < pieces.size() &&
            (pieces[k + 1].text == QLatin1String(".") || pieces[k + 1].text == QLatin1String(":")))
            continue;
        const bool negative = k > 0 && pieces[k - 1].text == QLatin1String("-");
        const size_t op = PreviousSignificant(pieces, negative ? k - 1 : k);
        if (op == 0)
            continue;
        const QString& before = pieces[op - 1].text;
        if (before != QLatin1String("=") && before != QLatin1String("<") && before != QLatin1String(">"))
            continue;
        bool ok = false;
        const qlonglong magnitude = p.text.toLongLong(&ok);
        if (!ok || magnitude > 2147483647)
            continue;
        t.literals.push_back(static_cast<int32_t>(negative ? -magnitude : magnitude));
        p.text = QStringLiteral("$%1").arg(t.parameters + static_cast<int>(t.literals.size()));
        if (negative)
            pieces[k - 1].text.clear();
    }
}

}  // namespace

// Only A to Z: the server folds a bare name so in UTF-8, and a bracketed
// name must meet the same name ("QUANTITÀ" is "quantitÀ" either way).
QString ServerName(const QString& name) {
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

QString QuotedServerName(const QString& name) {
    return QLatin1Char('"') + ServerName(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

JetTranslation TranslateJet(const QString& jet, Literals literals) {
    JetTranslation t;
    std::vector<Piece> pieces;
    int depth = 0;
    const qsizetype n = jet.size();
    qsizetype i = 0;
    const auto take = [&](qsizetype end, Token kind) {
        pieces.push_back({jet.mid(i, end - i), kind, depth});
        i = end;
    };
    while (i < n) {
        const QChar c = jet[i];
        if (c.isSpace()) {
            qsizetype e = i;
            while (e < n && jet[e].isSpace())
                ++e;
            take(e, Token::Blank);
        } else if (c == QLatin1Char('-') && i + 1 < n && jet[i + 1] == QLatin1Char('-')) {
            const qsizetype e = jet.indexOf(QLatin1Char('\n'), i);
            take(e < 0 ? n : e, Token::Blank);
        } else if (c == QLatin1Char('/') && i + 1 < n && jet[i + 1] == QLatin1Char('*')) {
            const qsizetype e = jet.indexOf(QLatin1String("*/"), i + 2);
            take(e < 0 ? n : e + 2, Token::Blank);
        } else if (c == QLatin1Char('\'')) {
            // '' inside a literal is a quote; the literal ends at a lone one.
            qsizetype e = i + 1;
            while (e < n) {
                if (jet[e] == QLatin1Char('\'')) {
                    if (e + 1 < n && jet[e + 1] == QLatin1Char('\'')) {
                        e += 2;
                        continue;
                    }
                    ++e;
                    break;
                }
                ++e;
            }
            take(e, Token::Other);
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = jet.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype e = close < 0 ? n : close;
            const QString name = jet.mid(i + 1, e - i - 1);
            Spell(t, name);
            pieces.push_back({QuotedServerName(name), Token::Other, depth});
            i = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('"')) {
            QString name;
            qsizetype e = i + 1;
            while (e < n) {
                if (jet[e] == QLatin1Char('"')) {
                    if (e + 1 < n && jet[e + 1] == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        e += 2;
                        continue;
                    }
                    break;
                }
                name += jet[e++];
            }
            Spell(t, name);
            pieces.push_back({QuotedServerName(name), Token::Other, depth});
            i = e < n ? e + 1 : n;
        } else if (c == QLatin1Char('?')) {
            qsizetype e = i + 1;
            while (e < n && jet[e].isDigit())
                ++e;
            const int number = e > i + 1 ? jet.mid(i + 1, e - i - 1).toInt() : t.parameters + 1;
            t.parameters = std::max(t.parameters, number);
            pieces.push_back({QStringLiteral("$%1").arg(number), Token::Other, depth});
            i = e;
        } else if (IsWordChar(c)) {
            qsizetype e = i;
            while (e < n && IsWordChar(jet[e]))
                ++e;
            if (!c.isDigit())
                Spell(t, jet.mid(i, e - i));
            take(e, c.isDigit() ? Token::Other : Token::Word);
        } else {
            if (c == QLatin1Char('('))
                ++depth;
            take(i + 1, Token::Other);
            if (c == QLatin1Char(')')) {
                --depth;
                pieces.back().depth = depth;
            }
        }
    }

    // The ORDER BY lists, innermost first where they nest.
    std::vector<OrderList> lists;
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        if (Is(p, "LIKE"))
            p.text = QStringLiteral("ILIKE");
        while (!lists.empty()) {
            OrderList& list = lists.back();
            const bool closes = p.text == QLatin1String(")") && p.depth < list.depth;
            const bool ends = closes || (p.depth == list.depth && (EndsOrderList(p) || p.text == QLatin1String(";")));
            if (ends) {
                EndKey(pieces, list, k);
                lists.pop_back();
                continue;
            }
            if (p.depth == list.depth && p.text == QLatin1String(",")) {
                EndKey(pieces, list, k);
                list.keyStart = k + 1;
            }
            break;
        }
        if (Is(p, "ORDER")) {
            size_t by = k + 1;
            while (by < pieces.size() && pieces[by].kind == Token::Blank)
                ++by;
            if (by < pieces.size() && Is(pieces[by], "BY")) {
                lists.push_back({p.depth, by + 1});
                k = by;
            }
        }
    }
    while (!lists.empty()) {
        EndKey(pieces, lists.back(), pieces.size());
        lists.pop_back();
    }
    NameDerivedTables(pieces);
    if (literals == Literals::Lift)
        LiftComparands(pieces, t);
    for (const Piece& p : pieces)
        t.sql += p.text;
    return t;
}

}  // namespace varek::data

#include "varek/data/Criterion.h"

#include <utility>

namespace varek::data {

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Digits, a decimal point, an exponent and its sign: what toDouble reads.
bool IsNumberChar(QChar c, QChar previous) {
    if (IsNameChar(c) || c == QLatin1Char('.'))
        return true;
    return (c == QLatin1Char('-') || c == QLatin1Char('+')) &&
           (previous == QLatin1Char('e') || previous == QLatin1Char('E'));
}

bool IsNumberStart(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isDigit() || c == QLatin1Char('.'))
        return true;
    return (c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < text.size() &&
           (text[i + 1].isDigit() || text[i + 1] == QLatin1Char('.'));
}

// LIKE with '*' and '%' as any run of characters; the caller folds case.
bool WildcardMatch(const QString& text, const QString& pattern) {
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('*') || pattern[p] == QLatin1Char('%'))) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == QLatin1Char('*') || pattern[p] == QLatin1Char('%')))
        ++p;
    return p == pattern.size();
}

}  // namespace

// Reads the criterion text left to right; the first error stops it. The
// compound form keeps its open parentheses in a list of its own instead of
// recursing, so that the nesting bound, not the thread's stack, limits it.
class CriterionParser {
public:
    CriterionParser(const QString& text, const std::vector<Column>& columns, Criterion::Form form)
        : m_Text(text), m_Columns(columns), m_Form(form) {}

    ParsedCriterion Run() {
        Criterion c;
        m_pOut = &c;
        const int root = m_Form == Criterion::Form::Compound ? Compound() : Comparison();
        SkipBlanks();
        if (root >= 0 && m_nPos < m_Text.size())
            Fail(m_Form == Criterion::Form::Compound ? QStringLiteral("the criterion should end here")
                                                     : QStringLiteral("a single comparison is expected"));
        if (!m_strError.isEmpty())
            return {std::nullopt, static_cast<int>(m_nErrorPos + 1),
                    QStringLiteral("Criterion \"%1\": %2 at position %3")
                        .arg(m_Text, m_strError, QString::number(m_nErrorPos + 1))};
        c.m_nRoot = root;
        return {std::move(c), 0, QString()};
    }

private:
    // The whole criterion, or one parenthesis: the operands joined by OR so
    // far, and the run of operands joined by AND being read (AND binds
    // tighter).
    struct Group {
        std::vector<int> alternatives;
        std::vector<int> run;
    };

    int Compound() {
        std::vector<Group> groups(1);
        for (;;) {
            SkipBlanks();
            if (Peek() == QLatin1Char('(')) {
                // groups holds the whole criterion and one entry per open "(".
                if (groups.size() > static_cast<size_t>(Criterion::kMaxNesting)) {
                    Fail(QStringLiteral("nesting deeper than %1 levels").arg(Criterion::kMaxNesting));
                    return -1;
                }
                ++m_nPos;
                groups.emplace_back();
                continue;
            }
            int operand = Comparison();
            if (operand < 0)
                return -1;
            // After an operand: AND or OR asks for the next one; otherwise the
            // group ends, at a ")" or, for the whole criterion, anywhere.
            for (;;) {
                Group& g = groups.back();
                g.run.push_back(operand);
                if (Keyword("AND"))
                    break;
                if (Keyword("OR")) {
                    g.alternatives.push_back(Join(Criterion::Node::Kind::And, std::move(g.run)));
                    g.run.clear();
                    break;
                }
                g.alternatives.push_back(Join(Criterion::Node::Kind::And, std::move(g.run)));
                operand = Join(Criterion::Node::Kind::Or, std::move(g.alternatives));
                if (groups.size() == 1)
                    return operand;
                SkipBlanks();
                if (Peek() != QLatin1Char(')')) {
                    Fail(QStringLiteral("')' is expected"));
                    return -1;
                }
                ++m_nPos;
                groups.pop_back();
            }
        }
    }

    int Comparison() {
        Criterion::Node node;
        if (!ColumnName(node.column) || !Operator(node.op) || !Value(node.literal))
            return -1;
        m_pOut->m_Nodes.push_back(std::move(node));
        return static_cast<int>(m_pOut->m_Nodes.size() - 1);
    }

    bool ColumnName(size_t& column) {
        SkipBlanks();
        const qsizetype start = m_nPos;
        QString name;
        if (Peek() == QLatin1Char('[')) {
            const qsizetype close = m_Text.indexOf(QLatin1Char(']'), m_nPos + 1);
            if (close < 0)
                return Fail(QStringLiteral("']' is missing"));
            name = m_Text.mid(m_nPos + 1, close - m_nPos - 1);
            m_nPos = close + 1;
        } else {
            name = Word();
            if (name.isEmpty())
                return Fail(QStringLiteral("a column name is expected"));
        }
        for (size_t i = 0; i < m_Columns.size(); ++i) {
            if (m_Columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                column = i;
                return true;
            }
        }
        m_nPos = start;
        return Fail(QStringLiteral("the result has no column %1").arg(name));
    }

    bool Operator(Criterion::Op& op) {
        SkipBlanks();
        struct Symbol {
            const char* text;
            Criterion::Op op;
        };
        // Two-character operators first, so "<=" is not read as "<".
        static const Symbol kSymbols[] = {
            {"<>", Criterion::Op::NotEqual},  {"<=", Criterion::Op::LessEqual},
            {">=", Criterion::Op::GreaterEqual}, {"=", Criterion::Op::Equal},
            {"<", Criterion::Op::Less},       {">", Criterion::Op::Greater},
        };
        for (const Symbol& s : kSymbols) {
            const QLatin1String text(s.text);
            if (QStringView(m_Text).mid(m_nPos).startsWith(text)) {
                m_nPos += text.size();
                op = s.op;
                return true;
            }
        }
        if (Keyword("LIKE")) {
            op = Criterion::Op::Like;
            return true;
        }
        return Fail(QStringLiteral("an operator is expected"));
    }

    bool Value(Criterion::Literal& literal) {
        SkipBlanks();
        if (m_nPos >= m_Text.size())
            return Fail(QStringLiteral("a value is expected"));
        if (Peek() == QLatin1Char('\'')) {
            const qsizetype start = m_nPos++;
            QString text;
            for (;;) {
                if (m_nPos >= m_Text.size()) {
                    m_nPos = start;
                    return Fail(QStringLiteral("the text has no closing quote"));
                }
                const QChar c = m_Text[m_nPos++];
                if (c != QLatin1Char('\'')) {
                    text += c;
                } else if (Peek() == QLatin1Char('\'')) {
                    text += c;
                    ++m_nPos;
                } else {
                    break;
                }
            }
            literal.kind = Criterion::Literal::Kind::Text;
            literal.text = std::move(text);
            return true;
        }
        if (IsNumberStart(m_Text, m_nPos)) {
            const qsizetype start = m_nPos++;
            while (m_nPos < m_Text.size() && IsNumberChar(m_Text[m_nPos], m_Text[m_nPos - 1]))
                ++m_nPos;
            bool ok = false;
            literal.number = m_Text.mid(start, m_nPos - start).toDouble(&ok);
            if (!ok) {
                m_nPos = start;
                return Fail(QStringLiteral("a number is expected"));
            }
            literal.kind = Criterion::Literal::Kind::Number;
            return true;
        }
        const bool truth = Keyword("TRUE");
        if (truth || Keyword("FALSE")) {
            literal.kind = Criterion::Literal::Kind::Truth;
            literal.number = truth ? -1 : 0;
            return true;
        }
        return Fail(QStringLiteral("a value is expected"));
    }

    // Takes the keyword when the next word is it, in any case.
    bool Keyword(const char* keyword) {
        SkipBlanks();
        const qsizetype start = m_nPos;
        if (Word().compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0)
            return true;
        m_nPos = start;
        return false;
    }

    QString Word() {
        const qsizetype start = m_nPos;
        while (m_nPos < m_Text.size() && IsNameChar(m_Text[m_nPos]))
            ++m_nPos;
        return m_Text.mid(start, m_nPos - start);
    }

    // One operand stands for itself; two or more become one junction.
    int Join(Criterion::Node::Kind kind, std::vector<int> operands) {
        if (operands.size() == 1)
            return operands.front();
        Criterion::Node node;
        node.kind = kind;
        node.operands = std::move(operands);
        m_pOut->m_Nodes.push_back(std::move(node));
        return static_cast<int>(m_pOut->m_Nodes.size() - 1);
    }

    void SkipBlanks() {
        while (m_nPos < m_Text.size() && m_Text[m_nPos].isSpace())
            ++m_nPos;
    }

    QChar Peek() const { return m_nPos < m_Text.size() ? m_Text[m_nPos] : QChar(); }

    // Records the first error, at the current position.
    bool Fail(const QString& message) {
        if (m_strError.isEmpty()) {
            m_strError = message;
            m_nErrorPos = m_nPos;
        }
        return false;
    }

    const QString& m_Text;
    const std::vector<Column>& m_Columns;
    Criterion::Form m_Form;
    Criterion* m_pOut = nullptr;
    qsizetype m_nPos = 0;
    QString m_strError;
    qsizetype m_nErrorPos = 0;
};

ParsedCriterion Criterion::Parse(const QString& text, const std::vector<Column>& columns, Form form) {
    return CriterionParser(text, columns, form).Run();
}

bool Criterion::Matches(const std::vector<CVariant>& row) const {
    // The junctions entered and not yet decided, each with its next operand;
    // iterative, as a criterion may join hundreds of thousands of comparisons.
    struct Open {
        const Node* node;
        size_t next;
    };
    std::vector<Open> open;
    int index = m_nRoot;
    for (;;) {
        const Node& node = m_Nodes[static_cast<size_t>(index)];
        if (node.kind != Node::Kind::Compare) {
            open.push_back({&node, 1});
            index = node.operands.front();
            continue;
        }
        const bool value = Compare(row[node.column], node.op, node.literal);
        // Hand the value up until a junction still needs an operand.
        for (;;) {
            if (open.empty())
                return value;
            Open& j = open.back();
            const bool decided = j.node->kind == Node::Kind::Or ? value : !value;
            if (!decided && j.next < j.node->operands.size()) {
                index = j.node->operands[j.next++];
                break;
            }
            open.pop_back();
        }
    }
}

bool Criterion::Compare(const CVariant& value, Op op, const Literal& literal) {
    int order = 0;
    switch (value.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BOOL: {
        if (literal.kind == Literal::Kind::Text || op == Op::Like)
            return false;
        const double number = value.vt == VT_I2   ? value.iVal
                              : value.vt == VT_I4 ? value.lVal
                              : value.vt == VT_R8 ? value.dblVal
                                                  : value.boolVal;
        if (literal.kind == Literal::Kind::Truth && (op == Op::Equal || op == Op::NotEqual))
            return ((number != 0) == (literal.number != 0)) == (op == Op::Equal);
        order = number < literal.number ? -1 : number > literal.number ? 1 : 0;
        break;
    }
    case VT_BSTR:
        if (literal.kind != Literal::Kind::Text)
            return false;
        if (op == Op::Like)
            return WildcardMatch(value.bstrVal.toCaseFolded(), literal.text.toCaseFolded());
        order = value.bstrVal.compare(literal.text, Qt::CaseInsensitive);
        break;
    default:
        return false;
    }
    switch (op) {
    case Op::Equal: return order == 0;
    case Op::NotEqual: return order != 0;
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0;
    case Op::LessEqual: return order <= 0;
    case Op::GreaterEqual: return order >= 0;
    case Op::Like: break;
    }
    return false;
}

}  // namespace varek::data

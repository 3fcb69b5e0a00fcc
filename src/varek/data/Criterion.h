#pragma once

// The criteria of ADORecSet::Find and of its filter, in ADO's
// criterion syntax, matched against rows the recordset already holds.
//
//   ParsedCriterion p = Criterion::Parse(QStringLiteral("STANDARD = TRUE AND [ORDER] < 3"),
//                                        result.columns, Criterion::Form::Compound);
//   if (p.criterion)
//       bool hit = p.criterion->Matches(result.rows[0]);
//
// A comparison is a column, bare (letters, digits, '_') or in brackets,
// then =, <>, <, >, <=, >= or LIKE, then a number, a 'quoted text' ('' is a
// quote inside it), TRUE or FALSE. Names and keywords are matched in any
// case. The compound form joins comparisons with AND and OR (AND binds
// tighter) and groups them in parentheses; the single form takes exactly
// one comparison, as ADO's Find does.
//
// Parentheses nest at most kMaxNesting levels deep: a criterion that opens
// one more is refused at that "(" ("nesting deeper than 256 levels"), as
// any other criterion that does not parse. Neither parsing nor matching
// recurses, so no criterion text can exhaust the thread's stack.
//
// Matching: a NULL or EMPTY value meets no comparison. Numbers, booleans
// (-1 and 0) and numeric literals compare as numbers; "= TRUE" holds for
// any nonzero value and "= FALSE" for 0. Texts compare with texts, in any
// case; in LIKE, '*' and '%' stand for any run of characters. A text
// compared with a number, or a number with a text, never matches.

#include <optional>
#include <vector>

#include <QString>

#include "varek/data/Engine.h"
#include "varek/data/Variant.h"

namespace varek::data {

struct ParsedCriterion;

class Criterion {
public:
    enum class Form { Single, Compound };

    static constexpr int kMaxNesting = 256;

    // Parses text against the result's columns; a column the result lacks
    // stops the parse at its name.
    static ParsedCriterion Parse(const QString& text, const std::vector<Column>& columns, Form form);

    bool Matches(const std::vector<CVariant>& row) const;

private:
    enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };
    struct Literal {
        enum class Kind { Number, Text, Truth } kind = Kind::Number;
        double number = 0;  // Number; Truth: -1 or 0
        QString text;
    };
    struct Node {
        enum class Kind { Or, And, Compare } kind = Kind::Compare;
        std::vector<int> operands;  // Or, And: node indexes, two or more, in text order
        size_t column = 0;          // Compare
        Op op = Op::Equal;
        Literal literal;
    };
    friend class CriterionParser;

    static bool Compare(const CVariant& value, Op op, const Literal& literal);

    std::vector<Node> m_Nodes;
    int m_nRoot = -1;
};

// A parsed criterion, or the 1-based position where parsing stopped with
// the reason ("Criterion \"IDIMG=\": a value is expected at position 7").
struct ParsedCriterion {
    std::optional<Criterion> criterion;
    int position = 0;
    QString message;
};

}  // namespace varek::data

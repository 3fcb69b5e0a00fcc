#include <gtest/gtest.h>

#include <vector>

#include <QString>

#include "fixtures/SmallStack.h"
#include "varek/data/Criterion.h"

using varek::data::Column;
using varek::data::Criterion;
using varek::data::ParsedCriterion;

namespace {

const std::vector<Column> kColumns = {{QStringLiteral("A"), QStringLiteral("LONG")},
                                      {QStringLiteral("B"), QStringLiteral("LONG")}};

// A = a, B = b.
std::vector<CVariant> Row(int a, int b) { return {CVariant::I4(a), CVariant::I4(b)}; }

QString Repeat(const QString& piece, int times) { return piece.repeated(times); }

ParsedCriterion Compound(const QString& text) { return Criterion::Parse(text, kColumns, Criterion::Form::Compound); }

QString Refusal(const QString& text, const char* reason, int position) {
    return QStringLiteral("Criterion \"%1\": %2 at position %3").arg(text, QLatin1String(reason)).arg(position);
}

}  // namespace

TEST(CriterionTest, ParenthesesNestAtMost256Levels) {
    const QString deepest = Repeat(QStringLiteral("("), 256) + QStringLiteral("A = 1") + Repeat(QStringLiteral(")"), 256);
    const QString tooDeep = Repeat(QStringLiteral("("), 257) + QStringLiteral("A = 1") + Repeat(QStringLiteral(")"), 257);
    const QString tooDeepLater = QStringLiteral("B = 1 OR ") + tooDeep;
    struct NestCase {
        const char* name;
        QString text;
        int position;  // 0: parsed
        QString message;
        bool matchesA1B2;
    };
    const NestCase kCases[] = {
        {"256 levels", deepest, 0, QString(), true},
        {"levels close again", deepest + QStringLiteral(" AND ") + deepest, 0, QString(), true},
        {"AND binds tighter than OR inside the levels", QStringLiteral("((A = 2 OR A = 1 AND B = 2))"), 0, QString(),
         true},
        {"the 257th parenthesis is refused", tooDeep, 257, Refusal(tooDeep, "nesting deeper than 256 levels", 257), false},
        {"its position counts from the start of the criterion", tooDeepLater, 266,
         Refusal(tooDeepLater, "nesting deeper than 256 levels", 266), false},
        {"an unclosed parenthesis is still refused at the end", QStringLiteral("(A = 1"), 7,
         Refusal(QStringLiteral("(A = 1"), "')' is expected", 7), false},
        {"a stray closing parenthesis", QStringLiteral("A = 1)"), 6,
         Refusal(QStringLiteral("A = 1)"), "the criterion should end here", 6), false},
    };
    for (const NestCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ParsedCriterion p = Compound(c.text);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.message, c.message);
        ASSERT_EQ(p.criterion.has_value(), c.position == 0);
        if (p.criterion) {
            EXPECT_EQ(p.criterion->Matches(Row(1, 2)), c.matchesA1B2);
        }
    }
}

TEST(CriterionTest, HugeCriteriaOnASmallStack) {
    const QString parentheses = Repeat(QStringLiteral("("), 20000) + QStringLiteral("A = 1") +
                                Repeat(QStringLiteral(")"), 20000);
    const QString conjunction = Repeat(QStringLiteral("A = 1 AND "), 399999) + QStringLiteral("B = 2");
    const QString disjunction = Repeat(QStringLiteral("A = 3 OR "), 399999) + QStringLiteral("A = 1");
    const QString mixed = Repeat(QStringLiteral("(A = 1 OR B = 1) AND "), 199999) + QStringLiteral("B = 3");

    std::vector<ParsedCriterion> parsed;
    std::vector<bool> matches;  // per parsed criterion: rows (1, 2), (2, 3), (1, 3)
    auto body = [&] {
        for (const QString* text : {&parentheses, &conjunction, &disjunction, &mixed})
            parsed.push_back(Compound(*text));
        for (const ParsedCriterion& p : parsed) {
            if (!p.criterion)
                continue;
            for (const auto& row : {Row(1, 2), Row(2, 3), Row(1, 3)})
                matches.push_back(p.criterion->Matches(row));
        }
    };
    RunOnSmallStack(body);

    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[0].position, 257);
    EXPECT_EQ(parsed[0].message, Refusal(parentheses, "nesting deeper than 256 levels", 257));
    for (size_t i = 1; i < parsed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed[i].message, QString());
    }
    EXPECT_EQ(matches, (std::vector<bool>{true, false, false,     // each A = 1, and B = 2
                                          true, false, true,      // the last A = 1
                                          false, false, true}));  // each A = 1 or B = 1, and B = 3
}

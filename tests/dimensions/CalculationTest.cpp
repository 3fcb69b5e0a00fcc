#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/Component.h"
#include "fixtures/MessageCapture.h"

TEST(CalcolaValoreQuoteTest, TypeRulesOrdinaryAndForced) {
    struct Case {
        const char* name;
        int32_t type;
        const char* expr;
        const char* exprStd;
        double before;
        bool forced;
        double after;
    };
    const Case kCases[] = {
        {"type 0 with a value survives", 0, "2 4 +", "", 5, false, 5},
        {"type 0 forced", 0, "2 4 +", "", 5, true, 6},
        {"type 0 without a value", 0, "2 4 +", "", 0, false, 6},
        {"type 1 is not rounded", 1, "10 4 /", "", 0, false, 2.5},
        {"type 2 is left by an ordinary update", 2, "3", "", 9, false, 9},
        {"type 2 forced", 2, "3", "", 9, true, 3},
        {"standard formula wins when forced", 1, "1 1 +", "7", 0, true, 7},
        {"standard formula ignored otherwise", 1, "1 1 +", "7", 0, false, 2},
        {"failed formula gives 0", 1, "IN_9", "", 4, false, 0},
        {"no formula keeps the value", 1, "", "", 4, false, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestComponent component;
        component.Add(3, QStringLiteral("1"), 1);
        SQuotaInfo& d = component.Add(c.type, QString::fromUtf8(c.expr), c.before);
        d.ExprStd = QString::fromUtf8(c.exprStd);
        component.Add(3, QStringLiteral("1"), 1);
        component.CalcolaValoreQuote(c.forced);
        EXPECT_EQ(d.Valore, c.after);
    }
}

TEST(CalcolaValoreQuoteTest, WhichDimensionsAskTheProvider) {
    TestComponent component;
    RecordingProvider provider(std::map<int32_t, double>{{12, 50}});
    component.m_pProvider = &provider;
    component.Add(0).IDMisuraStd = 12;
    component.Add(1).IDMisuraStd = 12;
    component.Add(2);

    component.CalcolaValoreQuote(false);
    EXPECT_EQ(provider.Ids(), (std::vector<int32_t>{12}));
    ASSERT_EQ(provider.m_Calls.size(), 1u);
    EXPECT_EQ(provider.m_Calls[0].first, &component.Dim(2));

    provider.m_Calls.clear();
    component.CalcolaValoreQuote(true);
    EXPECT_EQ(provider.Ids(), (std::vector<int32_t>{12, 12, 0})) << "forced: every dimension, also measure 0";
    EXPECT_EQ(component.Dim(1).Valore, 50);
}

TEST(CalcolaValoreQuoteTest, DisplayConditions) {
    TestComponent component;
    component.Add(1).Cond = QStringLiteral("1");
    component.Add(1).Cond = QStringLiteral("0");
    component.Add(1).ValoreCond = 3;  // no condition: left as it was
    component.CalcolaValoreQuote(false);
    EXPECT_EQ(component.Dim(1).ValoreCond, 1);
    EXPECT_EQ(component.Dim(2).ValoreCond, 0);
    EXPECT_EQ(component.Dim(3).ValoreCond, 3);
}

TEST(CalcolaValoreQuoteTest, EarlierDimensionsReachLaterOnes) {
    // Dimension 1 needs dimension 2, which is calculated at that moment and
    // again in its own turn.
    TestComponent component;
    component.Add(1, QStringLiteral("IN_2 2 *"));
    component.Add(1, QStringLiteral("ID_DIM3"));
    RecordingProvider provider(std::map<int32_t, double>{{3, 21}});
    component.m_pProvider = &provider;
    CQuotaList* list = component.GetElencoQuote();
    EXPECT_EQ(list, &component.m_ElencoQuote);
    EXPECT_EQ(component.Dim(1).Valore, 42);
    EXPECT_EQ(component.Dim(2).Valore, 21);
    EXPECT_EQ(provider.Ids(), (std::vector<int32_t>{3, 3}));
}

namespace {

// n type-1 dimensions, each the sum of two references to the next, the
// last one 1: dimension i is 2^(n-i), and working it out evaluates about
// 2^(n-i+2) tokens, since every reference runs the next formula again.
void AddDoubling(TestComponent& component, int n) {
    for (int i = 1; i < n; ++i)
        component.Add(1, QStringLiteral("IN_%1 IN_%1 +").arg(i + 1));
    component.Add(1, QStringLiteral("1"));
}

}  // namespace

TEST(CalcolaValoreQuoteTest, ReferencesThatDoubleTheWorkAreBounded) {
    // Within the budget the values are exact, pass after pass.
    TestComponent small;
    AddDoubling(small, 12);
    MessageCapture cap;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        small.CalcolaValoreQuote(false);
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(small.Dim(size_t(i)).Valore, std::ldexp(1.0, 12 - i)) << "dimension " << i;
    }
    EXPECT_EQ(cap.Texts(), QStringList());

    // The first dimension alone needs more than the budget: every formula of
    // the pass fails, and the pass says why, once.
    int n = 2;
    while ((int64_t(1) << (n + 1)) <= int64_t(CVarekTRQ::kMaxCalculationTokens))
        ++n;
    TestComponent large;
    AddDoubling(large, n);
    large.Add(0, QStringLiteral("2 3 +"), 4);  // an entered value: its formula does not run
    large.CalcolaValoreQuote(false);
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(large.Dim(size_t(i)).Valore, 0) << "dimension " << i;
    EXPECT_EQ(large.Dim(size_t(n + 1)).Valore, 4);
    EXPECT_EQ(
        cap.Texts(),
        QStringList{QStringLiteral("Dimension formulas stopped after %1 steps: the drawing's dimensions refer to each "
                                   "other too often. The formulas not worked out give 0.")
                        .arg(CVarekTRQ::kMaxCalculationTokens)});
    ASSERT_EQ(cap.Boxes().size(), 1u);
    EXPECT_EQ(cap.Boxes()[0].kind, MessageBoxRequest::Kind::Application);

    // Each calculation has a budget of its own.
    cap.Clear();
    large.m_Calculator.Clear();
    EXPECT_TRUE(large.ComputeExpression(QStringLiteral("IN_%1 2 +").arg(n)));
    EXPECT_EQ(large.m_Calculator.GetTop(), 3);
    EXPECT_EQ(cap.Texts(), QStringList());
}

TEST(GetValTest, PassesRecordAndIdentifierUnchanged) {
    TestComponent component;
    SQuotaInfo q;
    q.Valore = 8;
    component.GetVal(&q, 0);
    EXPECT_EQ(q.Valore, 8) << "without a provider nothing happens";

    RecordingProvider provider(std::map<int32_t, double>{{0, 1.5}});
    component.m_pProvider = &provider;
    component.GetVal(&q, 0);
    ASSERT_EQ(provider.m_Calls.size(), 1u);
    EXPECT_EQ(provider.m_Calls[0].first, &q);
    EXPECT_EQ(provider.m_Calls[0].second, 0);
    EXPECT_EQ(q.Valore, 1.5);
}

TEST(GetElencoQuoteTest, EmptyWithoutADrawing) {
    TestComponent component;
    EXPECT_TRUE(component.GetElencoQuote()->empty());
}

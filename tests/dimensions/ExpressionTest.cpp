#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include <pthread.h>

#include "fixtures/Component.h"
#include "varek/expr/Condition.h"
#include "varek/expr/FormulaParser.h"

namespace {

struct PostfixCase {
    const char* name;
    const char* formula;
    bool ok;
    std::vector<double> stack;  // bottom to top, afterwards
};

}  // namespace

TEST(ComputeExpressionTest, TokensOnAnEmptyCalculator) {
    const double single01 = double(0.1f);
    const double inf = std::numeric_limits<double>::infinity();
    const PostfixCase kCases[] = {
        {"addition", "3 4 +", true, {7}},
        {"subtraction keeps the order", "10 4 -", true, {6}},
        {"nested operands", "2 3 4 * +", true, {14}},
        {"blanks around", "  5  ", true, {5}},
        {"empty formula", "", true, {}},
        {"blanks only", "   ", true, {}},
        {"numbers are single precision", "0.1", true, {single01}},
        {"signed number is an unknown operator", "5 -3 +", true, {5}},
        {"tab does not separate tokens", "3\t4 +", true, {3}},
        {"leading tab is white space", "\t8", true, {8}},
        {"so are line breaks, also after a blank", "\r\n3 \n\t4 +", true, {7}},
        {"a no-break space is no white space", "\u00a05", true, {0}},
        {"exponent form", "1e3 2 /", true, {500}},
        {"text that is no number pushes 0", "abc", true, {0}},
        {"beyond single precision is infinite", "1e39", true, {inf}},
        {"hexadecimal as the C library reads it", "0x10", true, {16}},
        {"division by zero drops both operands", "5 0 /", true, {}},
        {"dimension 0 does not exist", "IN_0", false, {}},
        {"reference without a number", "IN_", false, {}},
        {"reference with letters", "IN_x 1", false, {}},
        {"failure stops the reading", "1 IN_1 2", false, {1}},
        {"prefixes are case-sensitive", "in_1", true, {0}},
    };
    for (const PostfixCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TestComponent component;
        EXPECT_EQ(component.ComputeExpression(QString::fromUtf8(c.formula)), c.ok);
        EXPECT_EQ(component.m_Calculator.Stack(), c.stack);
    }
}

TEST(ComputeExpressionTest, ReferencesToTheDimensionList) {
    struct Case {
        const char* name;
        const char* formula;
        bool ok;
        double top;
        double dim1;  // dimension 1's value afterwards
    };
    const Case kCases[] = {
        {"reference then operator", "IN_1 1 +", true, 7, 6},
        {"operator after the pushed pair", "3 IN_1 + 2 *", true, 18, 6},
        {"nested residue lies under the pair", "3 4 IN_1 + *", true, 60, 6},
        {"last dimension is valid", "IN_3", true, 5, 0},
        {"one past the last fails", "IN_4", false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestComponent component;
        component.Add(1, QStringLiteral("2 3 *"));
        component.Add(0, QStringLiteral("9"), 4);
        component.Add(2, QStringLiteral("100"), 5);
        EXPECT_EQ(component.ComputeExpression(QString::fromUtf8(c.formula)), c.ok);
        EXPECT_EQ(component.m_Calculator.GetTop(), c.top);
        EXPECT_EQ(component.Dim(1).Valore, c.dim1);
    }
}

TEST(ComputeExpressionTest, TypeZeroDimensionRunsOnlyWithoutAValue) {
    TestComponent component;
    SQuotaInfo& d = component.Add(0, QStringLiteral("2 5 *"), 4);
    ASSERT_TRUE(component.ComputeExpression(QStringLiteral("IN_1")));
    EXPECT_EQ(component.m_Calculator.GetTop(), 4);

    d.Valore = 0;
    component.m_Calculator.Clear();
    ASSERT_TRUE(component.ComputeExpression(QStringLiteral("IN_1")));
    EXPECT_EQ(component.m_Calculator.GetTop(), 10);
    EXPECT_EQ(d.Valore, 10);
}

TEST(ComputeExpressionTest, MeasuresComeFromTheProvider) {
    TestComponent component;
    SQuotaInfo& measured = component.Add(1);
    measured.IDMisuraStd = 5;
    SQuotaInfo& entered = component.Add(0, QString(), 3);
    entered.IDMisuraStd = 6;

    EXPECT_TRUE(component.ComputeExpression(QStringLiteral("ID_DIM17 IN_1 +")));
    EXPECT_EQ(component.m_Calculator.GetTop(), 0) << "no provider: both read 0";

    RecordingProvider provider(std::map<int32_t, double>{{17, 250}, {5, 40}, {6, 99}});
    component.m_pProvider = &provider;
    component.m_Calculator.Clear();
    EXPECT_TRUE(component.ComputeExpression(QStringLiteral("ID_DIM17 IN_1 + IN_2 +")));
    EXPECT_EQ(component.m_Calculator.GetTop(), 293);
    EXPECT_EQ(provider.Ids(), (std::vector<int32_t>{17, 5})) << "a type-0 value of 3 is kept";
    EXPECT_EQ(measured.Valore, 40);
}

TEST(ComputeExpressionTest, CyclesFailAtTheReferenceThatClosesThem) {
    // Dimension 1 refers to itself. Its formula opened through the outer
    // reference finds itself open: that nested evaluation fails, which the
    // outer reference absorbs as the value 0; the formula goes on.
    TestComponent self;
    self.Add(1, QStringLiteral("IN_1 1 +"));
    EXPECT_TRUE(self.ComputeExpression(QStringLiteral("IN_1 1 +")));
    EXPECT_EQ(self.m_Calculator.GetTop(), 1);
    EXPECT_EQ(self.Dim(1).Valore, 0);

    // The same through a second dimension; and a calculation pass gives the
    // same values every time, instead of growing.
    TestComponent pair;
    pair.Add(1, QStringLiteral("IN_2 1 +"));
    pair.Add(1, QStringLiteral("IN_1 1 +"));
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        pair.CalcolaValoreQuote(false);
        EXPECT_EQ(pair.Dim(1).Valore, 1);
        EXPECT_EQ(pair.Dim(2).Valore, 2);
    }
}

TEST(ComputeExpressionTest, LongReferenceChainsNeedNoStack) {
    // Dimension i refers to dimension i + 1; the last one is 1. Evaluated on
    // a thread with a 256 KiB stack, where one recursion per reference
    // would overflow.
    constexpr int kDims = 100000;
    TestComponent component;
    for (int i = 1; i < kDims; ++i)
        component.Add(1, QStringLiteral("IN_%1 1 +").arg(i + 1));
    component.Add(1, QStringLiteral("1"));

    bool ok = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    struct Job {
        TestComponent* component;
        bool* ok;
    } job{&component, &ok};
    ASSERT_EQ(pthread_create(&thread, &attr,
                             [](void* p) -> void* {
                                 auto* j = static_cast<Job*>(p);
                                 *j->ok = j->component->ComputeExpression(QStringLiteral("IN_1"));
                                 return nullptr;
                             },
                             &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(component.Dim(1).Valore, kDims);
    EXPECT_EQ(component.Dim(kDims).Valore, 1);
}

TEST(ComputeExpressionTest, AChangedFormulaIsReadAgain) {
    // A thread keeps the formulas it has read as their steps, a string of
    // the heap under where its characters are; whatever changes, the
    // formula now in the string is what runs.
    TestComponent component;
    SQuotaInfo& d = component.Add(1, QString::fromLatin1("2 3 *"));
    auto top = [&component](const QString& formula) {
        component.m_Calculator.Clear();
        EXPECT_TRUE(component.ComputeExpression(formula));
        return component.m_Calculator.GetTop();
    };

    QString formula = QString::fromLatin1("IN_1 1 +");
    EXPECT_EQ(top(formula), 7);
    formula[5] = u'4';
    EXPECT_EQ(top(formula), 10) << "the string changed in place";
    d.Expr = QString::fromLatin1("2 4 *");
    EXPECT_EQ(top(formula), 12) << "the referenced formula replaced";
    d.Expr[2] = u'5';
    EXPECT_EQ(top(formula), 14) << "the referenced formula changed in place";

    char16_t text[] = u"3 4 +";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(text), 5);
    EXPECT_EQ(top(raw), 7);
    text[0] = u'5';
    EXPECT_EQ(top(raw), 9) << "the characters under a raw string changed";
}

TEST(EvaluateExpressionTest, AChangedConditionOrQuantityIsSeen) {
    // A thread keeps the prepared texts of the conditions it evaluated, and
    // the parser the answers: neither may stand in for a condition or a
    // quantity that changed.
    geom coil;
    coil.NC = 4;
    TestComponent component;
    component.m_pGeom = &coil;
    const QString condition = QString::fromLatin1("=NC>2");
    EXPECT_EQ(component.EvaluateExpression(condition), 1);
    coil.NC = 2;
    EXPECT_EQ(component.EvaluateExpression(condition), 0);
    coil.NC = 4;
    EXPECT_EQ(component.EvaluateExpression(condition), 1);

    char16_t text[] = u"NC>3";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(text), 4);
    EXPECT_EQ(component.EvaluateExpression(raw), 1);
    text[3] = u'5';
    EXPECT_EQ(component.EvaluateExpression(raw), 0);
}

TEST(EvaluateExpressionTest, AKeptAnswerIsTheWholeAnswer) {
    // A condition evaluated again is answered from what the thread kept: the
    // value, the position and the message of a fresh parser's calculation.
    const varek::ConditionQuantities quantities{7, 3, 4, 1};
    for (const char* text : {"=NC>2&CANALE", "NCOLL>2)", "IDIMG/0", "SIN(", "=NC=4|NCOLL<1"}) {
        SCOPED_TRACE(text);
        const QString condition = QString::fromLatin1(text);
        CFormulaParser fresh;
        quint16 position = 0;
        QString message;
        const double value = fresh.Calculation(varek::PrepareCondition(condition, quantities), position, message);
        for (int round = 0; round < 3; ++round) {
            const varek::ConditionResult r = varek::EvaluateCondition(condition, quantities);
            EXPECT_EQ(r.value, value);
            EXPECT_EQ(r.position, position);
            EXPECT_EQ(r.message, message);
        }
    }
}

TEST(EvaluateExpressionTest, NamedQuantitiesOfTheDrawing) {
    geom coil;
    coil.NC = 4;
    coil.NCOLL = 2;
    SOpzioniDisegno options;
    options.Canale = -1;

    struct Case {
        const char* name;
        const char* condition;
        int32_t drawing;
        bool withRecords;
        double value;
    };
    const Case kCases[] = {
        {"leading = is dropped", "=NC*2", 7, true, 8},
        {"NCOLL before NC", "NCOLL+NC", 7, true, 6},
        {"drawing identifier", "IDIMG", 12, true, 12},
        {"negative identifier reads as signed", "IDIMG", -1, true, -1},
        {"any nonzero channel flag is 1", "CANALE", 7, true, 1},
        {"every occurrence is replaced", "NC+NC+NCOLL", 7, true, 10},
        {"no geometry or options: all read 0", "NC+NCOLL+CANALE+1", 7, false, 1},
        {"an error yields what the parser returns", "NC*2)", 7, true, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestComponent component;
        component.m_nIDDisegno = c.drawing;
        if (c.withRecords) {
            component.m_pGeom = &coil;
            component.m_pOpzioni = &options;
        }
        EXPECT_EQ(component.EvaluateExpression(QString::fromUtf8(c.condition)), c.value);
    }
}

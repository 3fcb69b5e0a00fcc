#include <gtest/gtest.h>

#include <vector>

#include <QString>

#include "varek/expr/Calculator.h"

namespace {

CCalculator Holding(const std::vector<double>& stack) {
    CCalculator calc;
    for (double v : stack)
        calc.Push(v);
    return calc;
}

TEST(ExprCalculator, Operate) {
    struct OperateCase {
        const char* name;
        std::vector<double> before;  // bottom to top
        const char* op;
        double result;
        int error;
        std::vector<double> after;
    };
    const OperateCase rows[] = {
        {"subtraction takes the top as right operand", {7, 2}, "-", 5, 0, {5}},
        {"division", {8, 2}, "/", 4, 0, {4}},
        {"addition", {3, 4}, "+", 7, 0, {7}},
        {"multiplication", {3, 4}, "*", 12, 0, {12}},
        {"inexact quotient", {1, 3}, "/", 1.0 / 3.0, 0, {1.0 / 3.0}},
        {"values below the operands stay", {1, 2, 3}, "+", 5, 0, {1, 5}},
        {"a zero result is no error", {2, 0}, "*", 0, 0, {0}},
        {"one operand only", {4}, "+", 0, 1, {4}},
        {"empty stack", {}, "*", 0, 1, {}},
        {"division by zero drops both operands", {5, 0}, "/", 0, 1, {}},
        {"negative zero divides by zero too", {1, 5, -0.0}, "/", 0, 1, {1}},
        {"zero divided", {0, 5}, "/", 0, 0, {0}},
        {"a signed number is no operator", {1, 2}, "+5", 0, 1, {1, 2}},
        {"a negative number is no operator", {1, 2}, "-5", 0, 1, {1, 2}},
        {"a doubled operator", {1, 2}, "++", 0, 1, {1, 2}},
        {"empty operator", {1, 2}, "", 0, 1, {1, 2}},
        {"unknown operator", {1, 2}, "x", 0, 1, {1, 2}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        CCalculator calc = Holding(c.before);
        EXPECT_EQ(calc.Operate(QString::fromLatin1(c.op)), c.result);
        EXPECT_EQ(calc.GetError(), c.error);
        EXPECT_EQ(calc.Stack(), c.after);
    }
}

TEST(ExprCalculator, NamedOperationsMatchOperate) {
    struct NamedCase {
        const char* name;
        double (CCalculator::*operation)();
        std::vector<double> before;
        double result;
        int error;
        std::vector<double> after;
    };
    const NamedCase rows[] = {
        {"Add", &CCalculator::Add, {7, 2}, 9, 0, {9}},
        {"Subtract", &CCalculator::Subtract, {7, 2}, 5, 0, {5}},
        {"Multiply", &CCalculator::Multiply, {7, 2}, 14, 0, {14}},
        {"Divide", &CCalculator::Divide, {7, 2}, 3.5, 0, {3.5}},
        {"Subtract with one value", &CCalculator::Subtract, {7}, 0, 1, {7}},
        {"Divide by zero", &CCalculator::Divide, {3, 7, 0}, 0, 1, {3}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        CCalculator calc = Holding(c.before);
        EXPECT_EQ((calc.*c.operation)(), c.result);
        EXPECT_EQ(calc.GetError(), c.error);
        EXPECT_EQ(calc.Stack(), c.after);
    }
}

TEST(ExprCalculator, ErrorIndicatorLifecycle) {
    CCalculator calc;
    EXPECT_EQ(calc.GetTop(), 0.0);
    EXPECT_EQ(calc.GetError(), 1);

    calc.Push(3);
    EXPECT_EQ(calc.GetError(), 1) << "Push leaves the indicator alone";
    EXPECT_EQ(calc.GetTop(), 3.0);
    EXPECT_EQ(calc.GetError(), 0);
    EXPECT_EQ(calc.Stack(), std::vector<double>{3});

    calc.Operate(QStringLiteral("/"));
    EXPECT_EQ(calc.GetError(), 1);
    calc.Clear();
    EXPECT_EQ(calc.GetError(), 0);
    EXPECT_EQ(calc.Stack(), std::vector<double>{});
}

}  // namespace

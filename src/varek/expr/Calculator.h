#pragma once

// The stack machine of postfix dimension formulas.
//
//   CCalculator calc;
//   calc.Push(7);
//   calc.Push(2);
//   calc.Operate(QStringLiteral("-"));   // 5 on top
//   double v = calc.GetTop();            // 5, stays on the stack
//
// Nothing here throws or reports: a failed operation returns 0.0 and sets
// the error indicator, which every operation but Push rewrites.

#include <vector>

#include <QString>

#include "varek/varek_export.h"

class VAREK_EXPORT CCalculator {
public:
    CCalculator() = default;
    virtual ~CCalculator() = default;

    // Empties the stack and clears the error indicator.
    void Clear();

    // Puts v on top; the error indicator is left as it is.
    void Push(double v) { m_Stack.push_back(v); }

    // The top value, left on the stack. On an empty stack 0.0 with the
    // indicator set; otherwise the indicator is cleared.
    double GetTop();

    // Applies the operator named by the whole string: "+", "-", "*" or "/".
    // Any other string ("+5", "", "x") sets the indicator, returns 0.0 and
    // leaves the stack as it was.
    double Operate(const QString& op);

    // Replace the two top values (left below, right on top) by their result.
    // With fewer than two values: indicator set, 0.0, stack unchanged.
    // Divide by exactly 0 removes both operands, pushes nothing, sets the
    // indicator and returns 0.0.
    double Add() {
        return Binary([](double l, double r) { return l + r; });
    }
    double Subtract() {
        return Binary([](double l, double r) { return l - r; });
    }
    double Multiply() {
        return Binary([](double l, double r) { return l * r; });
    }
    double Divide() {
        return Binary([](double l, double r) { return l / r; }, true);
    }

    // 0 when the last operation other than Push succeeded, 1 when it failed.
    int GetError() const { return m_nError; }

    // The stack from the bottom to the top.
    const std::vector<double>& Stack() const { return m_Stack; }

private:
    // Replaces left and right, the two top values, by op(left, right); a
    // division by exactly 0 removes both and puts nothing in their place.
    // Defined here, as are the operations and Push: a postfix formula calls
    // one for each token, and the call would cost as much as the operation.
    template <typename Op>
    double Binary(Op op, bool divides = false) {
        const size_t n = m_Stack.size();
        if (n < 2) {
            m_nError = 1;
            return 0.0;
        }
        const double left = m_Stack[n - 2];
        const double right = m_Stack[n - 1];
        if (divides && right == 0.0) {
            m_Stack.resize(n - 2);
            m_nError = 1;
            return 0.0;
        }
        m_Stack[n - 2] = op(left, right);
        m_Stack.pop_back();
        m_nError = 0;
        return m_Stack.back();
    }

    int m_nError = 0;
    std::vector<double> m_Stack;  // back() is the top
};

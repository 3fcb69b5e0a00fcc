#include "varek/expr/Calculator.h"

void CCalculator::Clear() {
    // The capacity stays: the component empties its calculator before every
    // formula, and the next formula needs about as much room as the last.
    m_Stack.clear();
    m_nError = 0;
}

void CCalculator::Push(double v) {
    m_Stack.push_back(v);
}

double CCalculator::GetTop() {
    if (m_Stack.empty()) {
        m_nError = 1;
        return 0.0;
    }
    m_nError = 0;
    return m_Stack.back();
}

double CCalculator::Operate(const QString& op) {
    if (op.size() == 1) {
        switch (op.front().unicode()) {
        case u'+': return Add();
        case u'-': return Subtract();
        case u'*': return Multiply();
        case u'/': return Divide();
        default: break;
        }
    }
    m_nError = 1;
    return 0.0;
}

template <typename Op>
double CCalculator::Binary(Op op) {
    if (m_Stack.size() < 2) {
        m_nError = 1;
        return 0.0;
    }
    const double right = m_Stack.back();
    m_Stack.pop_back();
    const double left = m_Stack.back();
    m_Stack.pop_back();
    double result = 0.0;
    if (!op(left, right, result)) {
        m_nError = 1;
        return 0.0;
    }
    m_Stack.push_back(result);
    m_nError = 0;
    return result;
}

double CCalculator::Add() {
    return Binary([](double l, double r, double& out) { out = l + r; return true; });
}

double CCalculator::Subtract() {
    return Binary([](double l, double r, double& out) { out = l - r; return true; });
}

double CCalculator::Multiply() {
    return Binary([](double l, double r, double& out) { out = l * r; return true; });
}

double CCalculator::Divide() {
    // A zero divisor consumes both operands and leaves nothing in their place.
    return Binary([](double l, double r, double& out) {
        if (r == 0.0)
            return false;
        out = l / r;
        return true;
    });
}

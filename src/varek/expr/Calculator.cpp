#include "varek/expr/Calculator.h"

void CCalculator::Clear() {
    // The capacity stays: the component empties its calculator before every
    // formula, and the next formula needs about as much room as the last.
    m_Stack.clear();
    m_nError = 0;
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

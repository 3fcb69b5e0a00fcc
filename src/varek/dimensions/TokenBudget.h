#pragma once

// The token budget of one calculation of dimension formulas.

#include <cstdint>

namespace varek {

// Tokens of postfix formulas one calculation may evaluate; see ComputePostfix.
constexpr int32_t kMaxCalculationTokens = 1000000;

// What is left of the open calculation's budget.
struct TokenBudget {
    int32_t left = -1;      // tokens left; -1 while no calculation is open
    bool reported = false;  // the open calculation has shown its budget message
};

// Opens a calculation on budget for its lifetime, unless one is open
// already: nested scopes share the outermost one's tokens.
class CalculationScope {
public:
    explicit CalculationScope(TokenBudget& budget) : m_Budget(budget), m_bOpened(budget.left < 0) {
        if (m_bOpened)
            m_Budget = {kMaxCalculationTokens, false};
    }
    ~CalculationScope() {
        if (m_bOpened)
            m_Budget.left = -1;
    }
    CalculationScope(const CalculationScope&) = delete;
    CalculationScope& operator=(const CalculationScope&) = delete;

private:
    TokenBudget& m_Budget;
    bool m_bOpened;  // this scope opened the calculation
};

}  // namespace varek

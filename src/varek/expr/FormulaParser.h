#pragma once

// The infix formula language of display conditions, evaluated in one pass.
//
//   quint16 position = 0;
//   QString message;
//   double v = TheFormulaParser().Calculation(QStringLiteral("NC=4 & 2<3"), position, message);
//   // position 0 and an empty message: the whole formula was read
//
// The parser never fails hard: it always returns a value. A character where
// the grammar cannot go on stops the parse; the value read so far is
// returned with that character's 1-based position and the message
// "Error an Position <n> gefunden!". Computation errors (division by zero,
// power of a non-positive base, a function's domain) leave the value as
// described below, do not stop the parse, and the last one's text is the
// message.
//
// Equality ("=", "#") binds as tightly as multiplication, and the right
// operand of "<", ">", "&" and "|" is a whole expression: '2+2=4' is 2,
// '1<2+3' is 1.
//
// Limits, beyond which a formula is refused without being parsed:
// - a formula whose trimmed text is longer than kMaxFormulaLength characters
//   (positions are 16-bit) yields 0 with position 0 and the message
//   "Formula too long: <n> characters, at most 65535";
// - nesting deeper than kMaxNesting levels (each "(", each function argument
//   and each right operand of "<", ">", "&", "|" opens a level) stops the
//   parse at the character that would open the next level, with the
//   computation error " (nesting deeper than 256 levels)", so the message
//   reads "Error an Position <n> gefunden (nesting deeper than 256 levels)!".

#include <QString>
#include <QStringView>

#include "varek/varek_export.h"

class VAREK_EXPORT CFormulaParser {
public:
    static constexpr int kMaxFormulaLength = 65535;
    static constexpr int kMaxNesting = 256;

    CFormulaParser();
    virtual ~CFormulaParser() = default;

    CFormulaParser(const CFormulaParser&) = delete;
    CFormulaParser& operator=(const CFormulaParser&) = delete;

    // Evaluates formula. position receives 0 when the whole formula was read,
    // otherwise the 1-based position in the trimmed formula where the parse
    // stopped; message the error text (empty when there was none).
    double Calculation(QString formula, quint16& position, QString& message);

private:
    static constexpr int kFunctionCount = 28;

    struct State;

    // The grammar levels, from the lowest binding to the highest. Only
    // Expression and Primary recurse; the levels between them are inlined so
    // that one nesting level costs few stack bytes.
    double Expression(State& s);
    double Term(State& s);
    double Power(State& s);
    double SignedPrimary(State& s);
    double Primary(State& s);

    // Opens one nesting level, or stops the parse at the current character
    // when kMaxNesting levels are open already.
    bool Open(State& s);
    // The table index of the function name at the current character, 0 for none.
    int FindFunction(const State& s) const;
    // Applies function index to x, recording a domain error.
    double Function(int index, double x);

    QString m_strError;                     // the last computation error of the current calculation
    QString m_strNames[kFunctionCount];     // the function-name table; entry 0 is never matched
};

// The one parser the library shares, constructed when the library is loaded.
VAREK_EXPORT CFormulaParser& TheFormulaParser();

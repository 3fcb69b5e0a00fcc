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
// "Error an Position <n> gefunden!". Computation errors do not stop the
// parse: a division by zero keeps the dividend, a root of a non-positive
// base keeps the base, a function outside its domain yields its argument;
// the last one's text is the message (or goes inside the position error's,
// before the "!").
//
// Equality ("=", "#") binds as tightly as multiplication, and the right
// operand of "<", ">", "&" and "|" is a whole expression: '2+2=4' is 2,
// '1<2+3' is 1.
//
// Leading and trailing blanks, tabs and line breaks (U+0020, U+0009,
// U+000A, U+000D) are trimmed first, and positions count UTF-16 code units
// of the trimmed text. Inside it only the blank U+0020 is passed over; a
// U+0000 ends the formula there. Any other space is an ordinary, unknown
// character: a leading no-break space U+00A0 gives 0 with position 1.
//
// Limits:
// - positions are 16-bit: a parse that reaches a character past position
//   kMaxFormulaLength stops there and the formula is refused: it yields 0
//   with position 0 and the message
//   "Formula too long: <n> characters, at most 65535". A long text whose
//   parse stops earlier (a stray character, the nesting bound) gets that
//   position instead, so a megabyte of garbage is answered at its first
//   character;
// - nesting deeper than kMaxNesting levels (each "(", each function argument
//   and each right operand of "<", ">", "&", "|" opens a level) stops the
//   parse at the character that would open the next level (the "(", the
//   first letter of the function's name, the operator), with the
//   computation error " (nesting deeper than 256 levels)", so the message
//   reads "Error an Position <n> gefunden (nesting deeper than 256 levels)!".
//
// An exception while calculating (memory exhausted) yields 0 with the
// message "Error in Calculation() weil " and the exception's text; position
// keeps the value the caller gave it.
//
// A parser keeps the answers to the last formulas of up to 64 characters it
// calculated (about 22 KB, taken at the first such formula) and gives a
// kept answer again for the same trimmed text: the answer depends on the
// text alone, so nothing but the time differs.

#include <memory>

#include <QString>
#include <QStringView>

#include "varek/varek_export.h"

class VAREK_EXPORT CFormulaParser {
public:
    static constexpr int kMaxFormulaLength = 65535;
    static constexpr int kMaxNesting = 256;

    CFormulaParser();
    virtual ~CFormulaParser();

    CFormulaParser(const CFormulaParser&) = delete;
    CFormulaParser& operator=(const CFormulaParser&) = delete;

    // Evaluates formula. position receives 0 when the whole formula was read,
    // otherwise the 1-based position in the trimmed formula where the parse
    // stopped; message the error text (empty when there was none).
    double Calculation(QString formula, quint16& position, QString& message);

    // Calculation on text the caller keeps: the same value, position and
    // message, without a string of its own for a text built on the stack.
    double CalculationOnView(QStringView formula, quint16& position, QString& message);

    // Whether this parser keeps the answer to formula, so that the caller may
    // keep it too: a calculation stopped by an exception is never kept.
    bool Remembers(QStringView formula) const;

    // Entry i of the function-name table, in capitals, for i from 1 to 27
    // (ABS to INT compute; the others yield their argument).
    const QString& FunctionName(int i) const { return m_strNames[i]; }
    static constexpr int kFirstFunction = 1;
    static constexpr int kLastFunction = 27;
    static constexpr int kLastComputing = 9;  // INT

private:
    struct Memo;
    struct MemoEntry;

    // The calculation of a trimmed text the memo has no answer for; kept,
    // when not null, receives the answer.
    double Calculate(QStringView text, MemoEntry* kept, quint16& position, QString& message);

    // The grammar levels live in the source file, on a per-calculation state.
    QString m_strError;       // the last computation error of the current calculation
    QString m_strNames[28];   // the function-name table; entry 0 is never matched
    std::unique_ptr<Memo> m_pMemo;  // the answers to the short formulas calculated last
};

// The calling thread's parser, constructed at its first use there: a thread
// may use it without a lock, and never hands it to another thread.
VAREK_EXPORT CFormulaParser& TheFormulaParser();

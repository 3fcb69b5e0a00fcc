#pragma once

// What a fuzz target asserts, and the few things every target shares.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       const QString text = FuzzText(data, size);
//       FUZZ_CHECK(Evaluate(text) == Evaluate(text), "evaluation is deterministic");
//       return 0;
//   }
//
// A failed check is a finding. Under libFuzzer (FuzzMain.cpp) it prints
// what failed and aborts, so that the input is saved as a crash; in the
// replay tests (ReplayMain.cpp) it is a test failure naming the input.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reports a failed property; where names the check, what says what held.
void FuzzFailure(const char* file, int line, const QString& what);

#define FUZZ_CHECK(condition, what)                         \
    do {                                                    \
        if (!(condition))                                   \
            FuzzFailure(__FILE__, __LINE__, QString(what)); \
    } while (0)

// The input as UTF-8 text; malformed sequences read as U+FFFD.
inline QString FuzzText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QByteArray FuzzBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Doubles that are the same value: equal bits, or both NaN.
bool SameDouble(double a, double b);

// Every message box shown while the target runs: nobody is there to click.
// Texts() holds the boxes since the last Clear().
class FuzzMessages {
public:
    static FuzzMessages& Instance();
    const QStringList& Texts() const { return m_Texts; }
    void Clear() { m_Texts.clear(); }

private:
    FuzzMessages();
    QStringList m_Texts;
};

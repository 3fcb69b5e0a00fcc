// The libFuzzer side of FUZZ_CHECK: a failed property is a crash.

#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

void FuzzFailure(const char* file, int line, const QString& what) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.toUtf8().constData());
    std::abort();
}

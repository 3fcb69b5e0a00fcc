// The parser the library's callers share: one for each thread.

#include "varek/expr/FormulaParser.h"

// A calculation keeps its last computation error in the parser, so two
// threads on one parser would read each other's errors. One parser per thread
// keeps a single-threaded host's one parser and costs a thread that never
// calculates nothing.
CFormulaParser& TheFormulaParser() {
    thread_local CFormulaParser parser;
    return parser;
}

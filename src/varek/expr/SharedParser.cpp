// The library's start and stop in the host process.

#include <optional>

#include "framework/Module.h"
#include "varek/expr/FormulaParser.h"

namespace {

// Constant-initialised, so it exists before any dynamic initialisation runs.
std::optional<CFormulaParser> g_parser;

void Start() { g_parser.emplace(); }

void Stop() { g_parser.reset(); }

const CExtensionModule g_module("varek", &Start, &Stop);

}  // namespace

CFormulaParser& TheFormulaParser() { return *g_parser; }

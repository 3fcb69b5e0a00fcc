#pragma once

// Display conditions: infix formulas that name the current drawing's and
// configuration's quantities, evaluated on the shared parser.
//
//   const varek::ConditionQuantities q{12, 2, 4, 0};   // IDIMG, NCOLL, NC, CANALE
//   const varek::ConditionResult r = varek::EvaluateCondition(QStringLiteral("=NC=4"), q);
//   // r.value 1, r.position 0, r.message empty

#include <cstdint>

#include <QString>

namespace varek {

// The quantities a condition may name. A caller without a geometry or an
// options record passes 0 for theirs, so the condition still evaluates.
struct ConditionQuantities {
    int32_t idImg = 0;   // "IDIMG": the current drawing
    int32_t nColl = 0;   // "NCOLL": the geometry's headers
    int32_t nc = 0;      // "NC": the geometry's NC
    int32_t canale = 0;  // "CANALE": 1 with a channel, else 0
};

// What the parser made of a condition: its value, and where and why the
// parse stopped (position 0 and an empty message when it read everything).
struct ConditionResult {
    double value = 0;
    quint16 position = 0;
    QString message;
};

// cond with every IDIMG, NCOLL, NC and CANALE replaced by its decimal value
// (NCOLL before NC, so that both can be used) and a leading "=" dropped.
// Names are replaced wherever they stand, inside longer words too.
QString PrepareCondition(QString cond, const ConditionQuantities& quantities);

// PrepareCondition's text evaluated by TheFormulaParser(). Never fails: a
// formula with errors yields whatever the parser returns for it.
ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities);

}  // namespace varek

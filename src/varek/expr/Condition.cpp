#include "varek/expr/Condition.h"

#include "varek/expr/FormulaParser.h"

namespace varek {

QString PrepareCondition(QString cond, const ConditionQuantities& quantities) {
    const auto substitute = [&cond](QLatin1String name, int32_t value) {
        if (cond.contains(name))
            cond.replace(name, QString::number(value));
    };
    substitute(QLatin1String("IDIMG"), quantities.idImg);
    substitute(QLatin1String("NCOLL"), quantities.nColl);
    substitute(QLatin1String("NC"), quantities.nc);
    substitute(QLatin1String("CANALE"), quantities.canale);
    if (cond.startsWith(QLatin1Char('=')))
        cond.remove(0, 1);
    return cond;
}

ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities) {
    ConditionResult r;
    r.value = TheFormulaParser().Calculation(PrepareCondition(std::move(cond), quantities), r.position, r.message);
    return r;
}

}  // namespace varek

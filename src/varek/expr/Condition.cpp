#include "varek/expr/Condition.h"

#include "varek/expr/FormulaParser.h"

namespace varek {

QString PrepareCondition(QString cond, const ConditionQuantities& quantities) {
    // One scan in place of a replace pass for each name, with the same
    // result: no name can end where another begins except NC before CANALE
    // ("NCANALE"), where NC, replaced first, wins at the earlier position;
    // NCOLL is tried before NC where both start; the numbers put in never
    // form a name; and the leading "=" is never part of one.
    if (cond.startsWith(QLatin1Char('=')))
        cond.remove(0, 1);
    struct Name {
        QLatin1String text;
        int32_t value;
    };
    const Name names[] = {
        {QLatin1String("IDIMG"), quantities.idImg},
        {QLatin1String("NCOLL"), quantities.nColl},
        {QLatin1String("NC"), quantities.nc},
        {QLatin1String("CANALE"), quantities.canale},
    };
    const QStringView text(cond);
    QString prepared;
    qsizetype copied = 0;  // text before this is in prepared
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        const Name* found = nullptr;
        if (c == u'I' || c == u'N' || c == u'C')
            for (const Name& name : names)
                if (text.mid(i).startsWith(name.text)) {
                    found = &name;
                    break;
                }
        if (!found) {
            ++i;
            continue;
        }
        if (prepared.isNull())
            prepared.reserve(text.size() + 16);
        prepared.append(text.mid(copied, i - copied));
        prepared.append(QString::number(found->value));
        i += found->text.size();
        copied = i;
    }
    if (copied == 0)
        return cond;
    prepared.append(text.mid(copied));
    return prepared;
}

ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities) {
    ConditionResult r;
    r.value = TheFormulaParser().Calculation(PrepareCondition(std::move(cond), quantities), r.position, r.message);
    return r;
}

}  // namespace varek

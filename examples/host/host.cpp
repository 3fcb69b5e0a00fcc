// A small host: it builds a component, gives it a dimension list and the
// measures of its calculation, and reads the values back as the drawing
// writes them.

#include <cstdio>
#include <map>
#include <memory>

#include <varek/varek.h>

namespace {

// The host's measures of the current calculation.
class Measures : public COtherClass {
public:
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) override {
        const auto it = m_Values.find(nIDMisura);
        if (it != m_Values.end())
            pQuota->Valore = it->second;
    }

    std::map<int32_t, double> m_Values{{17, 250.0}};
};

std::unique_ptr<SQuotaInfo> Dimension(int32_t type, const char* expr, int32_t measure = 0) {
    auto q = std::make_unique<SQuotaInfo>();
    q->Type = type;
    q->Expr = QString::fromUtf8(expr);
    q->IDMisuraStd = measure;
    return q;
}

}  // namespace

int main() {
    geom coil;
    coil.NC = 4;
    coil.NCOLL = 2;
    SOpzioniDisegno options;
    Measures measures;

    CVarekTRQ drawing(nullptr, nullptr, QStringLiteral("/srv/drawings/"), nullptr, &coil, nullptr);
    drawing.m_nModo = 1;
    drawing.m_pOpzioni = &options;
    drawing.m_pGeom = &coil;
    drawing.m_pProvider = &measures;

    drawing.m_ElencoQuote.push_back(Dimension(1, "2.5 3 *"));
    drawing.m_ElencoQuote.push_back(Dimension(1, "IN_1 10 *"));
    drawing.m_ElencoQuote.push_back(Dimension(1, "", 17));
    drawing.m_ElencoQuote.back()->Cond = QStringLiteral("NCOLL+NC>5");

    const CQuotaList& dims = *drawing.GetElencoQuote();
    const char* const expected[] = {"7.5", "75", "250"};
    int failures = 0;
    for (size_t i = 0; i < dims.size(); ++i) {
        const QString text = FormatValue(dims[i]->Valore, 1);
        std::printf("dimension %zu: %s\n", i + 1, qPrintable(text));
        failures += text != QLatin1String(expected[i]);
    }
    std::printf("condition of dimension 3: %g\n", dims[2]->ValoreCond);
    failures += dims[2]->ValoreCond != 1;
    std::printf(failures ? "host example: FAILED\n" : "host example: ok\n");
    return failures ? 1 : 0;
}

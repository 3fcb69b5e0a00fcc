#include <gtest/gtest.h>

#include <optional>

#include "varek/component/BitmapName.h"

namespace {

geom Coil(int32_t circuits, int32_t headers = 0, int32_t disposizione = 0) {
    geom g;
    g.CircuitiPA = circuits;
    g.NCOLL = headers;
    g.DisposizioneCircuiti = disposizione;
    return g;
}

}  // namespace

TEST(BitmapNameTest, Composition) {
    SOpzioniDisegno panAndSeparator;
    panAndSeparator.BacinellaPiana = 1;
    panAndSeparator.TipoSeparatore = 3;
    SOpzioniDisegno none;
    SOpzioniDisegno all;
    all.BordoAlto = all.BacinellaIntermedia = all.Box = all.BacinellaPiana = all.BacinellaInclinata = -1;
    all.TipoSeparatore = all.PiastreEsterne = all.UnCircuito = all.Canale = -1;
    SOpzioniDisegno plates;
    plates.PiastreEsterne = 1;

    struct Case {
        const char* name;
        const char* stored;
        int32_t variante;
        const SOpzioniDisegno* options;
        std::optional<geom> g;
        bool q;
        const char* composed;
        const char* suffix;
    };
    const Case kCases[] = {
        {"three circuits, pan and separator", "C:/DIS/CAT1/BAT-PA-R4-A2.bmp", 1, &panAndSeparator, Coil(3), false,
         "C:/DIS/CAT1/BAT-PA-3CIRC-R4-BAC-SEP-A2.bmp", "-A2.bmp"},
        {"four or more circuits", "BAT-PA-R4-A1.bmp", 1, &none, Coil(5), false, "BAT-PA-4CIRC-R4-A1.bmp", "-A1.bmp"},
        {"negative circuits count as many", "BAT-PA-R4-A1.bmp", 1, &none, Coil(-1), false, "BAT-PA-4CIRC-R4-A1.bmp",
         "-A1.bmp"},
        {"two circuits side by side", "BAT-PA-R4-A1.bmp", 1, &none, Coil(2, 0, 2), false, "BAT-PA-2CIRC-R4-A1.bmp",
         "-A1.bmp"},
        {"two circuits stacked", "BAT-PA-R4-A1.bmp", 1, &none, Coil(2, 0, 1), false, "BAT-PA-2CIRCSOVR-R4-A1.bmp",
         "-A1.bmp"},
        {"two circuits, four headers", "BAT-STD-R4-A1.bmp", 1, &none, Coil(2, 0, 0), false,
         "BAT-STD4COLL-R4-A1.bmp", "-A1.bmp"},
        {"headers ten characters after ED-STD", "BATTERIED-STD-R4-A1.bmp", 1, &none, Coil(0, 4), false,
         "BATTERIED-STD-R4-4CIRC-A1.bmp", "-A1.bmp"},
        {"two stacked headers", "BATTERIED-STD-R4-A1.bmp", 1, &none, Coil(0, 2, 4), false,
         "BATTERIED-STD-R4-2CIRCSOVR-A1.bmp", "-A1.bmp"},
        {"five headers insert nothing, the cut is still the fourth dash", "BATTERIED-STD-R4-A1.bmp", 1, &none,
         Coil(0, 5), false, "-A1.bmp", "-A1.bmp"},
        {"one circuit applies no rule", "BAT-PA-R4-A1.bmp", 1, &none, Coil(1), false, "BAT-PA-R4-A1.bmp", "-A1.bmp"},
        {"every option in table order", "BAT-PA-R4-A1.bmp", 1, &all, std::nullopt, false,
         "BAT-PA-R4-BA-BI-BOX-BAC-BACINCL-SEP-EST-1CIRC-BCA-A1.bmp", "-A1.bmp"},
        {"without dimensions", "BAT-PA-R4-A1.bmp", 1, &none, std::nullopt, true, "BAT-PA-R4-NQ-A1.bmp", "-A1.bmp"},
        {"two dashes cut at the second", "BAT-R4-A1.bmp", 1, &plates, std::nullopt, false, "BAT-R4-EST-A1.bmp",
         "-A1.bmp"},
        {"one dash cut at it", "BAT-A1.bmp", 1, &plates, std::nullopt, false, "BAT-EST-A1.bmp", "-A1.bmp"},
        {"dashes in folders count", "/srv/dis-2/CAT-1/BAT.bmp", 1, &plates, std::nullopt, false,
         "/srv/dis-2/CAT-EST-1/BAT.bmp", "-1/BAT.bmp"},
        {"-EST in the name comes back as a suffix", "K-EST-A1.bmp", 1, &none, std::nullopt, false, "K-EST-A1.bmp",
         "-A1.bmp"},
        {"-EST without options is dropped", "K-EST-A1.bmp", 1, nullptr, std::nullopt, false, "K-A1.bmp", "-A1.bmp"},
        {"too few dashes for the rule cut at -1", "BAT-PA-A1.bmp", 1, &none, Coil(3), false, "-A1.bmp", "-A1.bmp"},
        {"no dash: arrangement, plates, welded", "C:/DIS/CAT1/SEZ.bmp", 42, &none, std::nullopt, false,
         "C:/DIS/CAT1/SEZA2ESTFL1.bmp", "C:/DIS/CAT1/SEZ.bmp"},
        {"no dash: 75 is threaded with no arrangement", "SEZ.bmp", 75, &none, std::nullopt, false, "SEZFL2.bmp",
         "SEZ.bmp"},
        {"no dash: 20 is arrangement 10 with plates", "SEZ.bmp", 20, &none, std::nullopt, false, "SEZEST.bmp",
         "SEZ.bmp"},
        {"no dash: the options' plates count", "SEZ.bmp", 6, &plates, std::nullopt, true, "SEZA6EST.bmp", "SEZ.bmp"},
        {"no dash: the first dot may be a folder's", "/srv/v1.2/SEZ.bmp", 3, &none, std::nullopt, false,
         "/srv/v1ID.2/SEZ.bmp", "/srv/v1.2/SEZ.bmp"},
        {"no dash and no dot: inserted in front", "SEZ", 4, &none, std::nullopt, false, "ISSEZ", "SEZ"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const geom* g = c.g ? &*c.g : nullptr;
        const BitmapName b = ComposeBitmapName(QString::fromUtf8(c.stored), c.variante, c.options, g, c.q);
        EXPECT_EQ(b.name, QString::fromUtf8(c.composed));
        EXPECT_EQ(b.suffix, QString::fromUtf8(c.suffix));
    }
}

TEST(BitmapNameTest, VariantCodes) {
    struct Case {
        int32_t code;
        int32_t arrangement;
        bool plates, welded, threaded;
    };
    const Case kCases[] = {
        {1, 1, false, false, false},   {2, 2, false, false, false}, {12, 2, true, false, false},
        {20, 10, true, false, false},  {21, 21, false, false, false}, {35, 5, false, true, false},
        {42, 2, true, true, false},    {56, 6, false, false, true},   {61, 1, true, false, true},
        {75, -5, false, false, true},  {79, -1, false, false, true},  {80, 80, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        const VariantCode v = DecodeVariant(c.code, nullptr);
        EXPECT_EQ(v.arrangement, c.arrangement);
        EXPECT_EQ(v.externalPlates, c.plates);
        EXPECT_EQ(v.weldedFlanges, c.welded);
        EXPECT_EQ(v.threadedFlanges, c.threaded);
    }
}

TEST(BitmapNameTest, CountedDashSearchStartsAgainAfterAMiss) {
    const QString name = QStringLiteral("A-B-C");
    EXPECT_EQ(NthDash(name, 1), 1);
    EXPECT_EQ(NthDash(name, 2), 3);
    EXPECT_EQ(NthDash(name, 3), -1);
    EXPECT_EQ(NthDash(name, 4), 1);
    EXPECT_EQ(NthDash(QStringLiteral("ABC"), 1), -1);
}

TEST(BitmapNameTest, ExternalPlatesInTheStoredName) {
    SOpzioniDisegno options;
    const BitmapName b = ComposeBitmapName(QStringLiteral("K-EST-A1.bmp"), 1, &options, nullptr, false);
    EXPECT_TRUE(b.externalPlatesInName);
    EXPECT_EQ(options.PiastreEsterne, 0) << "the caller sets the host's flag";
    EXPECT_EQ(b.cut, 1);
}

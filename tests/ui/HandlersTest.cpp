#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "fixtures/Ink.h"
#include "fixtures/UiWorld.h"
#include "varek/ui/Controls.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

std::vector<int32_t> Ids(const QComboBox* combo) {
    std::vector<int32_t> ids;
    for (int i = 0; i < combo->count(); ++i)
        ids.push_back(combo->itemData(i).toInt());
    return ids;
}

// The colour each bitmap of the section category is drawn in, so the picture
// says which one is loaded.
struct Bitmap {
    const char* name;
    QColor colour;
};
const Bitmap kBitmaps[] = {
    {"SEZ/SEZ.bmp", {250, 240, 240}},
    {"SEZ/SEZA2.bmp", {240, 250, 240}},
    {"SEZ/SEZEST.bmp", {240, 240, 250}},
    {"SEZ/SEZA2FL1.bmp", {250, 250, 230}},
    {"SEZ/SEZA2FL2.bmp", {230, 250, 250}},
    {"SEZ/SEZA2EST.bmp", {250, 230, 250}},
    {"SEZ/VAS-A-B-A1.bmp", {250, 250, 240}},
    {"SEZ/VER.bmp", {240, 250, 250}},
    {"VEN/RIP.bmp", {245, 235, 225}},
};

QColor ColourOf(const QString& name) {
    for (const Bitmap& b : kBitmaps)
        if (name == QLatin1String(b.name))
            return b.colour;
    return kPlaceholderColour;
}

// A section world with every bitmap of kBitmaps and extra, the component on
// drawing, and the dialog shown with the construction boxes enabled as a
// host would enable them.
struct Open {
    explicit Open(int32_t drawing, int32_t variant = 1, const QStringList& extra = {},
                  void (*setOptions)(SOpzioniDisegno&) = nullptr, bool categories = false) {
        for (const Bitmap& b : kBitmaps)
            world.Put(QString::fromLatin1(b.name), b.colour);
        for (const QString& name : extra)
            world.Put(name, QColor(235, 245, 235));
        if (setOptions)
            setOptions(world.options);
        world.component->m_nVariante = variant;
        EXPECT_TRUE(world.component->SetDrawingType(1, nullptr, drawing, -1));
        dlg = std::make_unique<CSelDisegnoDlg>(world.component.get(), nullptr);
        dlg->m_bSceltaCategoria = categories;
        for (int id = IDC_A1; id <= IDC_BACINELLA_INTERMEDIA; ++id)
            if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))) {
                b->setEnabled(true);
                b->setVisible(true);
            }
        ShowDialog(*dlg);
    }

    CVarekTRQ& c() { return *world.component; }
    QString Loaded() const { return world.component->m_UltimoCaricamento.strFile; }
    // The colour in the middle of the picture.
    QColor Shown() { return PixelAt(&dlg->m_ctlDisegno, dlg->m_ctlDisegno.rect().center()); }
    int Checked(int id) const { return dlg->IsDlgButtonChecked(id); }

    UiWorld world;
    std::unique_ptr<CSelDisegnoDlg> dlg;
};

}  // namespace

TEST(ChoiceHandlersTest, ADrawingFromTheListIsLoadedWithItsDimensions) {
    Open o(10);
    ASSERT_TRUE(o.c().m_ElencoQuote.empty());
    Choose(&o.dlg->m_cmbDisegno, 11);
    EXPECT_EQ(o.c().m_nIDDisegno, 11);
    EXPECT_EQ(o.Loaded(), o.world.Base(QStringLiteral("SEZ/VAS-A-B-A1.bmp")));
    EXPECT_EQ(o.Shown(), ColourOf(QStringLiteral("SEZ/VAS-A-B-A1.bmp")));
    const CQuotaList& list = o.c().m_ElencoQuote;
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1]->Valore, 2500) << "calculated at once";
    EXPECT_EQ(o.dlg->m_ctlDisegno.m_pElencoQuote, &list);
    EXPECT_EQ(o.dlg->m_ctlDisegno.m_pDib, o.c().GetDisegnoBMP(1));

    Choose(&o.dlg->m_cmbDisegno, 10);
    EXPECT_EQ(o.c().m_nIDDisegno, 10);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(o.Shown(), ColourOf(QStringLiteral("SEZ/SEZ.bmp")));
}

TEST(ChoiceHandlersTest, AnOptionRefillsTheDrawingListAndLoadsItsFirstDrawing) {
    Open o(11);
    Choose(&o.dlg->m_cmbOpzione, 3);
    EXPECT_EQ(Ids(&o.dlg->m_cmbDisegno), (std::vector<int32_t>{14}));
    EXPECT_EQ(o.c().m_nIDDisegno, 14);
    EXPECT_EQ(o.Shown(), ColourOf(QStringLiteral("SEZ/VER.bmp")));
    EXPECT_EQ(o.dlg->m_nOpzioneScelta, 3);
    EXPECT_EQ(o.c().m_nIDOpzione, 5) << "kept until OK";
    EXPECT_TRUE(o.dlg->m_cmbDisegno.hasFocus());
}

TEST(ChoiceHandlersTest, ACategoryLoadsItsStandardDrawingThenTheFirstOfTheRefilledList) {
    Open o(11, 1, {}, nullptr, true);
    RecordingProvider provider;
    o.c().m_pProvider = &provider;
    Choose(&o.dlg->m_cmbCategoria, 2);
    EXPECT_EQ(o.c().m_nCategoria, 2);
    EXPECT_EQ(o.c().m_pProvider, &provider) << "the provider survives the change";
    EXPECT_EQ(Ids(&o.dlg->m_cmbOpzione), (std::vector<int32_t>{7, 6}));
    EXPECT_EQ(o.dlg->m_cmbOpzione.RetrieveValue(), 7);
    EXPECT_EQ(Ids(&o.dlg->m_cmbDisegno), (std::vector<int32_t>{22}));
    EXPECT_EQ(o.c().m_nIDDisegno, 22);
    EXPECT_EQ(o.c().m_nIDOpzione, 6) << "the standard drawing's option, from the change of category";
    EXPECT_EQ(o.Shown(), ColourOf(QStringLiteral("VEN/RIP.bmp")));
    EXPECT_TRUE(o.dlg->m_cmbDisegno.hasFocus());
}

TEST(ChoiceHandlersTest, TheVariantCodeFollowsTheBoxes) {
    struct Case {
        const char* name;
        int32_t start;
        int click;
        int32_t variant;
        std::vector<int> checked;  // of 1013, 1014, 1015 and the radio buttons
        const char* loaded;
        int32_t plates;
    };
    const Case kCases[] = {
        {"plates on", 2, IDC_PIASTRE_ESTERNE, 12, {IDC_PIASTRE_ESTERNE, IDC_A2}, "SEZ/SEZA2EST.bmp", 1},
        {"plates off", 12, IDC_PIASTRE_ESTERNE, 2, {IDC_A2}, "SEZ/SEZA2.bmp", 0},
        {"welded flanges on", 2, IDC_FLANGE_SALDARE, 32, {IDC_FLANGE_SALDARE, IDC_A2}, "SEZ/SEZA2FL1.bmp", 0},
        {"welded flanges off", 32, IDC_FLANGE_SALDARE, 2, {IDC_A2}, "SEZ/SEZA2.bmp", 0},
        {"welded replaces threaded", 52, IDC_FLANGE_SALDARE, 32, {IDC_FLANGE_SALDARE, IDC_A2}, "SEZ/SEZA2FL1.bmp", 0},
        {"threaded replaces welded", 32, IDC_FLANGE_FILETTATE, 52, {IDC_FLANGE_FILETTATE, IDC_A2}, "SEZ/SEZA2FL2.bmp",
         0},
        {"an arrangement drops the offsets, the boxes keep their state", 32, IDC_A1, 1, {IDC_FLANGE_SALDARE, IDC_A1},
         "SEZ/SEZ.bmp", 0},
        {"A2", 1, IDC_A2, 2, {IDC_A2}, "SEZ/SEZA2.bmp", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Open o(10, c.start);
        ClickFarRight(o.dlg->GetDlgItem(c.click));
        EXPECT_EQ(o.c().m_nVariante, c.variant);
        for (int id : {IDC_PIASTRE_ESTERNE, IDC_FLANGE_SALDARE, IDC_FLANGE_FILETTATE, IDC_A1, IDC_A2, IDC_A5, IDC_A6}) {
            const bool on = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
            EXPECT_EQ(o.Checked(id), on ? BST_CHECKED : BST_UNCHECKED) << id;
        }
        EXPECT_EQ(o.Loaded(), o.world.Base(QString::fromLatin1(c.loaded)));
        EXPECT_EQ(o.Shown(), ColourOf(QString::fromLatin1(c.loaded)));
        EXPECT_EQ(o.world.options.PiastreEsterne, c.plates);
    }
}

TEST(ChoiceHandlersTest, ThePanBoxesSwitchThemselvesOffWhenTheirDrawingIsMissing) {
    struct Case {
        const char* name;
        void (*options)(SOpzioniDisegno&);
        int click;
        QStringList bitmaps;
        const char* loaded;
        int32_t flat, inclined, middle;
        std::vector<int> checked;
    };
    const Case kCases[] = {
        {"a flat pan with its drawing", nullptr, IDC_BACINELLA_PIANA, {"SEZ/VAS-A-B-BAC-A1.bmp"},
         "SEZ/VAS-A-B-BAC-A1.bmp", 1, 0, 0, {IDC_BACINELLA_PIANA}},
        {"a flat pan without one", nullptr, IDC_BACINELLA_PIANA, {}, "SEZ/VAS-A-B-A1.bmp", 0, 0, 0, {}},
        {"the inclined pan replaces the flat one", [](SOpzioniDisegno& o) { o.BacinellaPiana = 1; },
         IDC_BACINELLA_INCLINATA, {"SEZ/VAS-A-B-BAC-A1.bmp", "SEZ/VAS-A-B-BACINCL-A1.bmp"},
         "SEZ/VAS-A-B-BACINCL-A1.bmp", 0, 1, 0, {IDC_BACINELLA_INCLINATA}},
        {"the flat pan replaces the inclined one", [](SOpzioniDisegno& o) { o.BacinellaInclinata = 1; },
         IDC_BACINELLA_PIANA, {"SEZ/VAS-A-B-BAC-A1.bmp"}, "SEZ/VAS-A-B-BAC-A1.bmp", 1, 0, 0, {IDC_BACINELLA_PIANA}},
        {"a partly checked box is checked by a click", [](SOpzioniDisegno& o) { o.BacinellaInclinata = 2; },
         IDC_BACINELLA_INCLINATA, {"SEZ/VAS-A-B-BACINCL-A1.bmp"}, "SEZ/VAS-A-B-BACINCL-A1.bmp", 0, 1, 0,
         {IDC_BACINELLA_INCLINATA}},
        {"an intermediate pan with its drawing", nullptr, IDC_BACINELLA_INTERMEDIA, {"SEZ/VAS-A-B-BI-A1.bmp"},
         "SEZ/VAS-A-B-BI-A1.bmp", 0, 0, 1, {IDC_BACINELLA_INTERMEDIA}},
        {"an intermediate pan without one", nullptr, IDC_BACINELLA_INTERMEDIA, {}, "SEZ/VAS-A-B-A1.bmp", 0, 0, 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Open o(11, 1, c.bitmaps, c.options);
        o.c().m_ElencoQuote[3]->Valore = 7;
        ClickFarRight(o.dlg->GetDlgItem(c.click));
        EXPECT_EQ(o.Loaded(), o.world.Base(QString::fromLatin1(c.loaded)));
        EXPECT_EQ(o.world.options.BacinellaPiana, c.flat);
        EXPECT_EQ(o.world.options.BacinellaInclinata, c.inclined);
        EXPECT_EQ(o.world.options.BacinellaIntermedia, c.middle);
        for (int id : {IDC_BACINELLA_PIANA, IDC_BACINELLA_INCLINATA, IDC_BACINELLA_INTERMEDIA}) {
            const bool on = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
            EXPECT_EQ(o.Checked(id), on ? BST_CHECKED : BST_UNCHECKED) << id;
        }
        EXPECT_TRUE(o.c().m_bDisegnoDisponibile);
        EXPECT_EQ(o.c().m_ElencoQuote[3]->Valore, 51) << "a forced calculation runs the type-2 formula";
    }
}

TEST(ChoiceHandlersTest, ThePlaceholderIsShownWithoutThePreviousDrawingsValues) {
    Open o(11);
    const CQuotaList& list = o.c().m_ElencoQuote;
    ASSERT_EQ(list.size(), 6u);
    // Where the horizontal values were written: right of and below their points.
    const auto ink = [&] {
        const QImage shown = Grab(&o.dlg->m_ctlDisegno);
        QRect box;
        for (size_t i : {0, 1, 2, 3, 5}) {
            const CPoint p = o.dlg->m_ctlDisegno.MapDrawingPoint(list[i]->PosX, list[i]->PosY);
            box |= InkBox(shown, QRect(p.x, p.y, 30, 14));
        }
        return box;
    };
    ASSERT_NE(ink(), QRect()) << "the drawing's values";
    ClickFarRight(o.dlg->GetDlgItem(IDC_PIASTRE_ESTERNE));  // there is no VAS-A-B-EST-A1.bmp
    ASSERT_EQ(o.Loaded(), o.world.Base(QStringLiteral("SEZ/CONFIGURATION NOT AVAILABLE.bmp")));
    ASSERT_EQ(list.size(), 6u) << "the list is that of the drawing before";
    EXPECT_EQ(o.Shown(), kPlaceholderColour);
    EXPECT_EQ(ink(), QRect()) << "no values over the placeholder";
}

TEST(ChoiceHandlersTest, SeparatorAndTopEdgeChooseTheStandardDrawing) {
    struct Case {
        const char* name;
        void (*options)(SOpzioniDisegno&);
        int32_t start;
        int click;
        int32_t drawing;
        const char* loaded;
        int32_t separatore, tipoSeparatore, bordoAlto;
        int16_t datoSeparatore;  // the host's 9 stays unless the separator is turned on
    };
    const auto separator = [](SOpzioniDisegno& o) {
        o.TipoSeparatore = 3;
        o.Separatore = 1;
    };
    const Case kCases[] = {
        {"separator on: the standard drawing with a separator", nullptr, 11, IDC_SEPARATORE, 13,
         "SEZ/SEP-A-B-SEP-A1.bmp", 1, 3, 0, 0},
        {"separator off: the plain standard drawing", separator, 13, IDC_SEPARATORE, 11, "SEZ/VAS-A-B-A1.bmp", 0, 0,
         0, 9},
        {"top edge", nullptr, 11, IDC_BORDO_ALTO, 12, "SEZ/BOR-A-B-BA-A1.bmp", 0, 0, 1, 9},
        {"top edge with a separator", separator, 11, IDC_BORDO_ALTO, 15, "SEZ/BSE-A-B-BA-SEP-A1.bmp", 1, 3, 1, 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Open o(c.start, 1,
               {"SEZ/SEP-A-B-SEP-A1.bmp", "SEZ/SEP-A-B-A1.bmp", "SEZ/BOR-A-B-BA-A1.bmp", "SEZ/BSE-A-B-BA-SEP-A1.bmp"},
               c.options);
        o.world.options.DatoSeparatore = 9;
        ClickFarRight(o.dlg->GetDlgItem(c.click));
        EXPECT_EQ(o.dlg->m_cmbDisegno.RetrieveValue(), c.drawing);
        EXPECT_EQ(o.c().m_nIDDisegno, c.drawing);
        EXPECT_EQ(o.Loaded(), o.world.Base(QString::fromLatin1(c.loaded)));
        EXPECT_EQ(o.world.options.Separatore, c.separatore);
        EXPECT_EQ(o.world.options.TipoSeparatore, c.tipoSeparatore);
        EXPECT_EQ(o.world.options.BordoAlto, c.bordoAlto);
        EXPECT_EQ(o.world.options.DatoSeparatore, c.datoSeparatore);
    }
}

TEST(ChoiceHandlersTest, AStandardSearchWithoutARowChangesNothing) {
    Open o(14);
    ASSERT_EQ(o.c().m_nIDOpzione, 3);
    ClickFarRight(o.dlg->GetDlgItem(IDC_BORDO_ALTO));
    EXPECT_EQ(o.world.options.BordoAlto, 1);
    EXPECT_EQ(o.c().m_nIDDisegno, 14);
    EXPECT_EQ(o.dlg->m_cmbDisegno.RetrieveValue(), 14);
    EXPECT_EQ(o.Loaded(), o.world.Base(QStringLiteral("SEZ/VER.bmp")));
}

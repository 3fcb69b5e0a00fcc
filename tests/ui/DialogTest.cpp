#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "fixtures/Archives.h"
#include "fixtures/Ink.h"
#include "fixtures/UiWorld.h"
#include "varek/data/Language.h"
#include "varek/ui/Controls.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

std::vector<int32_t> Ids(const QComboBox* combo) {
    std::vector<int32_t> ids;
    for (int i = 0; i < combo->count(); ++i)
        ids.push_back(combo->itemData(i).toInt());
    return ids;
}

QString TextOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return {};
}

QRect Rect(const CRect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

// A section world on drawing 11 of category 1 (option 5), its bitmap in
// place.
struct Sections : UiWorld {
    explicit Sections(int32_t drawing = 11, int32_t category = 1) {
        Put(QStringLiteral("SEZ/VAS-A-B-A1.bmp"), QColor(250, 250, 240));
        Put(QStringLiteral("SEZ/VER.bmp"), QColor(240, 250, 250));
        Put(QStringLiteral("SEZ/SEZ.bmp"), QColor(250, 240, 250));
        EXPECT_TRUE(component->SetDrawingType(category, nullptr, drawing, -1));
    }
};

}  // namespace

TEST(SelDisegnoDlgTest, TheTemplatesAsTheirTables) {
    struct Case {
        const char* name;
        int32_t mode;
        int templateId;
    };
    const Case kCases[] = {{"section mode", 2, IDD_SELDISEGNO}, {"coil mode", 1, IDD_SELDISEGNO_BATT}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UiWorld world(c.mode);
        const std::unique_ptr<CSelDisegnoDlg> dlg = CSelDisegnoDlg::Create(world.component.get(), nullptr);
        const SDialogTemplate& t = dlg->Template();
        ASSERT_EQ(t.nID, c.templateId);
        const SDialogUnits& u = dlg->Units();
        EXPECT_EQ(dlg->size(), Rect(u.MapDialogRect(0, 0, t.cx, t.cy)).size());
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Dialog"));

        std::vector<std::pair<const SDialogItem*, QRect>> shown;
        for (const SDialogItem& item : t) {
            if (item.nID == IDC_STATIC)
                continue;
            SCOPED_TRACE(item.nID);
            QWidget* w = dlg->GetDlgItem(item.nID);
            ASSERT_NE(w, nullptr);
            const QRect r = Rect(u.MapDialogRect(item.x, item.y, item.cx, item.cy));
            if (item.kind == ControlKind::DropDownCombo)
                EXPECT_EQ(w->geometry(), QRect(r.topLeft(), QSize(r.width(), w->sizeHint().height())));
            else
                EXPECT_EQ(w->geometry(), r);
            EXPECT_EQ(w->isVisibleTo(dlg.get()), !(item.state & kHidden));
            EXPECT_EQ(w->isEnabled(), !(item.state & kDisabled));
            EXPECT_EQ(TextOf(w), QString::fromLatin1(item.text));
            if (item.kind == ControlKind::PushButton || item.kind == ControlKind::DefPushButton) {
                EXPECT_LE(w->fontMetrics().horizontalAdvance(TextOf(w)) + 8, w->width()) << "its text fits";
            } else if (item.kind != ControlKind::EtchedFrame && item.kind != ControlKind::DropDownCombo) {
                EXPECT_LE(w->sizeHint().width(), w->width()) << "its text fits";
            }
            // The section template shows its category list on demand.
            if (!(item.state & kHidden) || (item.nID == IDC_CMB_CATEGORIA && t.nID == IDD_SELDISEGNO))
                shown.emplace_back(&item, w->geometry());
        }
        // What can be visible lies inside the dialog, one control beside the other.
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(dlg->rect().contains(shown[i].second)) << shown[i].first->nID;
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first->nID << " overlaps " << shown[j].first->nID;
        }
    }
}

TEST(SelDisegnoDlgTest, OpensOnTheComponentsDrawing) {
    Sections world;
    CSelDisegnoDlg dlg(world.component.get(), nullptr);
    dlg.m_bSceltaCategoria = true;
    ShowDialog(dlg);

    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Batteria BX-12"));
    EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDOK)) << "the first control of the template";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDCANCEL));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDC_EDIT_QUOTE));
    EXPECT_TRUE(dlg.m_cmbCategoria.isVisible());
    EXPECT_EQ(Ids(&dlg.m_cmbCategoria), (std::vector<int32_t>{1, 2, 4, 9}));
    EXPECT_EQ(dlg.m_cmbCategoria.currentText(), QStringLiteral("Sezioni"));
    EXPECT_EQ(Ids(&dlg.m_cmbOpzione), (std::vector<int32_t>{5, 3}));
    EXPECT_EQ(dlg.m_cmbOpzione.currentText(), QStringLiteral("Orizzontale"));
    EXPECT_EQ(Ids(&dlg.m_cmbDisegno), (std::vector<int32_t>{11, 10, 12, 13, 15}));
    EXPECT_EQ(dlg.m_cmbDisegno.currentText(), QStringLiteral("Vasca"));
    EXPECT_EQ(dlg.m_nIDDisegnoIniziale, 11);
    EXPECT_EQ(dlg.m_nIDOpzioneIniziale, 5);
    EXPECT_FALSE(dlg.m_btnEditQuote.m_bmpNormal.isNull());
    EXPECT_EQ(dlg.m_btnSalva.m_bmpDisabled.size(), QSize(14, 15));
    EXPECT_EQ(dlg.m_btnAnnulla.m_nAlign, 1);

    // The picture shows the drawing and its values where they belong.
    const QImage picture = Grab(&dlg.m_ctlDisegno);
    EXPECT_EQ(picture.pixelColor(dlg.m_ctlDisegno.width() / 2, dlg.m_ctlDisegno.height() / 2), QColor(250, 250, 240));
    const SQuotaInfo& first = *world.component->m_ElencoQuote.at(0);
    const CPoint at = dlg.m_ctlDisegno.MapDrawingPoint(first.PosX, first.PosY);
    const QRect ink = InkBox(picture, QRect(at.x, at.y, 40, 18));
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.left() - at.x, 2);
    EXPECT_LE(ink.top() - at.y, 4);
}

TEST(SelDisegnoDlgTest, WithoutTheCategoryChoiceTheCategoryListStaysHidden) {
    Sections world;
    CSelDisegnoDlg dlg(world.component.get(), nullptr);
    ShowDialog(dlg);
    EXPECT_FALSE(dlg.m_cmbCategoria.isVisible());
    EXPECT_EQ(dlg.m_cmbCategoria.count(), 0);
    EXPECT_EQ(Ids(&dlg.m_cmbDisegno), (std::vector<int32_t>{11, 10, 12, 13, 15}));
}

TEST(SelDisegnoDlgTest, TheBoxesShowTheVariantCodeAndTheOptions) {
    struct Case {
        const char* name;
        int32_t variant;
        SOpzioniDisegno options;
        std::vector<int> checked;  // every other box and radio button is unchecked
        int indeterminate;         // 0 for none
    };
    const auto opts = [](auto set) {
        SOpzioniDisegno o;
        set(o);
        return o;
    };
    const Case kCases[] = {
        {"42: welded flanges, A2", 42, {}, {IDC_FLANGE_SALDARE, IDC_A2}, 0},
        {"66: threaded flanges, A6", 66, {}, {IDC_FLANGE_FILETTATE, IDC_A6}, 0},
        {"20: plates, no arrangement", 20, {}, {IDC_PIASTRE_ESTERNE}, 0},
        {"75: no offset box, 5 left is A5", 75, {}, {IDC_A5}, 0},
        {"3 shows as A5", 3, {}, {IDC_A5}, 0},
        {"-3: 7 checks nothing", -3, {}, {}, 0},
        {"the options record",
         1,
         opts([](SOpzioniDisegno& o) {
             o.BacinellaPiana = 1;
             o.TipoSeparatore = 3;
             o.BordoAlto = 1;
             o.PiastreEsterne = 1;
         }),
         {IDC_A1, IDC_BACINELLA_PIANA, IDC_SEPARATORE, IDC_BORDO_ALTO, IDC_PIASTRE_ESTERNE},
         0},
        {"a flag of 2 shows partly checked, -1 unchecked",
         1,
         opts([](SOpzioniDisegno& o) {
             o.BacinellaInclinata = 2;
             o.BacinellaPiana = -1;
         }),
         {IDC_A1},
         IDC_BACINELLA_INCLINATA},
    };
    const int kBoxes[] = {IDC_A1, IDC_A2, IDC_A5, IDC_A6, IDC_PIASTRE_ESTERNE, IDC_FLANGE_SALDARE, IDC_FLANGE_FILETTATE,
                          IDC_BACINELLA_PIANA, IDC_BACINELLA_INCLINATA, IDC_SEPARATORE, IDC_BORDO_ALTO,
                          IDC_BACINELLA_INTERMEDIA};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sections world(10);
        world.options = c.options;
        world.component->m_nVariante = c.variant;
        CSelDisegnoDlg dlg(world.component.get(), nullptr);
        ShowDialog(dlg);
        for (int id : kBoxes) {
            SCOPED_TRACE(id);
            const bool on = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
            EXPECT_EQ(dlg.IsDlgButtonChecked(id), id == c.indeterminate ? BST_INDETERMINATE : on ? BST_CHECKED : BST_UNCHECKED);
        }
        EXPECT_EQ(world.component->m_nVariante, c.variant) << "showing the code does not change it";
    }
}

TEST(SelDisegnoDlgTest, OptionThreeDisablesAndCategoryFourHidesThePanBoxes) {
    struct Case {
        const char* name;
        int32_t drawing, category;
        bool enabled, visible;
    };
    const Case kCases[] = {
        {"option 3", 14, 1, false, true},
        {"category 4", 40, 4, true, false},
        {"neither", 11, 1, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sections world(c.drawing, c.category);
        CSelDisegnoDlg dlg(world.component.get(), nullptr);
        // The template disables every construction box; a host that enables
        // them sees what the dialog does to these four.
        for (int id : {IDC_BACINELLA_PIANA, IDC_BACINELLA_INTERMEDIA, IDC_BACINELLA_INCLINATA, IDC_SEPARATORE})
            dlg.GetDlgItem(id)->setEnabled(true);
        ShowDialog(dlg);
        for (int id : {IDC_BACINELLA_PIANA, IDC_BACINELLA_INTERMEDIA, IDC_BACINELLA_INCLINATA, IDC_SEPARATORE}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(dlg.GetDlgItem(id)->isEnabled(), c.enabled);
            EXPECT_EQ(dlg.GetDlgItem(id)->isVisible(), c.visible);
        }
        EXPECT_TRUE(dlg.GetDlgItem(IDC_BORDO_ALTO)->isVisible());
    }
}

TEST(SelDisegnoDlgTest, TheLanguageObjectGivesTheTexts) {
    const QString rows = QString::fromUtf8(kSections) + QStringLiteral(R"sql(
INSERT INTO LINGUE VALUES ('EN', 43070, 'Flat tray'), ('EN', 43080, 'Sloped tray'), ('EN', 43000, 'Outer plates'),
    ('EN', 43060, 'Droplet separator'), ('EN', 43100, 'Middle tray'), ('EN', 43030, 'Top edge'),
    ('EN', 22040, 'Category'), ('IT', 22050, 'Tipo');
)sql");
    UiWorld world(2, rows);
    world.Put(QStringLiteral("SEZ/VAS-A-B-A1.bmp"), Qt::white);
    ASSERT_TRUE(world.component->SetDrawingType(1, nullptr, 11, -1));
    CLanguage language;
    ASSERT_TRUE(language.Open(&world.conn, QStringLiteral("EN"), true));
    world.component->m_pLanguage = &language;
    CSelDisegnoDlg dlg(world.component.get(), nullptr);
    ShowDialog(dlg);
    const std::pair<int, const char*> kTexts[] = {
        {IDC_BACINELLA_PIANA, "Flat tray"},   {IDC_BACINELLA_INCLINATA, "Sloped tray"},
        {IDC_PIASTRE_ESTERNE, "Outer plates"}, {IDC_SEPARATORE, "Droplet separator"},
        {IDC_BACINELLA_INTERMEDIA, "Middle tray"}, {IDC_BORDO_ALTO, "Top edge"},
        {IDC_LBL_CATEGORIA, "Category"},      {IDC_LBL_TIPO_DISEGNO, ""},
        {IDC_FLANGE_SALDARE, "Flange a saldare"},
    };
    for (const auto& [id, text] : kTexts)
        EXPECT_EQ(TextOf(dlg.GetDlgItem(id)), QString::fromLatin1(text)) << id;
}

TEST(SelDisegnoDlgTest, CoilModeOffersEveryDrawingAndNothingElse) {
    UiWorld world(1);
    world.Put(QStringLiteral("BAT/BAT.bmp"), Qt::white);
    ASSERT_TRUE(world.component->SetDrawingType(9, &world.g, 30, -1));
    const std::unique_ptr<CSelDisegnoDlg> dlg = CSelDisegnoDlg::Create(world.component.get(), nullptr);
    dlg->m_bSceltaCategoria = true;
    ShowDialog(*dlg);
    EXPECT_EQ(dlg->Template().nID, IDD_SELDISEGNO_BATT);
    EXPECT_EQ(Ids(&dlg->m_cmbDisegno), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 20, 22, 40, 30, 31}));
    EXPECT_EQ(dlg->m_cmbDisegno.RetrieveValue(), 30);
    EXPECT_EQ(dlg->GetDlgItem(IDC_CMB_OPZIONE), nullptr);
    EXPECT_EQ(dlg->GetDlgItem(IDC_A1), nullptr);
    EXPECT_FALSE(dlg->m_cmbCategoria.isVisible());
    EXPECT_FALSE(dlg->m_cmbOpzione.isVisible());
    EXPECT_FALSE(dlg->GetDlgItem(IDC_BORDO_ALTO)->isVisible());
}

TEST(SelDisegnoDlgTest, OkKeepsTheChoiceAndCancelPutsBackTheIdentifiers) {
    struct Case {
        const char* name;
        void (*close)(CSelDisegnoDlg&);
        int result;
        int32_t drawing, option;
    };
    const Case kCases[] = {
        {"OK", [](CSelDisegnoDlg& d) { QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton); }, QDialog::Accepted,
         14, 3},
        {"Cancel", [](CSelDisegnoDlg& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton); },
         QDialog::Rejected, 11, 5},
        {"Escape", [](CSelDisegnoDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected, 11, 5},
        {"the close box", [](CSelDisegnoDlg& d) { d.close(); }, QDialog::Rejected, 11, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sections world;
        CSelDisegnoDlg dlg(world.component.get(), nullptr);
        ShowDialog(dlg);
        Choose(&dlg.m_cmbOpzione, 3);
        ASSERT_EQ(world.component->m_nIDDisegno, 14);
        EXPECT_EQ(world.component->m_nIDOpzione, 5) << "the option changes only at OK";
        c.close(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), c.result);
        EXPECT_EQ(world.component->m_nIDDisegno, c.drawing);
        EXPECT_EQ(world.component->m_nIDOpzione, c.option);
        EXPECT_EQ(world.component->m_strFileDisegno, world.Base(QStringLiteral("SEZ/VER.bmp")))
            << "the bitmap stays as the dialog left it";
    }
}

TEST(SelDisegnoDlgTest, OkKeepsAnIdentifierOnlyWhereItsListIsEmpty) {
    struct Case {
        const char* name;
        int32_t drawing, option;  // the component's when the dialog opens
        int drawings;             // entries of the drawing list
        int32_t okDrawing, okOption;
    };
    const Case kCases[] = {
        // Option 4 is not one of the category's: the option list selects
        // nothing, so the drawing list is filled for no option.
        {"an empty drawing list keeps the drawing; an option list without a selection gives -1", 11, 4, 0, 11, -1},
        // Drawing 14 belongs to option 3, the drawing list to option 5.
        {"a drawing list without a selection gives -1", 14, 5, 5, -1, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sections world(c.drawing);
        world.component->m_nIDOpzione = c.option;
        CSelDisegnoDlg dlg(world.component.get(), nullptr);
        ShowDialog(dlg);
        ASSERT_EQ(dlg.m_cmbDisegno.count(), c.drawings);
        ASSERT_EQ(dlg.m_cmbDisegno.currentIndex(), -1);
        ASSERT_GT(dlg.m_cmbOpzione.count(), 0);
        QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(world.component->m_nIDDisegno, c.okDrawing);
        EXPECT_EQ(world.component->m_nIDOpzione, c.okOption);
    }
}

TEST(SelDisegnoDlgTest, EnterNeitherPressesOkNorCloses) {
    Sections world;
    CSelDisegnoDlg dlg(world.component.get(), nullptr);
    ShowDialog(dlg);
    for (QWidget* target : {static_cast<QWidget*>(&dlg.m_cmbDisegno), dlg.GetDlgItem(IDOK)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.m_cmbDisegno.RetrieveValue(), 11);
        EXPECT_EQ(world.component->m_nIDDisegno, 11);
    }
}

TEST(SelDisegnoDlgTest, SelectDrawingRunsTheDialogForTheMode) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t choice;
        int templateId;
        bool categories;
    };
    const Case kCases[] = {
        {"coil mode, whatever the category choice", 1, 1, IDD_SELDISEGNO_BATT, false},
        {"section mode with the category choice", 2, 1, IDD_SELDISEGNO, true},
        {"section mode without it", 2, 0, IDD_SELDISEGNO, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UiWorld world(c.mode);
        world.Put(QStringLiteral("SEZ/VAS-A-B-A1.bmp"), Qt::white);
        world.Put(QStringLiteral("SEZ/SEZ.bmp"), Qt::white);
        ASSERT_TRUE(world.component->SetDrawingType(1, nullptr, 11, -1));
        int templateId = 0;
        bool categories = false;
        int32_t chosen = -1;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                auto* dlg = dynamic_cast<CSelDisegnoDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                templateId = dlg->Template().nID;
                categories = dlg->m_cmbCategoria.isVisible();
                Choose(&dlg->m_cmbDisegno, 10);
                chosen = world.component->m_nIDDisegno;
                QTest::keyClick(dlg, Qt::Key_Escape);
            },
            Qt::QueuedConnection);
        world.component->SelectDrawing(nullptr, c.choice);
        EXPECT_EQ(templateId, c.templateId);
        EXPECT_EQ(categories, c.categories);
        EXPECT_EQ(chosen, 10);
        EXPECT_EQ(world.component->m_nIDDisegno, 11) << "Cancel put the drawing back";
        EXPECT_EQ(world.component->m_strFileDisegno, world.Base(QStringLiteral("SEZ/SEZ.bmp")));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "fixtures/UiWorld.h"
#include "tolvex/EditH.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

// The dialog on drawing 11 with its six dimensions, shown.
struct Editing {
    explicit Editing(int32_t drawing = 11) {
        world.Put(QStringLiteral("SEZ/VAS-A-B-A1.bmp"), QColor(250, 250, 240));
        world.Put(QStringLiteral("SEZ/SEZ.bmp"), QColor(250, 250, 240));
        world.Put(QStringLiteral("SEZ/VER.bmp"), QColor(250, 250, 240));
        EXPECT_TRUE(world.component->SetDrawingType(1, nullptr, drawing, -1));
        world.component->CalcolaValoreQuote(true);
        dlg = std::make_unique<CSelDisegnoDlg>(world.component.get(), nullptr);
        ShowDialog(*dlg);
    }

    CQuotaList& List() { return world.component->m_ElencoQuote; }
    void EditQuote() { QTest::mouseClick(dlg->GetDlgItem(IDC_EDIT_QUOTE), Qt::LeftButton); }
    void Enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    // The index of the field with the focus; -1 for none.
    int Focused() const {
        for (size_t i = 0; i < dlg->m_arEdit.size(); ++i)
            if (dlg->m_arEdit[i]->hasFocus())
                return int(i);
        return -1;
    }
    // Enabled states of OK, Cancel, the drawing list, Edit Quote, Salva and Annulla.
    std::vector<bool> Buttons() const {
        std::vector<bool> states;
        for (int id : {int(IDOK), int(IDCANCEL), int(IDC_CMB_DISEGNO), int(IDC_EDIT_QUOTE), int(IDC_SALVA),
                       int(IDC_ANNULLA)})
            states.push_back(dlg->GetDlgItem(id)->isEnabled());
        return states;
    }
    void Type(size_t field, const QString& text) {
        CEditH& edit = *dlg->m_arEdit.at(field);
        edit.setFocus();
        edit.selectAll();
        if (text.isEmpty())
            QTest::keyClick(&edit, Qt::Key_Delete);
        else
            QTest::keyClicks(&edit, text);
    }

    UiWorld world;
    std::unique_ptr<CSelDisegnoDlg> dlg;
};

const std::vector<bool> kBrowsing = {true, true, true, true, false, false};
const std::vector<bool> kEditing = {false, false, false, false, true, true};

}  // namespace

TEST(DimensionEditingTest, EditQuoteLaysAFieldOverEveryValue) {
    Editing e;
    e.EditQuote();
    ASSERT_EQ(e.dlg->m_arEdit.size(), 6u);
    EXPECT_TRUE(e.dlg->m_bModificaQuote);
    EXPECT_EQ(e.Buttons(), kEditing);
    const char* const kTexts[] = {"1250", "2500", "12", "51", "77", "50"};
    const bool kVisible[] = {true, false, true, true, false, true};
    const QPoint picture = e.dlg->m_ctlDisegno.geometry().topLeft();
    EXPECT_EQ(QPoint(e.dlg->m_nOffsetX, e.dlg->m_nOffsetY), picture);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CEditH& edit = *e.dlg->m_arEdit[i];
        const SQuotaInfo& q = *e.List()[i];
        const CPoint at = e.dlg->m_ctlDisegno.MapDrawingPoint(q.PosX, q.PosY);
        EXPECT_EQ(edit.geometry(), QRect(picture + QPoint(at.x, at.y), QSize(40, 16)));
        EXPECT_EQ(edit.parentWidget(), e.dlg.get());
        EXPECT_EQ(edit.GetDlgCtrlID(), CSelDisegnoDlg::kFirstEditID + int(i));
        EXPECT_EQ(edit.text(), QString::fromLatin1(kTexts[i]));
        EXPECT_EQ(edit.isVisible(), kVisible[i]);
        EXPECT_EQ(edit.font().pixelSize(), e.dlg->m_Font.ToQFont().pixelSize());
    }
    // What the user sees over the first value: the navy field, its text in yellow.
    const QImage shown = Grab(e.dlg.get());
    const QRect field = e.dlg->m_arEdit[0]->geometry();
    EXPECT_EQ(shown.pixelColor(field.right() - 2, field.top() + 2), QColor(0, 0, 128));
    int yellow = 0;
    for (int x = field.left(); x <= field.right(); ++x)
        for (int y = field.top(); y <= field.bottom(); ++y) {
            const QColor c = shown.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 100;
        }
    EXPECT_GT(yellow, 20);
}

TEST(DimensionEditingTest, EnterMovesTheFocusThroughTheEditableFields) {
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        std::vector<int> focus;  // at the start, then after each Enter
    };
    const Case kCases[] = {
        {"type 0 at 0, 2 and 5 of six", {0, 1, 0, 2, 1, 0}, {2, 5, 0, 2}},
        {"only the first is type 0", {0, 1, 2, 1, 2, 1}, {0, 0, 0}},
        {"none is type 0", {2, 1, 2, 1, 2, 1}, {-1, -1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Editing e;
        for (size_t i = 0; i < c.types.size(); ++i)
            e.List()[i]->Type = c.types[i];
        e.EditQuote();
        EXPECT_EQ(e.Focused(), c.focus[0]);
        for (size_t k = 1; k < c.focus.size(); ++k) {
            e.Enter();
            EXPECT_EQ(e.Focused(), c.focus[k]) << "after Enter " << k;
            EXPECT_TRUE(e.dlg->isVisible());
        }
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(e.dlg->m_arEdit[i]->isVisible(), c.types[i] == 0 || c.types[i] == 2) << i;
    }
}

TEST(DimensionEditingTest, TheMessageMovesTheFocusToo) {
    Editing e;
    e.EditQuote();
    ASSERT_EQ(e.Focused(), 2);
    QCoreApplication::postEvent(e.dlg.get(), new QEvent(CSelDisegnoDlg::kQuotaSuccessivaEvent));
    QCoreApplication::processEvents();
    EXPECT_EQ(e.Focused(), 5);
}

TEST(DimensionEditingTest, SaveTakesTheTypedNumbersOfTypeZeroAndRecalculates) {
    Editing e;
    e.EditQuote();
    e.Type(0, QStringLiteral("  500.5mm"));
    e.Type(2, QString());
    e.Type(3, QStringLiteral("999"));
    e.Type(5, QStringLiteral("abc"));
    QTest::mouseClick(e.dlg->GetDlgItem(IDC_SALVA), Qt::LeftButton);
    const CQuotaList& list = e.List();
    EXPECT_EQ(list[0]->Valore, 500.5) << "the number at the start, blanks skipped";
    EXPECT_EQ(list[1]->Valore, 1001) << "its formula follows the edited value";
    EXPECT_EQ(list[2]->Valore, 0) << "an emptied field";
    EXPECT_EQ(list[3]->Valore, 51) << "type 2 takes nothing";
    EXPECT_EQ(list[4]->Valore, 77);
    EXPECT_EQ(list[5]->Valore, 0) << "no number";
    EXPECT_TRUE(e.dlg->m_arEdit.empty());
    EXPECT_FALSE(e.dlg->m_bModificaQuote);
    EXPECT_EQ(e.Buttons(), kBrowsing);
    // The picture shows the new value.
    const QImage picture = Grab(&e.dlg->m_ctlDisegno);
    const CPoint at = e.dlg->m_ctlDisegno.MapDrawingPoint(list[0]->PosX, list[0]->PosY);
    int dark = 0;
    for (int x = at.x; x < at.x + 40; ++x)
        for (int y = at.y; y < at.y + 16; ++y) {
            const QColor c = picture.pixelColor(x, y);
            dark += c.red() + c.green() + c.blue() < 384;
        }
    EXPECT_GT(dark, 30) << "500.5 is written where the field was";
}

TEST(DimensionEditingTest, DiscardingLeavesEveryValue) {
    Editing e;
    e.EditQuote();
    e.Type(0, QStringLiteral("1"));
    QTest::mouseClick(e.dlg->GetDlgItem(IDC_ANNULLA), Qt::LeftButton);
    EXPECT_EQ(e.List()[0]->Valore, 1250);
    EXPECT_TRUE(e.dlg->m_arEdit.empty());
    EXPECT_FALSE(e.dlg->m_bModificaQuote);
    EXPECT_EQ(e.Buttons(), kBrowsing);
    e.Enter();
    EXPECT_EQ(e.Focused(), -1);
    EXPECT_TRUE(e.dlg->isVisible());
}

TEST(DimensionEditingTest, EscapeWhileEditingEndsTheDialogAndTakesNothing) {
    Editing e;
    e.EditQuote();
    e.Type(0, QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(e.dlg->isVisible());
    EXPECT_EQ(e.dlg->result(), QDialog::Rejected);
    EXPECT_EQ(e.List()[0]->Valore, 1250);
    EXPECT_EQ(e.world.component->m_nIDDisegno, 11);
}

TEST(DimensionEditingTest, ADrawingWithoutDimensionsHasNothingToEdit) {
    Editing e(10);
    ASSERT_TRUE(e.List().empty());
    e.EditQuote();
    EXPECT_TRUE(e.dlg->m_arEdit.empty());
    EXPECT_FALSE(e.dlg->m_bModificaQuote);
    EXPECT_EQ(e.Buttons(), kBrowsing);
}

TEST(DimensionEditingTest, AfterAReloadUnderTheFieldsOnlyDimensionsWithAFieldTakeTheFocus) {
    Editing e;
    e.List().resize(2);
    e.EditQuote();
    ASSERT_EQ(e.dlg->m_arEdit.size(), 2u);
    ASSERT_EQ(e.Focused(), 0);
    // The option list stays open while editing: a choice reloads six
    // dimensions under two fields.
    Choose(&e.dlg->m_cmbOpzione, 3);
    Choose(&e.dlg->m_cmbOpzione, 5);
    ASSERT_EQ(e.List().size(), 6u);
    e.Enter();
    EXPECT_EQ(e.Focused(), 0) << "2 and 5 are type 0 but have no field";
    QTest::mouseClick(e.dlg->GetDlgItem(IDC_SALVA), Qt::LeftButton);
    EXPECT_TRUE(e.dlg->m_arEdit.empty());
}

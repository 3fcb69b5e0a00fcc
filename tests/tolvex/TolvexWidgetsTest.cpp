#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QTest>
#include <QWheelEvent>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/UiWorld.h"
#include "tolvex/DAOCombo.h"
#include "tolvex/EditH.h"
#include "tolvex/FlatComboBox.h"

namespace {

struct Entry {
    int32_t id;
    QString text;
    bool operator==(const Entry& o) const { return id == o.id && text == o.text; }
};

std::vector<Entry> Entries(const QComboBox& combo) {
    std::vector<Entry> entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.push_back({combo.itemData(i).toInt(), combo.itemText(i)});
    return entries;
}

void PrintTo(const Entry& e, std::ostream* os) { *os << e.id << " '" << e.text.toStdString() << "'"; }

}  // namespace

TEST(DAOComboTest, FillsFromAStatementOrAStoredQuery) {
    struct Case {
        const char* name;
        const char* source;
        int kind;
        int32_t key;
        bool opened;
        std::vector<Entry> entries;
        int32_t selected;
    };
    const Case kCases[] = {
        {"a statement, in its order",
         "SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = 2 ORDER BY IDIMG DESC",
         CDAOCombo::kStatement,
         0,
         true,
         {{22, QStringLiteral("Ripresa")}, {20, QStringLiteral("Mandata")}},
         22},
        {"a stored query with its key",
         "OPZIONI PER CATEGORIA",
         CDAOCombo::kStoredQuery,
         2,
         true,
         {{7, QStringLiteral("Ripresa")}, {6, QStringLiteral("Mandata")}},
         7},
        {"16-bit identifiers",
         "SELECT [TIPO QUOTA], DESCRIZIONE FROM [QUOTE DISEGNO] WHERE IDQUOTEDIS = 102",
         CDAOCombo::kStatement,
         0,
         true,
         {{1, QString()}},
         1},
        {"no rows: nothing selected",
         "SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 0",
         CDAOCombo::kStatement,
         0,
         true,
         {},
         -1},
        {"a refused statement leaves the list empty", "SELECT NOPE FROM NOWHERE", CDAOCombo::kStatement, 0, false, {}, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UiWorld world;
        CDAOCombo combo;
        combo.addItem(QStringLiteral("stale"), 99);
        combo.SetColumns(&world.conn, 0, 1);
        EXPECT_EQ(combo.Open(QString::fromLatin1(c.source), c.kind, c.key), c.opened);
        EXPECT_EQ(combo.Load(0, nullptr, nullptr), c.opened);
        EXPECT_EQ(Entries(combo), c.entries);
        EXPECT_EQ(combo.RetrieveValue(), c.selected);
    }
}

TEST(DAOComboTest, AMissingStoredQueryIsShownAndFillsNothing) {
    MessageCapture boxes;
    UiWorld world;
    CDAOCombo combo;
    combo.SetColumns(&world.conn, 0, 1);
    EXPECT_FALSE(combo.Open(QStringLiteral("NO SUCH QUERY"), CDAOCombo::kStoredQuery, 1));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral(" Error: -2147217865 Msg: ")))
        << boxes.Texts()[0].toStdString();
    EXPECT_FALSE(combo.Load(0, nullptr, nullptr));
    EXPECT_EQ(combo.count(), 0);
}

TEST(DAOComboTest, SelectingAnIdentifierItDoesNotHoldSelectsNothing) {
    UiWorld world;
    CDAOCombo combo;
    combo.SetColumns(&world.conn, 0, 1);
    combo.Open(QStringLiteral("SELECT IDOPZIONE, DESCRIZIONE FROM OPZIONI ORDER BY IDOPZIONE"), CDAOCombo::kStatement, 0);
    combo.Load(0, nullptr, nullptr);
    combo.SelectValue(6);
    EXPECT_EQ(combo.RetrieveValue(), 6);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mandata"));
    combo.SelectValue(4);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.RetrieveValue(), -1);
}

TEST(EditHTest, PaintsItsTwoColoursWithABorder) {
    QWidget parent;
    parent.resize(100, 60);
    CEditH edit(false, RGB(0, 0, 128));
    edit.Create(WS_CHILD | WS_BORDER | ES_WANTRETURN, CRect(10, 20, 50, 36), &parent, 105);
    edit.SetTextColor(RGB(255, 255, 0));
    EXPECT_EQ(edit.GetDlgCtrlID(), 105);
    EXPECT_EQ(edit.geometry(), QRect(10, 20, 40, 16));
    EXPECT_FALSE(edit.isVisibleTo(&parent)) << "created without WS_VISIBLE";
    edit.show();
    edit.setText(QStringLiteral("8888"));
    const QImage shown = Grab(&edit);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(39, 15), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(38, 2), QColor(0, 0, 128)) << "background past the text";
    int yellow = 0;
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 39; ++x) {
            const QColor c = shown.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 100;
        }
    EXPECT_GT(yellow, 20) << "the text in the text colour";
}

TEST(DAOComboTest, TheLanguageColumnIsKeptAndUpdateDescLangChangesNothing) {
    UiWorld world;
    CDAOCombo combo;
    EXPECT_EQ(combo.GetLangCol(), 0);
    combo.SetColumns(&world.conn, 0, 1);
    combo.Open(QStringLiteral("SELECT IDOPZIONE, DESCRIZIONE FROM OPZIONI ORDER BY IDOPZIONE"), CDAOCombo::kStatement, 0);
    combo.Load(0, nullptr, nullptr);
    combo.SelectValue(6);
    const std::vector<Entry> loaded = Entries(combo);
    combo.SetLangCol(2);
    combo.UpdateDescLang();
    EXPECT_EQ(combo.GetLangCol(), 2);
    EXPECT_EQ(Entries(combo), loaded);
    EXPECT_EQ(combo.RetrieveValue(), 6);
}

TEST(EditHNumTest, TypingTakesWholeNumbersOrDecimals) {
    struct Case {
        const char* name;
        void (*mode)(CEditHNum&);
        const char* typed;
        const char* shown;
    };
    const Case kCases[] = {
        {"whole numbers at construction", [](CEditHNum&) {}, "-12.5x", "-125"},
        {"SetDouble: a decimal point and decimals", [](CEditHNum& e) { e.SetDouble(); }, "-12.5x", "-12.5"},
        {"only one point", [](CEditHNum& e) { e.SetDouble(); }, "1.2.3", "1.23"},
        {"ResetDouble: whole numbers again",
         [](CEditHNum& e) {
             e.SetDouble();
             e.ResetDouble();
         },
         "7.25", "725"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        CEditHNum edit(false, RGB(255, 255, 255));
        edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 101);
        c.mode(edit);
        parent.show();
        edit.setFocus();
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    }
    CEditHNum edit(false, RGB(255, 255, 255));
    EXPECT_EQ(edit.m_bDouble, 0);
    edit.SetDouble();
    EXPECT_EQ(edit.m_bDouble, 1);
    edit.ResetDouble();
    EXPECT_EQ(edit.m_bDouble, 0);
}

namespace {

// A flat list showing "Orizzontale", shown in a window so it can be clicked.
struct FlatList {
    FlatList() {
        window.resize(200, 60);
        combo.setParent(&window);
        combo.setGeometry(10, 10, 150, 22);
        combo.addItems({QStringLiteral("Orizzontale"), QStringLiteral("Verticale"), QStringLiteral("Mandata")});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    int Count(const QImage& image, const QRect& region, const std::function<bool(QColor)>& match) const {
        int n = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                n += match(image.pixelColor(x, y));
        return n;
    }

    QWidget window;
    CFlatComboBox combo;
};

}  // namespace

TEST(FlatComboBoxTest, TheTextInItsColourAndTheBoxOnlyWhenAsked) {
    struct Case {
        const char* name;
        COLORREF text;
        bool box;
    };
    const Case kCases[] = {
        {"black text in a box, as constructed", RGB(0, 0, 0), true},
        {"red text", RGB(255, 0, 0), true},
        {"navy text without the box", RGB(0, 0, 128), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FlatList f;
        if (c.text != RGB(0, 0, 0))
            f.combo.SetTextColor(c.text);
        if (!c.box)
            f.combo.DrawBox(false);
        EXPECT_EQ(f.combo.m_clrText, c.text);
        EXPECT_EQ(f.combo.m_bDrawBox, c.box);
        const QImage shown = Grab(&f.combo);
        const QColor want = ToQColor(c.text);
        const QRect textArea(3, 2, 100, 18);
        const auto close = [&](QColor p) {
            return std::abs(p.red() - want.red()) < 60 && std::abs(p.green() - want.green()) < 60 &&
                   std::abs(p.blue() - want.blue()) < 60;
        };
        EXPECT_GT(f.Count(shown, textArea, close), 20) << "the caption's text";
        EXPECT_EQ(f.Count(shown, textArea, [&](QColor p) { return !close(p) && p.red() + p.green() + p.blue() < 150; }), 0)
            << "no dark pixels of another colour";
        const QRgb base = f.combo.palette().color(QPalette::Base).rgb();
        const QRgb dark = f.combo.palette().color(QPalette::Dark).rgb();
        for (QPoint p : {QPoint(0, 0), QPoint(75, 0), QPoint(0, 11), QPoint(149, 21)})
            EXPECT_EQ(shown.pixel(p), c.box ? dark : base) << p.x() << "," << p.y();
    }
}

TEST(FlatComboBoxTest, DisabledUserInputIgnoresClicksKeysAndTheWheel) {
    struct Case {
        const char* name;
        bool disable;
        bool opens;
        const char* afterKeys;
    };
    const Case kCases[] = {
        {"input taken", false, true, "Mandata"},
        {"input disabled", true, false, "Orizzontale"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FlatList f;
        f.combo.DisableUserInput(c.disable);
        EXPECT_EQ(f.combo.m_bUserInput, !c.disable);
        f.combo.setFocus();
        QTest::keyClick(&f.combo, Qt::Key_Down);
        QTest::keyClick(&f.combo, Qt::Key_Down);
        EXPECT_EQ(f.combo.currentText(), QString::fromLatin1(c.afterKeys));
        f.combo.setCurrentIndex(1);
        QWheelEvent wheel(QPointF(20, 10), f.combo.mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&f.combo, &wheel);
        EXPECT_EQ(f.combo.currentIndex(), c.disable ? 1 : 0) << "the wheel";
        QTest::mouseClick(&f.combo, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(f.combo.view()->isVisible(), c.opens) << "a click opens the list";
        f.combo.hidePopup();
        f.combo.setCurrentIndex(2);
        EXPECT_EQ(f.combo.currentText(), QStringLiteral("Mandata")) << "the program still selects";
    }
}

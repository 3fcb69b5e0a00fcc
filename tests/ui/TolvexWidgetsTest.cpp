#include <gtest/gtest.h>

#include "UiWorld.h"
#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "tolvex/DAOCombo.h"
#include "tolvex/EditH.h"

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
        {"a statement, in its order", "SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = 2 ORDER BY IDIMG DESC",
         CDAOCombo::kStatement, 0, true, {{22, QStringLiteral("Ripresa")}, {20, QStringLiteral("Mandata")}}, 22},
        {"a stored query with its key", "OPZIONI PER CATEGORIA", CDAOCombo::kStoredQuery, 2, true,
         {{7, QStringLiteral("Ripresa")}, {6, QStringLiteral("Mandata")}}, 7},
        {"16-bit identifiers", "SELECT [TIPO QUOTA], DESCRIZIONE FROM [QUOTE DISEGNO] WHERE IDQUOTEDIS = 102",
         CDAOCombo::kStatement, 0, true, {{1, QString()}}, 1},
        {"no rows: nothing selected", "SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 0",
         CDAOCombo::kStatement, 0, true, {}, -1},
        {"a refused statement leaves the list empty", "SELECT NOPE FROM NOWHERE", CDAOCombo::kStatement, 0, false, {},
         -1},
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
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral(" Error: -2147217865 Msg: "))) << boxes.Texts()[0].toStdString();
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

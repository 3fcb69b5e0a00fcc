#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTransform>

#include "fixtures/Ink.h"
#include "fixtures/UiWorld.h"
#include "framework/DC.h"
#include "tolvex/Dib.h"
#include "varek/render/DrawingControl.h"

namespace {

const QColor kFrameLight(255, 255, 255);
const QColor kFrameDark(128, 0, 128);
const QColor kGround(230, 240, 250);

// A bitmap of w by h in kGround with a black top-left pixel, loaded.
void LoadBitmap(const TempDir& dir, CDib& dib, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kGround);
    image.setPixelColor(0, 0, Qt::black);
    const QString path = dir.File(QStringLiteral("d.bmp"));
    ASSERT_TRUE(image.save(path, "BMP"));
    ASSERT_NE(dib.Load(path), 0);
}

std::unique_ptr<SQuotaInfo> Dimension(int x, int y, double value, int orientation = 0) {
    auto q = std::make_unique<SQuotaInfo>();
    q->PosX = x;
    q->PosY = y;
    q->Valore = value;
    q->Orientamento = orientation;
    return q;
}

// Where text written with its reference point at p puts its ink, in
// 10-point Arial, horizontal or turned counterclockwise.
QRect ExpectedInk(const QString& text, QPoint p, bool vertical) {
    CFont font;
    font.CreatePointFont(100, QStringLiteral("Arial"), nullptr);
    const QFontMetrics fm(font.ToQFont());
    const QRect ink = fm.tightBoundingRect(text).translated(0, fm.ascent());
    QTransform t;
    t.translate(p.x(), p.y());
    if (vertical)
        t.rotate(-90);
    return t.mapRect(ink);
}

}  // namespace

TEST(DrawingControlTest, FitsCentresAndRemembersThePlacement) {
    struct Case {
        const char* name;
        QSize client;
        QSize bitmap;
        int offsetX, offsetY;
        double scaleX, scaleY;
        QPoint drawingPoint;
        QPoint mapped;
        QPoint bitmapCorner;  // where the bitmap's first pixel lands
    };
    const Case kCases[] = {
        {"the area is the bitmap's size", {410, 310}, {400, 300}, 0, 0, 1, 1, {100, 50}, {100, 50}, {5, 5}},
        {"shrunk to half", {210, 110}, {400, 200}, 0, 0, 0.5, 0.5, {101, 51}, {50, 25}, {5, 5}},
        {"a small bitmap is centred, not enlarged", {410, 310}, {200, 100}, 100, 100, 1, 1, {10, 10}, {110, 110}, {105, 105}},
        {"a wide bitmap is centred vertically", {410, 310}, {800, 200}, 0, 100, 0.5, 0.5, {100, 100}, {50, 150}, {5, 105}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDib dib;
        LoadBitmap(dir, dib, c.bitmap.width(), c.bitmap.height());
        CDisegnoCtl control;
        control.resize(c.client);
        control.m_pDib = &dib;
        const QImage shown = Grab(&control);
        EXPECT_EQ(control.m_nOffsetX, c.offsetX);
        EXPECT_EQ(control.m_nOffsetY, c.offsetY);
        EXPECT_DOUBLE_EQ(control.m_dScalaX, c.scaleX);
        EXPECT_DOUBLE_EQ(control.m_dScalaY, c.scaleY);
        const CPoint mapped = control.MapDrawingPoint(c.drawingPoint.x(), c.drawingPoint.y());
        EXPECT_EQ(QPoint(mapped.x, mapped.y), c.mapped);
        EXPECT_EQ(shown.pixelColor(c.bitmapCorner), QColor(Qt::black));
        EXPECT_EQ(shown.pixelColor(c.bitmapCorner + QPoint(2, 2)), kGround);
        EXPECT_EQ(shown.pixelColor(0, 0), kFrameLight);
        EXPECT_EQ(shown.pixelColor(c.client.width() - 1, c.client.height() - 1), kFrameDark);
    }
}

TEST(DrawingControlTest, WithoutALoadedBitmapAtMostTheBackgroundIsErased) {
    struct Case {
        const char* name;
        bool attached;
        QColor inside;  // what the control shows inside its 3-pixel border
    };
    const QColor ground(200, 235, 200);  // the parent's, where the control paints nothing
    const Case kCases[] = {
        {"no bitmap attached: nothing painted, not even the background", false, ground},
        {"a bitmap attached but not loaded: erased white", true, Qt::white},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDib empty;
        CQuotaList list;
        list.push_back(Dimension(10, 10, 1250));
        QWidget parent;
        parent.resize(80, 60);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, ground);
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
        CDisegnoCtl control(&parent);
        control.setGeometry(10, 10, 60, 40);
        control.m_pDib = c.attached ? &empty : nullptr;
        control.m_pElencoQuote = &list;
        const QImage shown = Grab(&parent).copy(10, 10, 60, 40);
        EXPECT_EQ(shown.pixelColor(3, 3), c.inside);
        EXPECT_EQ(shown.pixelColor(30, 20), c.inside);
        EXPECT_EQ(shown.pixelColor(56, 36), c.inside);
        EXPECT_EQ(InkBox(shown, QRect(3, 3, 54, 34)), QRect()) << "no value written";
        EXPECT_EQ(shown.pixelColor(2, 2), ground) << "the 3-pixel border is left as it was";
        EXPECT_EQ(control.m_nOffsetX, 0);
        EXPECT_DOUBLE_EQ(control.m_dScalaX, 1);
    }
}

TEST(DrawingControlTest, WritesTheValuesWhereMapDrawingPointSays) {
    TempDir dir;
    CDib dib;
    LoadBitmap(dir, dib, 800, 400);
    CQuotaList list;
    list.push_back(Dimension(200, 100, 1250));
    list.push_back(Dimension(200, 300, 12.34));
    list.push_back(Dimension(600, 300, 77, 1));
    auto text = Dimension(600, 60, 5);
    text->ValoreTesto = QStringLiteral("VEDI");
    list.push_back(std::move(text));
    list.push_back(Dimension(0, 0, 999));
    auto hidden = Dimension(400, 200, 888);
    hidden->Cond = QStringLiteral("NC>1");
    hidden->ValoreCond = 0;
    list.push_back(std::move(hidden));

    CDisegnoCtl control;
    control.resize(420, 220);
    control.m_pDib = &dib;
    control.m_pElencoQuote = &list;
    const QImage shown = Grab(&control);
    ASSERT_NE(control.m_dScalaX, 1) << "the values are mapped, not copied";

    struct Written {
        const char* name;
        size_t index;
        const char* text;
    };
    const Written kWritten[] = {
        {"a whole value", 0, "1250"},
        {"one decimal", 1, "12.3"},
        {"vertical, upward from its point", 2, "77"},
        {"the stored text instead of the number", 3, "VEDI"},
    };
    for (const Written& w : kWritten) {
        SCOPED_TRACE(w.name);
        const SQuotaInfo& q = *list[w.index];
        const CPoint p = control.MapDrawingPoint(q.PosX, q.PosY);
        const QRect expected = ExpectedInk(QString::fromLatin1(w.text), QPoint(p.x, p.y), q.Orientamento != 0);
        const QRect ink = InkBox(shown, expected.adjusted(-6, -6, 6, 6));
        EXPECT_TRUE(Near(ink, expected, 1))
            << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height() << ", expected "
            << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();
    }
    EXPECT_EQ(InkBox(shown, QRect(8, 10, 40, 20)), QRect()) << "the dimension at 0, 0";
    const CPoint hiddenAt = control.MapDrawingPoint(400, 200);
    EXPECT_EQ(InkBox(shown, QRect(hiddenAt.x, hiddenAt.y, 40, 20)), QRect()) << "a condition that evaluated to 0";
}

TEST(DrawingControlTest, ThePlaceholderIsShownWithoutTheValues) {
    struct Case {
        const char* name;
        bool set;        // m_pDisponibile points to the flag
        bool available;  // the flag
        bool written;
    };
    const Case kCases[] = {
        {"no flag: the drawing counts as available", false, false, true},
        {"an available drawing", true, true, true},
        {"the placeholder", true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDib dib;
        LoadBitmap(dir, dib, 400, 300);
        CQuotaList list;
        list.push_back(Dimension(100, 50, 800));
        list.push_back(Dimension(300, 200, 740, 1));
        bool available = c.available;
        CDisegnoCtl control;
        control.resize(410, 310);
        control.m_pDib = &dib;
        control.m_pElencoQuote = &list;
        if (c.set)
            control.m_pDisponibile = &available;
        const QImage shown = Grab(&control);
        EXPECT_EQ(shown.pixelColor(200, 150), kGround) << "the bitmap is painted";
        EXPECT_EQ(InkBox(shown, QRect(100, 50, 60, 30)) != QRect(), c.written) << "800";
        EXPECT_EQ(InkBox(shown, QRect(300, 140, 30, 70)) != QRect(), c.written) << "740, vertical";
    }
}

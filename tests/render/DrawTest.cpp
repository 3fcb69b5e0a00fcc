#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fixtures/Component.h"
#include "fixtures/TempDir.h"
#include "framework/DC.h"
#include "framework/Profile.h"

namespace {

// The bounding box of the pixels that differ from white, or an empty rect.
CRect InkBox(const QImage& image, const CRect& within = {0, 0, 100000, 100000}) {
    CRect box(100000, 100000, -1, -1);
    for (int y = std::max(0, within.top); y < std::min(image.height(), within.bottom); ++y)
        for (int x = std::max(0, within.left); x < std::min(image.width(), within.right); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right < 0 ? CRect() : box;
}

QImage White(int w, int h) {
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// A component whose first slot holds a w by h bitmap filled with colour.
class DrawTest : public ::testing::Test {
protected:
    void LoadBitmap(int w, int h, QColor colour, short slot = 1) {
        const QString path = m_Dir.WriteBitmap(QStringLiteral("d%1.bmp").arg(slot), w, h, colour);
        ASSERT_TRUE(m_Component.GetDisegnoBMP(slot)->Load(path));
    }

    SQuotaInfo& Dimension(int x, int y, const QString& text = QStringLiteral("88")) {
        SQuotaInfo& q = m_Component.Add(1);
        q.PosX = x;
        q.PosY = y;
        q.ValoreTesto = text;
        return q;
    }

    TempDir m_Dir;
    TestComponent m_Component;
};

}  // namespace

TEST_F(DrawTest, DefaultPlacementFollowsTheBitmapsProportions) {
    LoadBitmap(600, 400, QColor(0, 0, 200));
    m_Component.m_nOffsetX = 10;
    m_Component.m_nOffsetY = 20;
    m_Component.m_nSizeX = 300;
    QImage page = White(400, 300);
    {
        CDC dc(&page);
        m_Component.Draw(&dc, nullptr, false, 1);
    }
    EXPECT_EQ(InkBox(page), CRect(10, 20, 310, 220));

    QImage given = White(400, 300);
    CRect rect(0, 5, 0, 999);  // left and right 0: the defaults; the bottom never matters
    {
        CDC dc(&given);
        m_Component.Draw(&dc, &rect, false, 1);
    }
    EXPECT_EQ(InkBox(given), CRect(10, 5, 310, 205));
    EXPECT_EQ(rect, CRect(0, 5, 0, 999)) << "the caller's rectangle is not changed";
}

TEST_F(DrawTest, TextsLandAtTheirScaledPlaceWithTheOffsets) {
    LoadBitmap(600, 400, Qt::white);
    m_Component.m_nOffsetX = 10;
    m_Component.m_nOffsetY = 20;
    m_Component.m_nSizeX = 300;
    Dimension(200, 100, QStringLiteral("1250"));
    QImage page = White(400, 300);
    {
        CDC dc(&page);
        m_Component.Draw(&dc, nullptr, true, 1);
    }
    // Reference point 200 * 0.5 + 10, 100 * 0.5 + 20: the digits of a
    // 13-pixel Arial start a pixel or so right of it and below it.
    const CRect ink = InkBox(page);
    EXPECT_GE(ink.left, 110);
    EXPECT_LE(ink.left, 112);
    EXPECT_GE(ink.top, 70);
    EXPECT_LE(ink.top, 73);
    EXPECT_NEAR(ink.Width(), 28, 2) << "four digits of 7.2 pixels";
    EXPECT_NEAR(ink.Height(), 10, 1) << "digit height of 10-point Arial at 96 dpi";
}

TEST_F(DrawTest, VerticalTextRunsUpAndRightOfItsPoint) {
    LoadBitmap(400, 300, Qt::white);
    m_Component.m_nSizeX = 400;
    Dimension(100, 200, QStringLiteral("1250")).Orientamento = 1;
    Dimension(300, 100, QStringLiteral("1250"));
    QImage page = White(400, 300);
    {
        CDC dc(&page);
        m_Component.Draw(&dc, nullptr, true, 1);
    }
    const CRect vertical = InkBox(page, {0, 0, 200, 300});
    EXPECT_GE(vertical.left, 100);
    EXPECT_LE(vertical.right, 100 + 13);
    EXPECT_LE(vertical.bottom, 200);
    EXPECT_GE(vertical.bottom, 197);
    EXPECT_NEAR(vertical.Height(), 28, 2);
    EXPECT_NEAR(vertical.Width(), 10, 1);

    const CRect horizontal = InkBox(page, {200, 0, 400, 300});
    EXPECT_GE(horizontal.left, 300);
    EXPECT_GE(horizontal.top, 100);
    EXPECT_NEAR(horizontal.Width(), 28, 2);
}

TEST_F(DrawTest, WhichDimensionsAreWritten) {
    LoadBitmap(400, 300, Qt::white);
    m_Component.m_nSizeX = 400;
    Dimension(0, 0);                                   // not placed
    Dimension(0, 50, QStringLiteral("1"));             // placed at x 0
    SQuotaInfo& hidden = Dimension(100, 150);
    hidden.Cond = QStringLiteral("0");
    hidden.ValoreCond = 0;
    SQuotaInfo& shown = Dimension(200, 150, QStringLiteral("2"));
    shown.Cond = QStringLiteral("x");
    shown.ValoreCond = -1;
    SQuotaInfo& number = Dimension(300, 150, QString());
    number.Valore = 12.96;
    QImage page = White(400, 300);
    {
        CDC dc(&page);
        m_Component.Draw(&dc, nullptr, true, 1);
    }
    EXPECT_EQ(InkBox(page, {0, 0, 400, 40}), CRect()) << "nothing at 0, 0";
    EXPECT_NE(InkBox(page, {0, 50, 20, 70}), CRect());
    EXPECT_EQ(InkBox(page, {90, 140, 190, 170}), CRect()) << "condition evaluated to 0";
    EXPECT_NE(InkBox(page, {190, 140, 290, 170}), CRect());
    EXPECT_NEAR(InkBox(page, {290, 140, 400, 170}).Width(), 23, 2) << "\"13.0\"";
}

TEST_F(DrawTest, FontHeightFromTheProfile) {
    LoadBitmap(400, 300, Qt::white);
    m_Component.m_nSizeX = 400;
    Dimension(100, 100, QStringLiteral("8"));
    const auto digitHeight = [this] {
        QImage page = White(400, 300);
        CDC dc(&page);
        m_Component.Draw(&dc, nullptr, true, 1);
        return InkBox(page).Height();
    };
    const int tenPoints = digitHeight();
    EXPECT_NEAR(tenPoints, 10, 1);
    const QString ini = m_Dir.Write(QStringLiteral("profile.ini"), "[Options]\nFontH=80\n");
    SetProfileFile(ini);
    const int eightPoints = digitHeight();
    SetProfileFile(QString());
    EXPECT_NEAR(eightPoints, 8, 1);
    EXPECT_LT(eightPoints, tenPoints);
}

TEST_F(DrawTest, DrawInRectFramesAtTheOriginAndCentres) {
    LoadBitmap(400, 300, QColor(0, 0, 200));
    QImage page = White(1100, 600);
    CRect rect(40, 30, 1050, 540);
    {
        CDC dc(&page);
        m_Component.DrawInRect(&dc, &rect, false, 1);
    }
    // Frame: 1010 by 510 at 0, 0, white top and left, purple bottom and right.
    EXPECT_EQ(page.pixel(1009, 0), qRgb(128, 0, 128));
    EXPECT_EQ(page.pixel(0, 509), qRgb(128, 0, 128));
    EXPECT_EQ(page.pixel(500, 509), qRgb(128, 0, 128));
    EXPECT_EQ(page.pixel(1009, 300), qRgb(128, 0, 128));
    // Area 1000 by 500 from 45, 35: the bitmap at its natural size, centred.
    EXPECT_EQ(InkBox(page, {1, 1, 1008, 508}), CRect(345, 135, 745, 435));
}

TEST_F(DrawTest, DrawInRectWithoutAnAvailableDrawing) {
    LoadBitmap(400, 300, QColor(0, 0, 200));
    m_Component.m_bDisegnoDisponibile = false;
    QImage page = White(600, 400);
    CRect rect(0, 0, 510, 310);
    {
        CDC dc(&page);
        m_Component.DrawInRect(&dc, &rect, true, 1);
    }
    EXPECT_EQ(InkBox(page), CRect(0, 0, 510, 310)) << "the frame only";
    EXPECT_EQ(InkBox(page, {1, 1, 509, 309}), CRect());

    TestComponent secondOnly;
    ASSERT_TRUE(secondOnly.GetDisegnoBMP(2)->Load(m_Dir.WriteBitmap(QStringLiteral("s.bmp"), 40, 30, Qt::black)));
    QImage none = White(600, 400);
    {
        CDC dc(&none);
        secondOnly.DrawInRect(&dc, &rect, true, 2);
    }
    EXPECT_EQ(InkBox(none), CRect()) << "the first slot is empty: nothing at all";
}

TEST(StretchTest, ShrinkingKeepsOnePixelLines) {
    // A line drawing 1600 pixels wide, lines one pixel wide at odd places,
    // drawn at 400: each line must stay dark where it lands.
    QImage drawing(1600, 100, QImage::Format_RGB32);
    drawing.fill(Qt::white);
    const int lines[] = {1, 402, 803, 1599};
    for (int x : lines)
        for (int y = 0; y < 100; ++y)
            drawing.setPixel(x, y, qRgb(0, 0, 0));
    for (StretchMode mode : {StretchMode::Pixels, StretchMode::Smooth}) {
        QImage page = White(400, 25);
        {
            CDC dc(&page);
            dc.StretchImage(CRect(0, 0, 400, 25), drawing, mode);
        }
        for (int x : lines) {
            SCOPED_TRACE(x);
            EXPECT_EQ(qGray(page.pixel(x / 4, 12)), 0);
            EXPECT_EQ(qGray(page.pixel(x / 4 == 0 ? 1 : x / 4 - 1, 12)), 255) << "the ground stays white";
        }
    }
}

// The sample's tube holes and hidden edges shrunk to about the dialog's
// size: a hole must not fill up into a blot, nor the gaps of a dashed line
// into a grey stroke. The shapes sit at every alignment to the target's
// pixels.
constexpr int kShrunkWidth = 206;  // 420 source pixels: about 2.04 to 1, as the dialog shows the sample

QImage Shrunk(const QImage& drawing) {
    QImage page = White(kShrunkWidth, drawing.height() * kShrunkWidth / drawing.width());
    CDC dc(&page);
    dc.StretchImage(CRect(0, 0, page.width(), page.height()), drawing, StretchMode::Pixels);
    return page;
}

int Target(int source) { return source * kShrunkWidth / 420; }

TEST(StretchTest, ShrinkingKeepsTheInsideOfARingLighterThanTheRing) {
    QImage drawing = White(420, 40);
    std::vector<QPoint> centres;
    for (int k = 0; k < 30; ++k)
        centres.push_back({8 + 13 * k, 10 + (k % 7) * 3});
    {
        QPainter p(&drawing);
        p.setPen(QPen(Qt::black, 1));
        for (const QPoint& c : centres)
            p.drawEllipse(c, 3, 3);
    }
    const QImage page = Shrunk(drawing);
    for (const QPoint& c : centres) {
        SCOPED_TRACE(std::to_string(c.x()) + ", " + std::to_string(c.y()));
        int ring = 255;
        for (int y = Target(c.y() - 3); y <= Target(c.y() + 3); ++y)
            for (int x = Target(c.x() - 3); x <= Target(c.x() + 3); ++x)
                ring = std::min(ring, qGray(page.pixel(x, y)));
        EXPECT_EQ(ring, 0) << "the ring stays black";
        EXPECT_GE(qGray(page.pixel(Target(c.x()), Target(c.y()))), 96) << "the inside stays light";
    }
}

TEST(StretchTest, ShrinkingKeepsTheGapsBetweenDashes) {
    // Dashes of 5 pixels, gaps of 3, as hidden edges are drawn.
    QImage drawing = White(420, 20);
    std::vector<int> gaps;
    for (int x = 0; x + 8 <= 420; x += 8) {
        for (int i = 0; i < 5; ++i)
            drawing.setPixel(x + i, 10, qRgb(0, 0, 0));
        gaps.push_back(x + 6);
    }
    const QImage page = Shrunk(drawing);
    const int y = Target(10);
    for (int gap : gaps) {
        SCOPED_TRACE(gap);
        EXPECT_EQ(qGray(page.pixel(Target(gap - 4), y)), 0) << "the dash before stays black";
        EXPECT_GE(qGray(page.pixel(Target(gap), y)), 96) << "the gap stays visibly lighter";
    }
}

TEST(StretchTest, APainterThatMovesOrScalesShrinksAsAnUntransformedOne) {
    // A host may paint through a painter it has translated or scaled: the
    // bitmap must land on the same device pixels, with the same lines kept,
    // as when painted untransformed into the rectangle those pixels form.
    QImage drawing(1600, 100, QImage::Format_RGB32);
    drawing.fill(Qt::white);
    for (int x : {1, 402, 803, 1599})
        for (int y = 0; y < 100; ++y)
            drawing.setPixel(x, y, qRgb(0, 0, 0));
    for (int y : {2, 51, 97})
        for (int x = 0; x < 1600; ++x)
            drawing.setPixel(x, y, qRgb(0, 0, 0));
    struct TransformCase {
        const char* name;
        QTransform transform;
        CRect target;  // in the painter's coordinates
        CRect device;  // the same rectangle in device pixels
    };
    const TransformCase kCases[] = {
        {"translated", QTransform::fromTranslate(7, 5), CRect(3, 4, 403, 29), CRect(10, 9, 410, 34)},
        {"scaled up", QTransform::fromScale(2, 2), CRect(5, 3, 205, 16), CRect(10, 6, 410, 32)},
        {"scaled down", QTransform::fromScale(0.5, 0.5), CRect(20, 18, 820, 68), CRect(10, 9, 410, 34)},
        {"translated and scaled", QTransform(2, 0, 0, 2, 4, 1), CRect(3, 4, 203, 16), CRect(10, 9, 410, 33)},
    };
    for (const auto& c : kCases)
        for (StretchMode mode : {StretchMode::Pixels, StretchMode::Smooth}) {
            SCOPED_TRACE(std::string(c.name) + (mode == StretchMode::Smooth ? ", smooth" : ", pixels"));
            QImage expected = White(420, 40);
            {
                CDC dc(&expected);
                dc.StretchImage(c.device, drawing, mode);
            }
            QImage page = White(420, 40);
            {
                QPainter painter(&page);
                painter.setTransform(c.transform);
                CDC dc(&painter);
                dc.StretchImage(c.target, drawing, mode);
            }
            EXPECT_EQ(qGray(expected.pixel(110, 20)), 0) << "the untransformed paint keeps the line";
            EXPECT_EQ(page, expected);
        }
}

TEST(StretchTest, AnIndexedBitmapShrinksAsItsColours) {
    // 8-bit drawings are shrunk from their palette's colours: the same
    // pixels as the direct-colour bitmap they stand for.
    QImage drawing(900, 130, QImage::Format_Indexed8);
    drawing.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 30, 30), qRgb(90, 160, 250)});
    drawing.fill(0);
    for (int x = 0; x < 900; ++x) {
        drawing.setPixel(x, 7 + x % 111, 1);
        drawing.setPixel(x, 64, 2 + (x / 5) % 2);
    }
    for (int y = 0; y < 130; y += 3)
        drawing.setPixel(451, y, 1);
    for (const QSize size : {QSize(413, 61), QSize(1800, 260), QSize(300, 260)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " by " + std::to_string(size.height()));
        QImage fromPalette = White(size.width(), size.height());
        QImage fromColours = fromPalette;
        {
            CDC dc(&fromPalette);
            dc.StretchImage(CRect(0, 0, size.width(), size.height()), drawing, StretchMode::Pixels);
        }
        {
            CDC dc(&fromColours);
            dc.StretchImage(CRect(0, 0, size.width(), size.height()), drawing.convertToFormat(QImage::Format_ARGB32),
                            StretchMode::Pixels);
        }
        EXPECT_EQ(fromPalette, fromColours);
    }
}

TEST(StretchTest, ABitmapLoadedAgainIsShrunkFromItsOwnPixels) {
    // Each bitmap is made afresh, as a component loading its drawing again
    // makes it: the shrunk image of an earlier one with the same pixels may
    // be painted, never that of one with other colours or another ink.
    const auto bitmap = [](QRgb ink, int column) {
        QImage drawing(800, 60, QImage::Format_Indexed8);
        drawing.setColorTable({qRgb(255, 255, 255), ink});
        drawing.fill(0);
        for (int y = 0; y < 60; ++y)
            drawing.setPixel(column, y, 1);
        return drawing;
    };
    const auto shrunk = [](const QImage& drawing) {
        QImage page = White(200, 15);
        CDC dc(&page);
        dc.StretchImage(CRect(0, 0, 200, 15), drawing, StretchMode::Pixels);
        return page;
    };
    const QImage black = shrunk(bitmap(qRgb(0, 0, 0), 401));
    EXPECT_EQ(InkBox(black), CRect(100, 0, 101, 15));
    EXPECT_EQ(shrunk(bitmap(qRgb(0, 0, 0), 401)), black) << "the same pixels again";
    const QImage red = shrunk(bitmap(qRgb(255, 0, 0), 401));
    EXPECT_EQ(InkBox(red), CRect(100, 0, 101, 15));
    EXPECT_EQ(red.pixel(100, 7), qRgb(255, 0, 0)) << "the same indices in another colour";
    EXPECT_EQ(InkBox(shrunk(bitmap(qRgb(0, 0, 0), 601))), CRect(150, 0, 151, 15)) << "the ink elsewhere";
}

TEST(StretchTest, ABitmapChangedBetweenPaintsShowsTheChange) {
    // Repaints of the same bitmap at the same size reuse its shrunk image;
    // a change to the bitmap must show at the next paint all the same.
    QImage drawing = White(800, 60);
    const auto shrunk = [&drawing] {
        QImage page = White(200, 15);
        CDC dc(&page);
        dc.StretchImage(CRect(0, 0, 200, 15), drawing, StretchMode::Pixels);
        return page;
    };
    EXPECT_EQ(InkBox(shrunk()), CRect());
    for (int y = 0; y < 60; ++y)
        drawing.setPixel(401, y, qRgb(0, 0, 0));
    EXPECT_EQ(InkBox(shrunk()), CRect(100, 0, 101, 15));
    const QImage before = drawing;
    drawing.fill(Qt::white);
    EXPECT_EQ(InkBox(shrunk()), CRect());
    drawing = before;
    EXPECT_EQ(InkBox(shrunk()), CRect(100, 0, 101, 15)) << "the earlier bitmap again";
}

TEST(StretchTest, AnIndexedBitmapAtItsOwnSizePaintsAsQtPaintsIt) {
    // Painted unscaled, an indexed bitmap may be converted once and kept:
    // the page must get Qt's own pixels all the same, on every page format,
    // with a transparent colour blended, at every paint, and from a bitmap
    // loaded again, which shows its own colours.
    struct PageCase {
        const char* name;
        QImage::Format page;
        QRgb ink;
    };
    const PageCase kCases[] = {
        {"RGB32 page", QImage::Format_RGB32, qRgb(200, 30, 30)},
        {"premultiplied page", QImage::Format_ARGB32_Premultiplied, qRgb(200, 30, 30)},
        {"ARGB32 page", QImage::Format_ARGB32, qRgb(200, 30, 30)},
        {"a transparent colour", QImage::Format_RGB32, qRgba(200, 30, 30, 100)},
    };
    const auto bitmap = [](QRgb ink) {
        QImage drawing(300, 200, QImage::Format_Indexed8);
        drawing.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), ink});
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                drawing.setPixel(x, y, (x + 2 * y) % 7 == 0 ? 1 : x % 50 < 20 && y % 40 < 9 ? 2 : 0);
        return drawing;
    };
    for (const PageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&c](const QImage& drawing, bool qt) {
            QImage page(320, 210, c.page);
            page.fill(qRgb(10, 120, 200));
            if (qt) {
                QPainter(&page).drawImage(QPoint(7, 4), drawing);
            } else {
                CDC dc(&page);
                dc.StretchImage(CRect(7, 4, 307, 204), drawing, StretchMode::Pixels);
            }
            return page;
        };
        const QImage drawing = bitmap(c.ink);
        const QImage expected = paint(drawing, true);
        EXPECT_EQ(paint(drawing, false), expected) << "the first paint";
        EXPECT_EQ(paint(drawing, false), expected) << "the next one";
        EXPECT_EQ(paint(bitmap(c.ink), false), expected) << "the bitmap loaded again";
        const QImage blue = bitmap(qRgb(20, 20, 240));
        EXPECT_EQ(paint(blue, false), paint(blue, true)) << "the same indices in another colour";
    }
}

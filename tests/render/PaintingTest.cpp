#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>

#include "framework/DC.h"
#include "varek/render/Painting.h"

TEST(FormatValueTest, OneDecimalAtMost) {
    struct Case {
        const char* name;
        double value;
        int decimals;
        const char* text;
    };
    const Case kCases[] = {
        {"whole", 1250, 1, "1250"},
        {"rounded to one decimal", 12.34, 1, "12.3"},
        {"rounding carries", 12.96, 1, "13.0"},
        {"negative whole", -3, 1, "-3"},
        {"small value keeps its decimal", 0.04, 1, "0.0"},
        {"whole beyond 32 bits gets a decimal", 3e9, 1, "3000000000.0"},
        {"negative zero", -0.0, 1, "0"},
        {"two decimals when needed", 2.25, 2, "2.25"},
        {"fewest decimals that show it whole", 2.5, 3, "2.5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatValue(c.value, c.decimals), QString::fromUtf8(c.text));
    }
}

TEST(FitDrawingTest, NeverEnlargedCentred) {
    struct Case {
        const char* name;
        CRect area;
        int w, h;
        CRect fitted;
        int dx, dy;
    };
    const Case kCases[] = {
        {"natural size, centred", {5, 5, 1005, 505}, 400, 300, {305, 105, 705, 405}, 300, 100},
        {"width fills", {5, 5, 205, 205}, 400, 100, {5, 80, 205, 130}, 0, 75},
        {"height fills", {0, 0, 100, 100}, 100, 400, {37, 0, 62, 100}, 37, 0},
        {"narrower but taller is squeezed", {5, 5, 505, 105}, 300, 200, {105, 5, 405, 105}, 100, 0},
        {"exact fit", {5, 5, 405, 305}, 400, 300, {5, 5, 405, 305}, 0, 0},
        {"equal scales fill the width", {5, 5, 205, 105}, 400, 200, {5, 5, 205, 105}, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FittedDrawing f = FitDrawing(c.area, c.w, c.h);
        EXPECT_EQ(f.rect, c.fitted);
        EXPECT_EQ(f.dx, c.dx);
        EXPECT_EQ(f.dy, c.dy);
        EXPECT_LE(f.rect.Width(), c.area.Width());
        EXPECT_LE(f.rect.Height(), c.area.Height());
    }
}

TEST(FontTest, ArialIsMetricCompatible) {
    // Values are placed for Arial's widths: without a metric-compatible face
    // every text on a drawing would run longer than its room.
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(100);
    EXPECT_EQ(QFontInfo(arial).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontMetrics(arial).horizontalAdvance(QStringLiteral("0123456789")), 556);
}

TEST(FontTest, PointSizesFollowTheDeviceResolution) {
    QImage page(10, 10, QImage::Format_RGB32);
    struct Case {
        int tenths;
        int dpi;
        int height;
    };
    const Case kCases[] = {{100, 96, -13}, {80, 96, -11}, {100, 300, -42}, {100, 72, -10}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tenths);
        page.setDotsPerMeterY(int(std::lround(c.dpi / 0.0254)));
        CDC dc(&page);
        CFont font;
        font.CreatePointFont(c.tenths, QStringLiteral("Arial"), &dc);
        EXPECT_EQ(font.GetLogFont().lfHeight, c.height);
    }
}

namespace {

// The rows and columns of image that hold a pixel darker than white, within
// columns [x0, x1).
QRect Ink(const QImage& image, int x0, int x1) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

}  // namespace

TEST(FontTest, EachTextTakesItsOwnFontAndTheOwnersPainterIsGivenBack) {
    QImage page(300, 80, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const QFont hostFont(QStringLiteral("Liberation Serif"), 7);
    painter.setFont(hostFont);
    painter.setPen(Qt::red);
    painter.translate(1, 2);
    {
        CDC dc(&painter);
        dc.SetBkMode(TRANSPARENT);
        LOGFONT small;
        small.lfHeight = -20;
        small.lfFaceName = QStringLiteral("Arial");
        LOGFONT large = small;
        large.lfHeight = -40;
        CFont a, b, c;
        a.CreateFontIndirect(small);
        b.CreateFontIndirect(large);
        c.CreateFontIndirect(small);
        // The same text in the small font, the large one and the small one
        // again, a hundred pixels apart.
        CFont* fonts[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            dc.SelectObject(fonts[i]);
            dc.TextOut(100 * i, 10, QStringLiteral("8"));
        }
        dc.SelectObject(nullptr);
    }
    EXPECT_EQ(painter.font(), hostFont);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(1, 2));
    painter.end();

    const QRect first = Ink(page, 0, 100);
    const QRect second = Ink(page, 100, 200);
    const QRect third = Ink(page, 200, 300);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NEAR(second.height(), 2 * first.height(), 2);
    EXPECT_EQ(third.size(), first.size());
    EXPECT_EQ(third.top(), first.top());
    EXPECT_EQ(page.copy(first), page.copy(third));
}

TEST(FontTest, NoTextOnADeviceThePainterCouldNotOpen) {
    QImage none;
    CDC dc(&none);
    CFont font;
    font.CreatePointFont(100, QStringLiteral("Arial"), &dc);
    dc.SelectObject(&font);
    EXPECT_FALSE(dc.TextOut(10, 10, QStringLiteral("1250")));
    dc.SelectObject(nullptr);
}

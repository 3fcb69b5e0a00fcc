#include <gtest/gtest.h>

#include <QPainter>

#include "fixtures/Ink.h"
#include "fixtures/TempDir.h"
#include "fixtures/UiWorld.h"
#include "tolvex/Dib.h"
#include "varek/render/DrawingControl.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

constexpr int kRatio = 2;

// A white bitmap of w by h with a black one-pixel frame and black one-pixel
// vertical lines at x = 100 and 102.
QImage LineDrawing(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    p.drawLine(100, 0, 100, h - 1);
    p.drawLine(102, 0, 102, h - 1);
    return image;
}

bool Dark(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() + c.green() + c.blue() < 384;
}

// Whether some 2 by 2 block on even device coordinates inside region holds
// pixels of more than one colour: a picture enlarged from half the
// resolution has none.
bool FinerThanHalf(const QImage& image, const QRect& region) {
    for (int y = region.top() & ~1; y + 1 <= region.bottom(); y += 2)
        for (int x = region.left() & ~1; x + 1 <= region.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
                return true;
        }
    return false;
}

// The ink of the value written at client point p of control, in device
// pixels of shown.
QRect ValueInk(const QImage& shown, const CDisegnoCtl& control, int32_t x, int32_t y) {
    const CPoint p = control.MapDrawingPoint(x, y);
    return InkBox(shown, QRect(p.x * kRatio, p.y * kRatio, 60 * kRatio, 16 * kRatio));
}

}  // namespace

TEST(HiDpiTest, TheScreenHasTwoDevicePixelsToThePixel) {
    QWidget w;
    EXPECT_EQ(w.devicePixelRatioF(), kRatio);
}

TEST(HiDpiTest, ThePictureIsPaintedAtTheDevicesResolution) {
    TempDir dir;
    const QImage drawing = LineDrawing(800, 400);
    const QString file = dir.File(QStringLiteral("d.bmp"));
    ASSERT_TRUE(drawing.save(file, "BMP"));
    CDib dib;
    ASSERT_NE(dib.Load(file), 0);
    auto q = std::make_unique<SQuotaInfo>();
    q->PosX = 300;
    q->PosY = 100;
    q->Valore = 1250;
    CQuotaList list;
    list.push_back(std::move(q));

    // Half the bitmap's size in pixels: exactly its size in device pixels.
    CDisegnoCtl control;
    control.resize(410, 210);
    control.m_pDib = &dib;
    control.m_pElencoQuote = &list;
    QImage shown = control.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(820, 420));
    ASSERT_DOUBLE_EQ(control.m_dScalaX, 0.5);
    shown.setDevicePixelRatio(1);
    const QImage bitmapPart = shown.copy(5 * kRatio, 5 * kRatio, 800, 400).convertToFormat(QImage::Format_RGB32);
    const QRect ink = ValueInk(shown, control, 300, 100);
    ASSERT_NE(ink, QRect());
    EXPECT_TRUE(FinerThanHalf(shown, ink)) << "the value's glyph edges";
    // Leave out the value, with the light edges of its glyphs, to compare
    // the rest with the bitmap pixel for pixel.
    const QRect value = ink.adjusted(-3, -3, 3, 3).translated(-10, -10);
    QImage expected = drawing;
    QPainter(&expected).drawImage(value.topLeft(), bitmapPart.copy(value));
    EXPECT_EQ(bitmapPart, expected) << "each device pixel shows one pixel of the bitmap";
    EXPECT_TRUE(Dark(shown, 10 + 100, 300));
    EXPECT_FALSE(Dark(shown, 10 + 101, 300)) << "the lines one pixel apart stay apart";
    EXPECT_TRUE(Dark(shown, 10 + 102, 300));
}

TEST(HiDpiTest, TheSelectionDialogsPictureIsPaintedAtTheDevicesResolution) {
    UiWorld world;
    // Far larger than the picture, so it is shrunk also in device pixels.
    ASSERT_TRUE(LineDrawing(2400, 1200).save(world.Base(QStringLiteral("SEZ/VAS-A-B-A1.bmp")), "BMP"));
    ASSERT_TRUE(world.component->SetDrawingType(1, nullptr, 11, -1));
    ASSERT_EQ(world.component->m_ElencoQuote.size(), 6u);
    CSelDisegnoDlg dlg(world.component.get(), nullptr);
    ShowDialog(dlg);
    const CDisegnoCtl& control = dlg.m_ctlDisegno;
    QImage shown = dlg.m_ctlDisegno.grab().toImage();
    ASSERT_EQ(shown.devicePixelRatio(), kRatio);
    shown.setDevicePixelRatio(1);
    ASSERT_LT(control.m_dScalaX * kRatio, 1) << "shrunk in device pixels";

    const int left = (5 + control.m_nOffsetX) * kRatio;
    const int middle = (5 + control.m_nOffsetY) * kRatio + 200;
    EXPECT_TRUE(Dark(shown, left, middle)) << "the bitmap's frame";
    EXPECT_FALSE(Dark(shown, left + 1, middle)) << "one device pixel wide";
    const QRect ink = ValueInk(shown, control, 100, 50);
    ASSERT_NE(ink, QRect()) << "1250";
    EXPECT_TRUE(FinerThanHalf(shown, ink)) << "the value's glyph edges";
}

// The section category's pictures and the placeholder. Values land on them
// at the positions of sections.sql.

#include <initializer_list>

#include "Drawings.h"
#include "Sheet.h"

namespace varek::sample {

namespace {

// The section's casing with its panels, on a base frame.
constexpr int kLeft = 160;
constexpr int kRight = 700;
constexpr int kTop = 110;
constexpr int kBottom = 460;
constexpr int kBase = 490;
constexpr int kPanel = 8;

// The coil inside, seen along its tubes.
constexpr int kCoilLeft = 330;
constexpr int kCoilRight = 430;
constexpr int kCoilTop = 150;
constexpr int kCoilBottom = 380;

// The connections on the coil's side: outlet high, inlet low.
constexpr int kConnectionX = 412;
constexpr int kOutletY = 174;
constexpr int kInletY = 330;
constexpr int kPlateHalf = 22;
// Through the roof the inlet rises beside the outlet.
constexpr int kInletX = 372;

// A pan's walls and floor, under the coil.
constexpr int kPanLeft = 300;
constexpr int kPanRight = 460;
constexpr int kPanRim = 392;
constexpr int kHighRim = 362;
constexpr int kPanBottom = 428;
constexpr int kChannelLeft = 425;
constexpr int kChannelBottom = 448;

void Casing(Sheet& s) {
    s.Rect(kLeft, kTop, kRight, kBottom);
    s.Rect(kLeft + kPanel, kTop + kPanel, kRight - kPanel, kBottom - kPanel);
    s.Rect(kLeft, kBottom, kRight, kBase);
    s.Line(kLeft, kBottom + 6, kRight, kBottom + 6);
    // The air goes in on the left and out on the right.
    const int air = (kTop + kBottom) / 2;
    s.Line(60, air, 140, air);
    s.Arrow({140, air}, {60, air});
    s.Line(715, air, 780, air);
    s.Arrow({780, air}, {715, air});
}

// A coil module: its frame, channels and staggered tube holes. No hole is
// drawn where a connection will stand, so none shows cut in half.
void CoilModule(Sheet& s, int top, int bottom, std::initializer_list<QRect> keepOut) {
    s.Rect(kCoilLeft, top, kCoilRight, bottom);
    s.Line(kCoilLeft, top + 10, kCoilRight, top + 10);
    s.Line(kCoilLeft, bottom - 10, kCoilRight, bottom - 10);
    for (int c = 0; c < 4; ++c) {
        const int x = kCoilLeft + 12 + 24 * c;
        for (int y = top + 18 + (c % 2) * 8; y < bottom - 14; y += 16) {
            const QRect hole(x - 5, y - 5, 11, 11);
            bool free = true;
            for (const QRect& r : keepOut)
                free = free && !r.intersects(hole);
            if (free)
                s.Circle(x, y, 3);
        }
    }
}

// Where a connection through the side stands, plate included.
QRect SideConnection(int cy) {
    return QRect(QPoint(kConnectionX - kPlateHalf, cy - kPlateHalf),
                 QPoint(kConnectionX + kPlateHalf, cy + kPlateHalf));
}

// The coil's two posts, from under the coil down to bottom(x).
template <typename Bottom>
void Posts(Sheet& s, Bottom bottom) {
    for (const int x : {338, 414}) {
        s.Line(x, kCoilBottom + 9, x, bottom(x));
        s.Line(x + 8, kCoilBottom + 9, x + 8, bottom(x + 8));
    }
}

// The floor of a pan at x: bottomLeft at its left wall, bottomRight where
// the slope ends (the channel's edge, or the right wall).
int PanFloor(int x, int bottomLeft, int bottomRight, bool channel) {
    const int end = channel ? kChannelLeft : kPanRight;
    if (x >= end)
        return kChannelBottom;
    return bottomLeft + (bottomRight - bottomLeft) * (x - kPanLeft) / (end - kPanLeft);
}

// A pan's profile, walls and bottom 3 pixels thick; bottomLeft and
// bottomRight give the slope, the channel a deeper trough at the outlet end.
void Pan(Sheet& s, int rim, int bottomLeft, int bottomRight, bool channel) {
    const int t = 3;
    if (channel) {
        s.Polyline({{kPanLeft, rim}, {kPanLeft, bottomLeft}, {kChannelLeft, bottomRight},
                    {kChannelLeft, kChannelBottom}, {kPanRight, kChannelBottom}, {kPanRight, rim}});
        s.Polyline({{kPanLeft + t, rim}, {kPanLeft + t, bottomLeft - t}, {kChannelLeft + t, bottomRight - t},
                    {kChannelLeft + t, kChannelBottom - t}, {kPanRight - t, kChannelBottom - t},
                    {kPanRight - t, rim}});
    } else {
        s.Polyline({{kPanLeft, rim}, {kPanLeft, bottomLeft}, {kPanRight, bottomRight}, {kPanRight, rim}});
        s.Polyline({{kPanLeft + t, rim}, {kPanLeft + t, bottomLeft - t}, {kPanRight - t, bottomRight - t},
                    {kPanRight - t, rim}});
        // The drain, down through the floor.
        for (const int x : {440, 448})
            s.Line(x, PanFloor(x, bottomLeft, bottomRight, false) + 1, x, kBottom - kPanel);
    }
    // The pan's feet.
    for (const int x : {306, 314})
        s.Line(x, PanFloor(x, bottomLeft, bottomRight, channel) + 1, x, kBottom - kPanel);
    s.Line(kPanLeft, rim, kPanLeft + t, rim);
    s.Line(kPanRight - t, rim, kPanRight, rim);
}

// One connection end as seen from the side it leaves through.
void ConnectionEnd(Sheet& s, int cx, int cy, bool plate, ConnectionView::Flange flange, Ink ink) {
    // A connection on the near side stands in front of the coil and hides
    // the coil's lines behind it; one on the far side hides nothing.
    if (ink == Ink::Line) {
        if (plate)
            s.Clear(cx - kPlateHalf, cy - kPlateHalf, cx + kPlateHalf, cy + kPlateHalf);
        else
            s.ClearDisk(cx, cy, flange == ConnectionView::Flange::None ? 9 : 17);
    }
    if (plate) {
        s.Rect(cx - kPlateHalf, cy - kPlateHalf, cx + kPlateHalf, cy + kPlateHalf, ink);
        s.Rect(cx - kPlateHalf + 3, cy - kPlateHalf + 3, cx + kPlateHalf - 3, cy + kPlateHalf - 3, ink);
    }
    s.Circle(cx, cy, 9, ink);
    s.Circle(cx, cy, 6, ink);
    switch (flange) {
    case ConnectionView::Flange::None:
        break;
    case ConnectionView::Flange::Welded:
        s.Circle(cx, cy, 17, ink);
        for (const int dx : {-9, 9}) {
            for (const int dy : {-9, 9})
                s.Circle(cx + dx, cy + dy, 2, ink);
        }
        break;
    case ConnectionView::Flange::Threaded:
        // The thread as drawn by convention, and the hexagon of the union.
        s.Arc(cx, cy, 12, 0, 270, ink);
        s.Polyline({{cx - 16, cy}, {cx - 8, cy - 14}, {cx + 8, cy - 14}, {cx + 16, cy}, {cx + 8, cy + 14},
                    {cx - 8, cy + 14}, {cx - 16, cy}},
                   ink);
        break;
    }
}

void OverallDimensions(Sheet& s) {
    s.DimH(kLeft, kRight, 560, kBase, kBase);                          // section length
    s.DimV(kTop, kBase, 820, kRight, kRight);                          // section height
    s.DimV(kCoilTop, kCoilBottom, 290, kCoilLeft, kCoilLeft);          // finned height
    s.DimVShort(kBottom, kBase, 120, kLeft, kLeft, 415);               // base frame
}

}  // namespace

QImage PaintSection(const SectionView& v) {
    Sheet s;
    Casing(s);
    const auto keepOut = {SideConnection(kOutletY), SideConnection(kInletY)};
    if (v.intermediatePan) {
        // Two modules, the upper one standing in a pan of its own.
        CoilModule(s, kCoilTop, 252, keepOut);
        s.Polyline({{316, 256}, {316, 270}, {444, 270}, {444, 256}});
        s.Polyline({{319, 256}, {319, 267}, {441, 267}, {441, 256}});
        CoilModule(s, 276, kCoilBottom, keepOut);
    } else {
        CoilModule(s, kCoilTop, kCoilBottom, keepOut);
    }

    const bool inclined = v.pan == SectionView::Pan::Inclined;
    if (v.pan == SectionView::Pan::None) {
        s.Rect(kCoilLeft, kCoilBottom, kCoilRight, kCoilBottom + 8);
        Posts(s, [](int) { return kBottom - kPanel; });
    } else {
        const int rim = v.highEdge ? kHighRim : kPanRim;
        const int bottomLeft = inclined ? 416 : kPanBottom;
        const int bottomRight = inclined && !v.channel ? 432 : kPanBottom;
        Pan(s, rim, bottomLeft, bottomRight, v.channel);
        s.Rect(kCoilLeft, kCoilBottom, kCoilRight, kCoilBottom + 8);
        Posts(s, [&](int x) { return PanFloor(x, bottomLeft, bottomRight, v.channel) - 4; });
        if (v.channel)
            s.DimVShort(kPanBottom, kChannelBottom, 500, kPanRight, kPanRight, 390);  // channel depth
        if (v.highEdge)
            s.DimV(kHighRim, bottomRight, 490, kPanRight, kPanRight);                // rim height
    }

    if (v.separator) {
        s.Rect(500, kCoilTop, 560, kCoilBottom);
        s.Line(504, kCoilTop, 504, kCoilBottom);
        s.Line(556, kCoilTop, 556, kCoilBottom);
        for (int y = kCoilTop + 8; y < kCoilBottom - 6; y += 10)
            s.Polyline({{508, y}, {516, y + 4}, {524, y}, {532, y + 4}, {540, y}, {548, y + 4}, {552, y + 2}});
        s.Polyline({{495, 384}, {495, 396}, {565, 396}, {565, 384}});
        for (const int x : {510, 548})
            s.Line(x, 397, x, kBottom - kPanel);
        s.DimH(kCoilRight, 500, 80, kCoilTop, kCoilTop);   // coil to separator
        s.DimH(500, 560, 80, kCoilTop, kCoilTop);          // separator depth
    }

    const Ink ink = v.farSide ? Ink::Hidden : Ink::Line;
    ConnectionEnd(s, kConnectionX, kOutletY, v.plates, ConnectionView::Flange::None, ink);
    ConnectionEnd(s, kConnectionX, kInletY, v.plates, ConnectionView::Flange::None, ink);
    const int edge = kConnectionX + (v.plates ? kPlateHalf : 9);

    OverallDimensions(s);
    s.DimH(kCoilLeft, kCoilRight, 80, kCoilTop, kCoilTop);    // coil depth
    s.DimV(kOutletY, kInletY, 470, edge, edge);               // connection centres
    return s.Finish();
}

namespace {

// A connection leaving upward through the roof, from its elbow at
// (axis, fromY) to its end at y 60.
void RoofConnection(Sheet& s, int axis, int fromY, bool nearSide, bool plate, ConnectionView::Flange flange) {
    const int half = 7;
    int end = 60;
    switch (flange) {
    case ConnectionView::Flange::None:
        s.Line(axis - half, end, axis + half, end);
        break;
    case ConnectionView::Flange::Welded:
        s.Rect(axis - 16, 54, axis + 16, end);
        s.Line(axis - 11, 54, axis - 11, end, Ink::Hidden);
        s.Line(axis + 11, 54, axis + 11, end, Ink::Hidden);
        break;
    case ConnectionView::Flange::Threaded:
        s.Rect(axis - 8, end, axis + 8, end + 14);
        for (int y = end + 3; y < end + 14; y += 3)
            s.Line(axis - 7, y, axis + 7, y, Ink::Fine);
        s.Rect(axis - 11, end + 14, axis + 11, end + 24);
        s.Line(axis - 4, end + 14, axis - 4, end + 24);
        s.Line(axis + 4, end + 14, axis + 4, end + 24);
        end += 24;
        break;
    }
    // Outside the casing the pipe is seen from either side; inside, only
    // from the near one.
    s.Clear(axis - half + 1, kTop, axis + half - 1, kTop + kPanel);
    s.Line(axis - half, end, axis - half, kTop + kPanel);
    s.Line(axis + half, end, axis + half, kTop + kPanel);
    const Ink inside = nearSide ? Ink::Line : Ink::Hidden;
    if (nearSide)
        s.Clear(axis - half, kTop + kPanel + 1, axis + half, fromY);
    s.Line(axis - half, kTop + kPanel, axis - half, fromY, inside);
    s.Line(axis + half, kTop + kPanel, axis + half, fromY, inside);
    s.Circle(axis, fromY, half, inside);
    if (plate) {
        s.Clear(axis - half + 1, kTop - 7, axis + half - 1, kTop - 1);
        s.Line(axis - half, kTop - 7, axis - half, kTop - 1);
        s.Line(axis + half, kTop - 7, axis + half, kTop - 1);
    }
}

void TitleBlock(Sheet& s) {
    s.Rect(740, 548, 960, 626);
    s.Line(740, 574, 960, 574);
    s.Line(740, 600, 960, 600);
    s.Line(800, 548, 800, 626);
    s.Lettering(QStringLiteral("DN"), 748, 555, 2, 1);
    s.Lettering(QStringLiteral("CIRC"), 748, 581, 2, 1);
    s.Lettering(QStringLiteral("KG"), 748, 607, 2, 1);
}

}  // namespace

QImage PaintConnections(const ConnectionView& v) {
    Sheet s;
    Casing(s);
    if (v.arrangement == 1 || v.arrangement == 2) {
        CoilModule(s, kCoilTop, kCoilBottom, {SideConnection(kOutletY), SideConnection(kInletY)});
    } else {
        CoilModule(s, kCoilTop, kCoilBottom,
                   {QRect(QPoint(kConnectionX - 9, kCoilTop), QPoint(kConnectionX + 9, kOutletY + 9)),
                    QRect(QPoint(kInletX - 9, kCoilTop), QPoint(kInletX + 9, kInletY + 9))});
    }
    s.Rect(kCoilLeft, kCoilBottom, kCoilRight, kCoilBottom + 8);
    Posts(s, [](int) { return kBottom - kPanel; });

    const bool nearSide = v.arrangement == 1 || v.arrangement == 5;
    if (v.arrangement == 1 || v.arrangement == 2) {
        const Ink ink = nearSide ? Ink::Line : Ink::Hidden;
        ConnectionEnd(s, kConnectionX, kOutletY, v.plates, v.flange, ink);
        ConnectionEnd(s, kConnectionX, kInletY, v.plates, v.flange, ink);
    } else {
        if (v.plates) {
            s.Rect(345, kTop - 7, 440, kTop - 1);
            s.Line(345, kTop - 4, 440, kTop - 4, Ink::Fine);
        }
        RoofConnection(s, kConnectionX, kOutletY, nearSide, v.plates, v.flange);
        RoofConnection(s, kInletX, kInletY, nearSide, v.plates, v.flange);
    }

    OverallDimensions(s);
    s.DimH(kCoilLeft, kCoilRight, 525, kCoilBottom, kCoilBottom);  // coil depth
    TitleBlock(s);
    return s.Finish();
}

QImage PaintPlaceholder() {
    Sheet s;
    s.Rect(20, 20, Sheet::kWidth - 21, Sheet::kHeight - 21);
    const int scale = 6;
    const QString lines[] = {QStringLiteral("CONFIGURATION"), QStringLiteral("NOT AVAILABLE")};
    int y = 140;
    for (const QString& line : lines) {
        s.Lettering(line, (Sheet::kWidth - Sheet::LetteringWidth(line, scale)) / 2, y, scale, 3);
        y += 60;
    }
    // A picture frame, crossed out.
    s.Rect(430, 290, 550, 380);
    s.Line(430, 290, 550, 380);
    s.Line(430, 380, 550, 290);
    return s.Finish();
}

}  // namespace varek::sample

/*
 * Draws line art on an in-memory bitmap with a single painter, which the constructor opens and
 * Finish closes, so drawing calls belong between the two. Shapes choose their pen through SetInk
 * just before drawing, and the dimension and leader calls are built from Line and Arrow. Later
 * strokes cover earlier ones, so a caller erases with Clear or ClearDisk before drawing something
 * that stands in front. Letters come from a stroke table rather than a font, which keeps the
 * result independent of the fonts installed.
 */
#include "Sheet.h"

#include <cmath>
#include <vector>

#include <QPolygon>
#include <QVector>

namespace varek::sample {

namespace {

// Finish builds its palette from these four colours; an ink of another colour must be added there
// too, or its pixels are mapped to the nearest entry.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kDarkGrey = qRgb(96, 96, 96);
const QRgb kLightGrey = qRgb(170, 170, 170);

// A letter's strokes on its 4 by 6 grid, y downward; each stroke is a run of
// points, -1 ends the stroke and -2 the letter.
struct Glyph {
    char letter;
    std::vector<int> points;
};

// clang-format off
const Glyph kGlyphs[] = {
    {'A', {0,6, 2,0, 4,6, -1, 1,4, 3,4, -2}},
    {'B', {0,6, 0,0, 3,0, 4,1, 4,2, 3,3, 0,3, -1, 3,3, 4,4, 4,5, 3,6, 0,6, -2}},
    {'C', {4,1, 3,0, 1,0, 0,1, 0,5, 1,6, 3,6, 4,5, -2}},
    {'D', {0,0, 0,6, 3,6, 4,5, 4,1, 3,0, 0,0, -2}},
    {'E', {4,0, 0,0, 0,6, 4,6, -1, 0,3, 3,3, -2}},
    {'F', {4,0, 0,0, 0,6, -1, 0,3, 3,3, -2}},
    {'G', {4,1, 3,0, 1,0, 0,1, 0,5, 1,6, 3,6, 4,5, 4,3, 2,3, -2}},
    {'H', {0,0, 0,6, -1, 4,0, 4,6, -1, 0,3, 4,3, -2}},
    {'I', {1,0, 3,0, -1, 2,0, 2,6, -1, 1,6, 3,6, -2}},
    {'J', {4,0, 4,5, 3,6, 1,6, 0,5, -2}},
    {'K', {0,0, 0,6, -1, 4,0, 0,4, -1, 1,3, 4,6, -2}},
    {'L', {0,0, 0,6, 4,6, -2}},
    {'M', {0,6, 0,0, 2,3, 4,0, 4,6, -2}},
    {'N', {0,6, 0,0, 4,6, 4,0, -2}},
    {'O', {1,0, 3,0, 4,1, 4,5, 3,6, 1,6, 0,5, 0,1, 1,0, -2}},
    {'P', {0,6, 0,0, 3,0, 4,1, 4,2, 3,3, 0,3, -2}},
    {'Q', {1,0, 3,0, 4,1, 4,5, 3,6, 1,6, 0,5, 0,1, 1,0, -1, 2,4, 4,6, -2}},
    {'R', {0,6, 0,0, 3,0, 4,1, 4,2, 3,3, 0,3, -1, 2,3, 4,6, -2}},
    {'S', {4,1, 3,0, 1,0, 0,1, 0,2, 1,3, 3,3, 4,4, 4,5, 3,6, 1,6, 0,5, -2}},
    {'T', {0,0, 4,0, -1, 2,0, 2,6, -2}},
    {'U', {0,0, 0,5, 1,6, 3,6, 4,5, 4,0, -2}},
    {'V', {0,0, 2,6, 4,0, -2}},
    {'W', {0,0, 1,6, 2,3, 3,6, 4,0, -2}},
    {'X', {0,0, 4,6, -1, 4,0, 0,6, -2}},
    {'Y', {0,0, 2,3, 4,0, -1, 2,3, 2,6, -2}},
    {'Z', {0,0, 4,0, 0,6, 4,6, -2}},
};
// clang-format on

const Glyph* FindGlyph(QChar c) {
    // The table holds capitals only, so a space, digit or small letter finds nothing and Lettering
    // leaves a blank cell for it.
    for (const Glyph& g : kGlyphs) {
        if (QChar(QLatin1Char(g.letter)) == c)
            return &g;
    }
    return nullptr;
}

}  // namespace

Sheet::Sheet() : m_Image(kWidth, kHeight, QImage::Format_RGB32) {
    // A new QImage has undefined pixels, so the sheet is filled before anything is drawn.
    m_Image.fill(kWhite);
    m_Painter.begin(&m_Image);
    // Lines stay one crisp pixel: the drawings are shrunk for display
    // keeping dark pixels, and a blurred edge would turn grey.
    m_Painter.setRenderHint(QPainter::Antialiasing, false);
    SetInk(Ink::Line);
}

void Sheet::SetInk(Ink ink) {
    QPen pen(QColor(kBlack), 1);
    pen.setCapStyle(Qt::FlatCap);
    switch (ink) {
    case Ink::Line:
        break;
    case Ink::Hidden:
        pen.setColor(QColor(kDarkGrey));
        // Dash lengths count in pen widths, which are pixels here because the pen is 1 wide.
        pen.setDashPattern({5, 3});
        break;
    case Ink::Centre:
        pen.setDashPattern({12, 3, 2, 3});
        break;
    case Ink::Fine:
        pen.setColor(QColor(kLightGrey));
        break;
    }
    m_Painter.setPen(pen);
    // Dropping the brush keeps circles as outlines after ClearDisk or Arrow has used a filled one.
    m_Painter.setBrush(Qt::NoBrush);
}

void Sheet::Line(int x1, int y1, int x2, int y2, Ink ink) {
    SetInk(ink);
    m_Painter.drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

void Sheet::Polyline(std::initializer_list<QPoint> points, Ink ink) {
    SetInk(ink);
    const QPolygon polygon(QVector<QPoint>(points.begin(), points.end()));
    m_Painter.drawPolyline(polygon);
}

void Sheet::Rect(int left, int top, int right, int bottom, Ink ink) {
    Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}, ink);
}

void Sheet::Clear(int left, int top, int right, int bottom) {
    // Built from two corner points, the QRect includes its right and bottom pixels, so the edges
    // given are erased too.
    m_Painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), QColor(kWhite));
}

void Sheet::ClearDisk(int cx, int cy, int r) {
    m_Painter.setPen(QColor(kWhite));
    m_Painter.setBrush(QColor(kWhite));
    m_Painter.drawEllipse(QPoint(cx, cy), r, r);
    SetInk(Ink::Line);
}

void Sheet::Circle(int cx, int cy, int r, Ink ink) {
    SetInk(ink);
    m_Painter.drawEllipse(QPoint(cx, cy), r, r);
}

void Sheet::Arc(int cx, int cy, int r, int startDegrees, int spanDegrees, Ink ink) {
    SetInk(ink);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
    m_Painter.drawArc(QRect(cx - r, cy - r, 2 * r, 2 * r), startDegrees * 16, spanDegrees * 16);
}

// The head is 10 pixels long and 6 wide at its base; toward gives only the direction and must
// differ from tip, as the offset is divided by its length. For tip (140, 285) and toward (60, 285)
// the unit vector is (-1, 0), the base centre (130, 285) and the corners (130, 282) and (130,
// 288).
void Sheet::Arrow(QPoint tip, QPoint toward) {
    const double dx = toward.x() - tip.x();
    const double dy = toward.y() - tip.y();
    const double length = std::hypot(dx, dy);
    const double ux = dx / length;
    const double uy = dy / length;
    const QPointF base(tip.x() + 10 * ux, tip.y() + 10 * uy);
    const QPoint a = (base + QPointF(-3 * uy, 3 * ux)).toPoint();
    const QPoint b = (base - QPointF(-3 * uy, 3 * ux)).toPoint();
    SetInk(Ink::Line);
    m_Painter.setBrush(QColor(kBlack));
    m_Painter.drawPolygon(QPolygon({tip, a, b}));
    m_Painter.setBrush(Qt::NoBrush);
}

namespace {

// An extension line from an edge at from toward a dimension line at to:
// 4 pixels off the edge, 5 past the line.
std::pair<int, int> ExtensionSpan(int from, int to) {
    // The direction follows the side the dimension line is on: from 490 to 560 gives 494 to 565,
    // from 330 to 290 gives 326 to 285.
    return from < to ? std::make_pair(from + 4, to + 5) : std::make_pair(from - 4, to - 5);
}

}  // namespace

void Sheet::DimH(int x1, int x2, int y, int from1, int from2) {
    if (from1 != kNoExtension) {
        const auto [a, b] = ExtensionSpan(from1, y);
        Line(x1, a, x1, b);
    }
    if (from2 != kNoExtension) {
        const auto [a, b] = ExtensionSpan(from2, y);
        Line(x2, a, x2, b);
    }
    Line(x1, y, x2, y);
    // Both heads lie inside the measured span, so it needs more than 20 pixels to keep them apart.
    Arrow({x1, y}, {x2, y});
    Arrow({x2, y}, {x1, y});
}

void Sheet::DimV(int y1, int y2, int x, int from1, int from2) {
    if (from1 != kNoExtension) {
        const auto [a, b] = ExtensionSpan(from1, x);
        Line(a, y1, b, y1);
    }
    if (from2 != kNoExtension) {
        const auto [a, b] = ExtensionSpan(from2, x);
        Line(a, y2, b, y2);
    }
    Line(x, y1, x, y2);
    Arrow({x, y1}, {x, y2});
    Arrow({x, y2}, {x, y1});
}

// For spans too short for inside arrows: the heads sit outside and point inward. With y1 460 and
// y2 490 they cover 450 to 460 and 490 to 500, and the line runs on up to textTop. Both extension
// lines are drawn without a kNoExtension test, so from1 and from2 must be real edges.
void Sheet::DimVShort(int y1, int y2, int x, int from1, int from2, int textTop) {
    const auto [a1, b1] = ExtensionSpan(from1, x);
    Line(a1, y1, b1, y1);
    const auto [a2, b2] = ExtensionSpan(from2, x);
    Line(a2, y2, b2, y2);
    Line(x, textTop, x, y2 + 15);
    Arrow({x, y1}, {x, y1 - 10});
    Arrow({x, y2}, {x, y2 + 10});
}

void Sheet::Leader(QPoint tip, QPoint knee, int shoulderEnd) {
    Line(tip.x(), tip.y(), knee.x(), knee.y());
    Line(knee.x(), knee.y(), shoulderEnd, knee.y());
    Arrow(tip, knee);
}

int Sheet::LetteringWidth(const QString& text, int scale) {
    // Each letter takes 4 grid units plus a gap of 2, and the last has no gap: two letters at
    // scale 2 give (12 - 2) * 2 = 20 pixels. The pen's own thickness is not counted.
    return text.isEmpty() ? 0 : (6 * int(text.size()) - 2) * scale;
}

void Sheet::Lettering(const QString& text, int x, int y, int scale, int penWidth) {
    QPen pen(QColor(kBlack), penWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_Painter.setPen(pen);
    int left = x;
    for (const QChar c : text) {
        if (const Glyph* g = FindGlyph(c)) {
            QPolygon stroke;
            for (size_t i = 0; i < g->points.size(); ++i) {
                const int v = g->points[i];
                // Grid coordinates are never negative, so either end mark draws the stroke
                // collected so far; -2 needs no separate exit because it is the last entry.
                if (v < 0) {
                    m_Painter.drawPolyline(stroke);
                    stroke.clear();
                    continue;
                }
                stroke << QPoint(left + v * scale, y + g->points[i + 1] * scale);
                // Steps over the y just used, so that the loop lands on the next x or end mark.
                ++i;
            }
        }
        left += 6 * scale;
    }
    SetInk(Ink::Line);
}

QImage Sheet::Finish() {
    // The painter must let go of the image before it is converted; nothing can be drawn on this
    // sheet afterwards.
    m_Painter.end();
    const QVector<QRgb> palette = {kWhite, kBlack, kDarkGrey, kLightGrey};
    // Without antialiasing the inks leave only palette colours, so pixels map exactly and
    // dithering is avoided.
    return m_Image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace varek::sample

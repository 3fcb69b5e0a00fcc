#pragma once

// A drawing sheet for the sample's bitmaps: one-pixel lines without
// anti-aliasing on white, dimension lines with arrows and extension lines,
// and a stroke lettering that needs no font.
//
//   Sheet s;
//   s.Rect(240, 130, 660, 490);
//   s.DimH(240, 660, 590, 494, 494);   // the value goes at (435, 573)
//   QImage bitmap = s.Finish();
//
// Where a value is written. The component writes a value with its top-left
// at PosX/PosY in Arial of about 13 pixels (a 15-pixel cell). Every value of
// the sample sits with its cell 2 pixels clear of its line: a horizontal
// value's line runs 17 pixels below PosY, a vertical value (which runs
// upward from PosY) has its line 17 pixels right of PosX. The sample's test
// holds each drawing to that, and to white around the value.

#include <initializer_list>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

namespace varek::sample {

enum class Ink {
    Line,    // visible edges and dimensions: black
    Hidden,  // hidden edges: dashed dark grey
    Centre,  // centre and division lines: black dash-dot
    Fine,    // fins and tube-sheet detail: light grey
};

class Sheet {
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 640;
    // No extension line at that end: the dimension ends on an edge already drawn.
    static constexpr int kNoExtension = -1;

    Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    void Line(int x1, int y1, int x2, int y2, Ink ink = Ink::Line);
    void Polyline(std::initializer_list<QPoint> points, Ink ink = Ink::Line);
    // The outline through both corners, which belong to it.
    void Rect(int left, int top, int right, int bottom, Ink ink = Ink::Line);
    // Paints the area white, both corners included: what stands in front
    // hides what lies behind.
    void Clear(int left, int top, int right, int bottom);
    // Paints the disk white, its outline included.
    void ClearDisk(int cx, int cy, int r);
    void Circle(int cx, int cy, int r, Ink ink = Ink::Line);
    // Angles in degrees, counter-clockwise from the positive x axis.
    void Arc(int cx, int cy, int r, int startDegrees, int spanDegrees, Ink ink = Ink::Line);
    // A filled arrowhead 10 pixels long with its tip at tip, pointing away from toward.
    void Arrow(QPoint tip, QPoint toward);

    // A horizontal dimension on the line y from x1 to x2, arrows inside.
    // from1 and from2: the y of the edges the extension lines at x1 and x2
    // come from (they start 4 pixels off the edge and end 5 past the line).
    void DimH(int x1, int x2, int y, int from1, int from2);
    // A vertical dimension on the line x from y1 to y2; from1 and from2 are
    // the x of the edges.
    void DimV(int y1, int y2, int x, int from1, int from2);
    // A vertical dimension too short for its value: arrows outside, and
    // the line carried on above y1 (the upper end) up to textTop, where
    // the value stands beside it.
    void DimVShort(int y1, int y2, int x, int from1, int from2, int textTop);
    // A leader: arrow at tip, a line to knee, a shoulder on to shoulderEnd
    // on which the value stands.
    void Leader(QPoint tip, QPoint knee, int shoulderEnd);

    // Capitals and blanks in strokes of penWidth on a grid of
    // scale pixels: a letter is 4 by 6 cells, letters stand 6 cells apart.
    void Lettering(const QString& text, int x, int y, int scale, int penWidth);
    static int LetteringWidth(const QString& text, int scale);

    // The picture in the sample's four colours, ready to save as a 4-bit BMP.
    QImage Finish();

private:
    void SetInk(Ink ink);

    QImage m_Image;
    QPainter m_Painter;
};

}  // namespace varek::sample

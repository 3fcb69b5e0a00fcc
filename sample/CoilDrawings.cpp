// The coil category's pictures. Values land on them at the positions of
// coils.sql; the comments there name the dimension each line belongs to.

#include <cstdlib>

#include "Drawings.h"
#include "Sheet.h"

namespace varek::sample {

namespace {

// Front view: the casing, its tube sheets (left and right) and channels
// (top and bottom), each 20 pixels, around the finned pack.
constexpr int kLeft = 240;
constexpr int kRight = 660;
constexpr int kTop = 130;
constexpr int kBottom = 490;
constexpr int kPackLeft = 260;
constexpr int kPackRight = 640;
constexpr int kPackTop = 150;
constexpr int kPackBottom = 470;
constexpr int kFirstTube = 166;
constexpr int kTubePitch = 32;
constexpr int kTubes = 10;

// Headers stand right of the casing, the inlet header inside the outlet
// one; every inlet connection ends at kInletEnd and every outlet one at
// kOutletEnd, whatever the number of circuits, so that the protrusion
// dimensions hold for all variants.
constexpr int kHeaderWidth = 12;
constexpr int kInletEnd = 770;
constexpr int kOutletEnd = 800;
constexpr int kPipeHalf = 5;
constexpr int kFittingHalf = 7;
constexpr int kFittingLength = 14;

// The pack's side view.
constexpr int kSideLeft = 860;
constexpr int kSideRight = 940;

int TubeY(int k) { return kFirstTube + k * kTubePitch; }

// A connection pipe from a header to its end, with a threaded fitting.
void Connection(Sheet& s, int fromX, int endX, int y) {
    const int fitting = endX - kFittingLength;
    s.Line(fromX, y - kPipeHalf, fitting, y - kPipeHalf);
    s.Line(fromX, y + kPipeHalf, fitting, y + kPipeHalf);
    s.Rect(fitting, y - kFittingHalf, endX, y + kFittingHalf);
    for (int x = fitting + 3; x < endX; x += 3)
        s.Line(x, y - kFittingHalf + 1, x, y + kFittingHalf - 1, Ink::Fine);
}

// One header pair: the inlet header at x (its connection low), the outlet
// header beside it (its connection high). The outlet header stops short at
// the bottom so that the inlet connection passes beneath it.
void HeaderPair(Sheet& s, int x, int top, int bottom) {
    const int outletX = x + 2 * kHeaderWidth - 2;
    const int inletY = bottom - 8;
    const int outletY = top + 8;
    s.Rect(x, top, x + kHeaderWidth, bottom);
    s.Rect(outletX, top, outletX + kHeaderWidth, bottom - 20);
    Connection(s, x + kHeaderWidth, kInletEnd, inletY);
    Connection(s, outletX + kHeaderWidth, kOutletEnd, outletY);
}

void Casing(Sheet& s) {
    s.Rect(kLeft, kTop, kRight, kBottom);
    s.Line(kPackLeft, kTop, kPackLeft, kBottom);
    s.Line(kPackRight, kTop, kPackRight, kBottom);
    s.Line(kPackLeft, kPackTop, kPackRight, kPackTop);
    s.Line(kPackLeft, kPackBottom, kPackRight, kPackBottom);
    // The channels' folded edges.
    s.Line(kPackLeft, kTop + 5, kPackRight, kTop + 5, Ink::Fine);
    s.Line(kPackLeft, kBottom - 5, kPackRight, kBottom - 5, Ink::Fine);
    for (int x = kPackLeft + 4; x < kPackRight; x += 4)
        s.Line(x, kPackTop + 1, x, kPackBottom - 1, Ink::Fine);
    for (int k = 0; k < kTubes; ++k) {
        s.Line(kPackLeft + 1, TubeY(k), kPackRight - 1, TubeY(k), Ink::Hidden);
        // The tube ends between the right tube sheet and the first header.
        s.Line(kRight + 1, TubeY(k), kRight + 11, TubeY(k));
    }
    // Return bends on the left, joining the tubes in pairs.
    for (int k = 0; k + 1 < kTubes; k += 2) {
        const int cy = (TubeY(k) + TubeY(k + 1)) / 2;
        s.Arc(kLeft, cy, kTubePitch / 2 - 3, 90, 180);
        s.Arc(kLeft, cy, kTubePitch / 2 + 3, 90, 180);
    }
}

void SideView(Sheet& s) {
    s.Rect(kSideLeft, kTop, kSideRight, kBottom);
    s.Line(kSideLeft, kPackTop, kSideRight, kPackTop);
    s.Line(kSideLeft, kPackBottom, kSideRight, kPackBottom);
    for (int c = 0; c < 4; ++c) {
        const int x = kSideLeft + 10 + 20 * c;
        const int first = c % 2 == 0 ? kFirstTube : kFirstTube + kTubePitch / 2;
        for (int y = first; y < kPackBottom - 8; y += kTubePitch)
            s.Circle(x, y, 3);
    }
}

}  // namespace

QImage PaintCoilFront(const CoilFront& coil) {
    Sheet s;
    Casing(s);
    const int headerX = kRight + 12;
    if (coil.sideBySide) {
        // The second pair stands outside the first and shorter, so the
        // first pair's connections pass above and below it.
        HeaderPair(s, headerX, kPackTop + 4, kPackBottom - 4);
        HeaderPair(s, headerX + 4 * kHeaderWidth - 4, kPackTop + 26, kPackBottom - 34);
    } else {
        const int circuits = coil.circuits;
        for (int i = 0; i < circuits; ++i) {
            const int top = kPackTop + (kPackBottom - kPackTop) * i / circuits;
            const int bottom = kPackTop + (kPackBottom - kPackTop) * (i + 1) / circuits;
            HeaderPair(s, headerX, top + 4, bottom - 4);
            if (i > 0)
                s.Line(kPackLeft, top, kPackRight, top, Ink::Centre);
        }
    }
    SideView(s);

    // The lowest inlet and the highest outlet connection are the same in
    // every variant: the protrusions are measured on them.
    const int lowestInlet = kPackBottom - 12;
    const int highestOutlet = kPackTop + 12;
    s.DimH(kPackLeft, kPackRight, 550, kBottom, kBottom);                          // finned length
    s.DimH(kLeft, kRight, 590, kBottom, kBottom);                                  // overall length
    s.DimH(kRight, kInletEnd, 520, Sheet::kNoExtension, lowestInlet + kFittingHalf);  // first header
    s.DimH(kRight, kOutletEnd, 80, kTop, highestOutlet - kFittingHalf);            // second header
    s.DimV(kPackTop, kPackBottom, 150, kLeft, kLeft);                              // finned height
    s.DimV(kTop, kBottom, 100, kLeft, kLeft);                                      // overall height
    s.DimH(kSideLeft, kSideRight, 520, kBottom, kBottom);                          // depth
    s.Leader({kInletEnd + 1, lowestInlet + 3}, {796, 492}, 850);                   // connections
    return s.Finish();
}

namespace {

// Header side: the tube sheet seen face on, headers in front of it.
constexpr int kSheetLeft = 360;
constexpr int kSheetRight = 560;
constexpr int kInletAxis = 412;
constexpr int kOutletAxis = 508;
constexpr int kHeaderHalf = 12;

void Header(Sheet& s, int axis, int top, int bottom, int connectionY) {
    s.Clear(axis - kHeaderHalf, top, axis + kHeaderHalf, bottom);
    s.Rect(axis - kHeaderHalf, top, axis + kHeaderHalf, bottom);
    s.Circle(axis, connectionY, 9);
    s.Circle(axis, connectionY, 6);
}

}  // namespace

QImage PaintHeaderSide(int pairs) {
    Sheet s;
    s.Rect(kSheetLeft, kTop, kSheetRight, kBottom);
    s.Line(kSheetLeft, kPackTop, kSheetRight, kPackTop);
    s.Line(kSheetLeft, kPackBottom, kSheetRight, kPackBottom);
    s.Line(kSheetLeft + 1, kTop + 5, kSheetRight - 1, kTop + 5, Ink::Fine);
    s.Line(kSheetLeft + 1, kBottom - 5, kSheetRight - 1, kBottom - 5, Ink::Fine);
    // The holes behind the headers are hidden; those beside them show whole.
    for (int c = 0; c < 6; ++c) {
        const int x = kSheetLeft + 18 + 30 * c;
        if (std::abs(x - kInletAxis) < kHeaderHalf + 6 || std::abs(x - kOutletAxis) < kHeaderHalf + 6)
            continue;
        const int first = c % 2 == 0 ? kFirstTube : kFirstTube + kTubePitch / 2;
        for (int y = first; y < kPackBottom - 8; y += kTubePitch)
            s.Circle(x, y, 4);
    }
    for (int i = 0; i < pairs; ++i) {
        const int top = kPackTop + (kPackBottom - kPackTop) * i / pairs;
        const int bottom = kPackTop + (kPackBottom - kPackTop) * (i + 1) / pairs;
        if (i > 0)
            s.Line(kSheetLeft, top, kSheetRight, top, Ink::Centre);
        Header(s, kInletAxis, top + 4, bottom - 4, bottom - 20);
        Header(s, kOutletAxis, top + 4, bottom - 4, top + 20);
    }

    s.DimV(kTop, kBottom, 300, kSheetLeft, kSheetLeft);                    // overall height
    s.DimH(kSheetLeft, kSheetRight, 530, kBottom, kBottom);                // depth
    s.DimH(kInletAxis, kOutletAxis, 90, kPackTop + 4, kPackTop + 4);       // header centres
    s.Leader({kOutletAxis + kHeaderHalf + 1, 428}, {590, 400}, 650);       // header diameter
    return s.Finish();
}

}  // namespace varek::sample

#pragma once

// The sample archive's pictures, one painter per drawing family. Every
// variant of a family keeps its dimension lines where the family's
// dimension rows place the values (coils.sql, sections.sql): the archive
// gives positions per drawing, not per bitmap file.

#include <QImage>

namespace varek::sample {

// Coil drawing 1, the front view: the finned pack, return bends, headers,
// connections, and the pack's side view on the right.
struct CoilFront {
    int circuits = 1;         // circuits stacked in the pack, each with its header pair
    bool sideBySide = false;  // two circuits with their header pairs one beside the other
};
QImage PaintCoilFront(const CoilFront& coil);

// Coil drawing 2, the header side: the tube sheet with its holes and the
// header pairs standing in front of it, one pair per group of the height.
QImage PaintHeaderSide(int pairs);

// Section drawings 10 to 14: the side view of a coil section, air from
// left to right.
struct SectionView {
    enum class Pan { None, Flat, Inclined };
    Pan pan = Pan::None;
    bool intermediatePan = false;  // a second pan between two coil modules
    bool highEdge = false;         // the pan's rim rises around the coil's foot
    bool channel = false;          // the pan drains through a deeper channel
    bool separator = false;        // a droplet separator behind the coil
    bool plates = false;           // external plates round the connections
    bool farSide = false;          // the connections are on the far side, hidden
};
QImage PaintSection(const SectionView& section);

// Section drawings 20 and 21: the connections by arrangement, plates and
// flanges.
struct ConnectionView {
    enum class Flange { None, Welded, Threaded };
    int arrangement = 1;  // 1 and 2 through the side (near, far), 5 and 6 through the roof (near, far)
    bool plates = false;
    Flange flange = Flange::None;
};
QImage PaintConnections(const ConnectionView& connections);

// What every category folder shows when no bitmap fits the configuration.
QImage PaintPlaceholder();

}  // namespace varek::sample

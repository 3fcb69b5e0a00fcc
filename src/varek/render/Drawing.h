#pragma once

// Painting a drawing's bitmap with its dimension values into a device
// context: the placements of Draw and DrawInRect and the painting itself.

#include <cstdint>
#include <optional>

#include <QSize>

#include "framework/Rect.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/render/Painting.h"

class CDC;
class CDib;

namespace varek {

// Where Draw paints a bitmap of size: the requested rectangle, or without
// one the default placement (left offsetX, top offsetY, width sizeX); a
// requested left or right of 0 takes the default's. The height always
// follows the bitmap's proportions. Nothing for a bitmap without pixels.
std::optional<CRect> DrawPlacement(const CRect* requested, QSize size, int32_t offsetX, int32_t offsetY, int32_t sizeX);

// The frame of a framed picture painted into client (white above and left,
// purple below and right, at the context's origin, not at client's corner),
// and the bitmap of size fitted into client less 5 pixels on each side.
// Nothing after the frame for a bitmap of no width or height. DrawInRect
// and the selection dialog's picture paint this way.
std::optional<FittedDrawing> PaintFrameAndFit(CDC* pDC, const CRect& client, QSize size);

// Paints dib stretched into rect and, when values is given, writes its
// dimensions scaled from the bitmap's pixels to rect, plus the offsets, in
// pointSize tenths of a point. Nothing for a bitmap without pixels.
void PaintDrawing(CDC* pDC, const CDib& dib, const CRect& rect, int32_t offsetX, int32_t offsetY,
                  const CQuotaList* values, int pointSize);

}  // namespace varek

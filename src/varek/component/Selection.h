#pragma once

// The selection dialog as the component reaches it. The dialog lives in the
// layer above the component, which registers it when the library is
// loaded; the component only calls what was registered.

#include <cstdint>

class CVarekTRQ;
class QWidget;

namespace varek {

// Shows the selection dialog for component over parent; nSceltaCategoria
// nonzero lets the user choose the category too.
using DrawingSelector = void (*)(CVarekTRQ& component, QWidget* parent, int32_t nSceltaCategoria);

// What CVarekTRQ::SelectDrawing calls from now on; null for nothing.
void SetDrawingSelector(DrawingSelector selector);

}  // namespace varek

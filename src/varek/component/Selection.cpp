#include "varek/component/Selection.h"

#include "varek/component/VarekTRQ.h"

namespace {

// Constant-initialised, so the dialog's layer may register it during any
// dynamic initialisation.
varek::DrawingSelector g_selector = nullptr;

}  // namespace

void varek::SetDrawingSelector(DrawingSelector selector) { g_selector = selector; }

void CVarekTRQ::SelectDrawing(QWidget* pParent, int32_t nSceltaCategoria) {
    if (g_selector)
        g_selector(*this, pParent, nSceltaCategoria);
}

#include "varek/component/Selection.h"

#include <atomic>

#include "varek/component/VarekTRQ.h"

namespace {

// Constant-initialised, so the dialog's layer may register it during any
// dynamic initialisation; atomic, as components on any thread read it.
std::atomic<varek::DrawingSelector> g_selector{nullptr};

}  // namespace

void varek::SetDrawingSelector(DrawingSelector selector) { g_selector = selector; }

void CVarekTRQ::SelectDrawing(QWidget* pParent, int32_t nSceltaCategoria) {
    if (const varek::DrawingSelector selector = g_selector.load())
        selector(*this, pParent, nSceltaCategoria);
}

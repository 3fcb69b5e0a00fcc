#include "tolvex/FlatComboBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

CFlatComboBox::CFlatComboBox(QWidget* parent) : QComboBox(parent) {}

void CFlatComboBox::SetTextColor(COLORREF text) {
    m_clrText = text;
    update();
}

void CFlatComboBox::DisableUserInput(bool bDisable) { m_bUserInput = !bDisable; }

void CFlatComboBox::DrawBox(bool bDraw) {
    m_bDrawBox = bDraw;
    update();
}

void CFlatComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    p.fillRect(r, isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    // A square at the right holds the arrow, drawn in the text colour.
    const int side = r.height();
    const QRect button(r.right() - side + 1, r.top(), side, r.height());
    const QColor arrow = isEnabled() ? ToQColor(m_clrText) : pal.color(QPalette::Disabled, QPalette::Text);
    const QPoint c = button.center();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)}));
    if (m_bDrawBox) {
        p.setPen(pal.color(QPalette::Dark));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setPen(arrow);
    p.setFont(font());
    const QRect text(r.left() + 3, r.top(), button.left() - r.left() - 6, r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
}

void CFlatComboBox::mousePressEvent(QMouseEvent* event) {
    if (m_bUserInput)
        QComboBox::mousePressEvent(event);
    else
        event->ignore();
}

void CFlatComboBox::mouseReleaseEvent(QMouseEvent* event) {
    if (m_bUserInput)
        QComboBox::mouseReleaseEvent(event);
    else
        event->ignore();
}

void CFlatComboBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_bUserInput)
        QComboBox::mouseDoubleClickEvent(event);
    else
        event->ignore();
}

void CFlatComboBox::wheelEvent(QWheelEvent* event) {
    if (m_bUserInput)
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

void CFlatComboBox::keyPressEvent(QKeyEvent* event) {
    if (m_bUserInput)
        QComboBox::keyPressEvent(event);
    else
        event->ignore();
}

void CFlatComboBox::keyReleaseEvent(QKeyEvent* event) {
    if (m_bUserInput)
        QComboBox::keyReleaseEvent(event);
    else
        event->ignore();
}

#include "varek/ui/Controls.h"

#include <QApplication>
#include <QPalette>

void CDialogCheckBox::SetCheck(int nCheck) {
    if (nCheck == BST_INDETERMINATE) {
        setCheckState(Qt::PartiallyChecked);
        return;
    }
    setTristate(false);
    setChecked(nCheck == BST_CHECKED);
}

int CDialogCheckBox::GetCheck() const {
    switch (checkState()) {
    case Qt::Checked: return BST_CHECKED;
    case Qt::PartiallyChecked: return BST_INDETERMINATE;
    default: return BST_UNCHECKED;
    }
}

bool CDialogCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void CDialogCheckBox::nextCheckState() {
    const bool check = checkState() != Qt::Checked;
    setTristate(false);
    setChecked(check);
}

bool CDialogRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

COLORREF GetSysColor(int nIndex, const QWidget* w) {
    const QPalette palette = w ? w->palette() : QApplication::palette();
    const auto colour = [&palette](QPalette::ColorRole role) {
        return FromQColor(palette.color(QPalette::Normal, role));
    };
    switch (nIndex) {
    case COLOR_WINDOWFRAME: return colour(QPalette::WindowText);
    case COLOR_BTNFACE: return colour(QPalette::Window);
    case COLOR_BTNSHADOW: return colour(QPalette::Dark);
    case COLOR_BTNHIGHLIGHT: return colour(QPalette::Light);
    default: return RGB(0, 0, 0);
    }
}

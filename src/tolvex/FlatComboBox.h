#pragma once

// A drop-down list with a flat look: a white field with its text in a colour
// of its own, a one-pixel box around it that can be left out, and a small
// arrow at its right. The user's clicks, keys and wheel can be switched off
// while the program still selects entries.
//
//   CFlatComboBox sizes(parent);
//   sizes.addItems({QStringLiteral("A1"), QStringLiteral("A2")});
//   sizes.SetTextColor(RGB(0, 0, 128));
//   sizes.DrawBox(false);
//   sizes.DisableUserInput(true);   // shows a choice the user cannot change
//
// It is meant as a drop-down list, not an editable combo box: an edit field
// of its own would paint over the flat look.

#include <QComboBox>

#include "framework/DC.h"
#include "varek/varek_export.h"

class VAREK_EXPORT CFlatComboBox : public QComboBox {
public:
    explicit CFlatComboBox(QWidget* parent = nullptr);

    // The colour of the shown entry's text; black at construction.
    void SetTextColor(COLORREF text);
    // True: the list ignores the user's mouse buttons, wheel and keys (they
    // go on to the parent) until it is called with false. Input is taken at
    // construction.
    void DisableUserInput(bool bDisable);
    // Whether the one-pixel box around the field is drawn; it is at
    // construction.
    void DrawBox(bool bDraw);

    COLORREF m_clrText = RGB(0, 0, 0);
    bool m_bUserInput = true;
    bool m_bDrawBox = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

#pragma once

// The dialog's check boxes and radio buttons, which behave as the
// framework's do, and the system colours the owner-drawn buttons paint with.

#include <QCheckBox>
#include <QRadioButton>

#include "framework/DC.h"

// Check states as the framework numbers them.
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };

// A two-state check box that a click anywhere in its rectangle toggles
// (a QCheckBox reacts only on its box and text). State 2, which the dialog
// can be given from a record, shows the partly checked look; a click on
// it checks the box.
class CDialogCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    // 0 unchecked, 1 checked, 2 indeterminate; any other value unchecks.
    void SetCheck(int nCheck);
    int GetCheck() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;
};

// A radio button that a click anywhere in its rectangle checks.
class CDialogRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
};

// System colour indexes the library paints with.
enum : int {
    COLOR_WINDOWFRAME = 6,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNHIGHLIGHT = 20,
};

// The colour of a system colour index in w's palette (the application's
// without w): the button face is the window background, the shadow and
// highlight are the palette's dark and light shades, the window frame its
// text colour. Black for any other index.
COLORREF GetSysColor(int nIndex, const QWidget* w = nullptr);

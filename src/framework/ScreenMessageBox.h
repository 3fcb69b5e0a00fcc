#pragma once

// What the message boxes need of Qt Widgets, apart from the rest of the
// framework, which needs Qt Core alone: a program that contains
// ScreenMessageBox.cpp shows the default sink's boxes on a screen, one
// without it (a command on formulas and archives) writes them to stderr.

#include <QString>

#include "framework/MessageBox.h"

struct ScreenMessageBoxes {
    bool (*canShow)();  // CanShowMessageBoxes
    QString (*applicationTitle)();
    // Shows the box with its caption and returns the button pressed; called
    // only when canShow holds.
    int (*show)(const MessageBoxRequest& request, const QString& caption);
};

// Called once, during the static initialisation of ScreenMessageBox.cpp:
// before anything can show a box.
void InstallScreenMessageBoxes(const ScreenMessageBoxes* boxes);

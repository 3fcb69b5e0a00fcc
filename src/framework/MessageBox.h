#pragma once

// The framework's message boxes, both routed through one sink.
//
//   AfxMessageBox(QStringLiteral("Field 3 not found"));           // captioned with the app title
//   SystemMessageBox(QStringLiteral("text"), QStringLiteral("ADO")); // no owner, own caption
//
// A host with a QApplication on a screen sees a QMessageBox; a program
// without widgets, or whose windows no one can see, gets the text on stderr
// and the box's default answer, and so does every thread but the
// application's. Tests install their own sink and assert the texts.
//
// Any thread may show a box or replace the sink. The sink is called on the
// thread that shows the box, by several threads at once when they do: a
// sink of a host with threads must be safe to call so.

#include <exception>
#include <functional>

#include <QString>

#include "varek/varek_export.h"

// Button and icon codes of the framework, as far as this library passes them.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNO = 0x0004,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
};

// What a box returns: the button that closed it.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct VAREK_EXPORT MessageBoxRequest {
    enum class Kind {
        Application,  // the framework's box, owned by the main window, captioned with the app title
        System,       // a box without owner; an empty caption means the system's default caption
    };
    Kind kind = Kind::Application;
    QString text;
    QString caption;  // as given: an empty System caption stays empty here
    unsigned type = MB_OK;
};

using MessageSink = std::function<int(const MessageBoxRequest&)>;

// Replaces the sink and returns the previous one; an empty sink restores the
// default (QMessageBox when CanShowMessageBoxes, stderr otherwise).
VAREK_EXPORT MessageSink SetMessageSink(MessageSink sink);

// Whether the default sink can show a box to someone: there is a
// QApplication, the caller is on its thread, and its platform puts windows
// on a screen ("offscreen" and
// "minimal" put them nowhere, and a modal box there would wait for ever).
VAREK_EXPORT bool CanShowMessageBoxes();

// The button that closes a box of type when its default button is pressed:
// IDYES for MB_YESNO, IDOK for every other type.
VAREK_EXPORT int DefaultButton(unsigned type);

// The text of a box on one line, for a console: its lines and runs of
// blanks become single blanks, and blanks at either end are dropped
// ("Field 3 not found.\n\n" gives "Field 3 not found.").
VAREK_EXPORT QString MessageLine(const QString& text);

// Shows text in the framework's application box, captioned with the
// application's title (QGuiApplication::applicationDisplayName). Returns the
// button pressed; DefaultButton when no one could be asked.
VAREK_EXPORT int AfxMessageBox(const QString& text, unsigned type = MB_OK);

// Shows text in an owner-less box with the given caption (empty: the system's
// default caption, "Error").
VAREK_EXPORT int SystemMessageBox(const QString& text, const QString& caption, unsigned type = MB_OK);

// The framework's standard report of an exception: its text in the
// application box with an OK button. Memory exhaustion reads "Out of memory.".
VAREK_EXPORT void ReportException(const std::exception& e);

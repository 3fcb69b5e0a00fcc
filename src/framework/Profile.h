#pragma once

// The application profile: integers by section and key, over QSettings.
//
//   int fontH = GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100);
//
// By default the profile is the host application's native QSettings
// (organisation and application names of its QCoreApplication). A host or a
// tool may point it at an INI file instead.
//
// The profile is read once and kept: a change another process makes to the
// file is seen after the next SetProfileFile (or, for the native settings,
// a change of the application's names). Both functions may be called from
// any thread.

#include <QString>

#include "varek/varek_export.h"

// The integer stored under section/key, or defaultValue when the key is
// missing or does not hold a whole number ("12abc" is not one).
VAREK_EXPORT int GetProfileInt(const QString& section, const QString& key, int defaultValue);

// Reads the profile from the INI file at path from now on; an empty path goes
// back to the native settings.
VAREK_EXPORT void SetProfileFile(const QString& path);

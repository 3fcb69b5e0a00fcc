#include "framework/Profile.h"

#include <memory>

#include <QSettings>

namespace {

QString& ProfileFile() {
    static QString path;
    return path;
}

std::unique_ptr<QSettings> OpenProfile() {
    if (ProfileFile().isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(ProfileFile(), QSettings::IniFormat);
}

}  // namespace

int GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    const QVariant value = OpenProfile()->value(section + QLatin1Char('/') + key);
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

void SetProfileFile(const QString& path) { ProfileFile() = path; }

#include "framework/Profile.h"

#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QSettings>

namespace {

// The profile a paint reads: opening QSettings parses its file each time,
// so the open one is kept until the file or the application's names change.
// A QSettings object is not safe to use from two threads at once: every use
// holds the lock.
struct OpenProfile {
    QString file;  // empty: the native settings
    QString organization, application;
    std::unique_ptr<QSettings> settings;
};

// Constant-initialised, so the profile may be read during dynamic
// initialisation.
std::mutex g_profileMutex;

// Guarded by g_profileMutex.
OpenProfile& Profile() {
    static OpenProfile profile;
    return profile;
}

QSettings& Settings(OpenProfile& p) {
    // The native settings are named after the application; a host may name
    // it after the first read.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    if (p.settings && (!p.file.isEmpty() || (p.organization == organization && p.application == application)))
        return *p.settings;
    p.organization = organization;
    p.application = application;
    if (p.file.isEmpty())
        p.settings = std::make_unique<QSettings>();
    else
        p.settings = std::make_unique<QSettings>(p.file, QSettings::IniFormat);
    return *p.settings;
}

}  // namespace

int GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    QVariant value;
    {
        const std::lock_guard<std::mutex> lock(g_profileMutex);
        value = Settings(Profile()).value(section + QLatin1Char('/') + key);
    }
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

void SetProfileFile(const QString& path) {
    const std::lock_guard<std::mutex> lock(g_profileMutex);
    OpenProfile& p = Profile();
    p.file = path;
    // Read afresh, also for the same path: the caller may have rewritten it.
    p.settings.reset();
}

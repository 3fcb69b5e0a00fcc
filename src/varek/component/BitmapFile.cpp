#include "varek/component/BitmapFile.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Whether path names a regular file that can be opened for reading.
bool CanOpen(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

}  // namespace

BitmapFiles::BitmapFiles(QString base) : m_strBase(std::move(base)) {}

const QStringList& BitmapFiles::Listing(const QString& folder) {
    auto it = m_Listings.find(folder);
    if (it == m_Listings.end()) {
        QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        it = m_Listings.emplace(folder, std::move(entries)).first;
    }
    return it->second;
}

BitmapMatch BitmapFiles::Find(const QString& name) {
    BitmapMatch match;
    if (CanOpen(name)) {
        match.found = true;
        match.file = name;
        return match;
    }
    if (!name.startsWith(m_strBase))
        return match;
    QString rest = name.mid(m_strBase.size());
    // A base folder given without its trailing separator: the name's own
    // separator follows it.
    if (!m_strBase.isEmpty() && !IsSeparator(m_strBase.back()) && !rest.isEmpty() && IsSeparator(rest.front()))
        rest.remove(0, 1);
    if (rest.isEmpty() || IsSeparator(rest.front()) || (rest.size() >= 2 && rest[1] == QLatin1Char(':')))
        return match;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList steps = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        if (step == QLatin1String(".."))
            return match;
    }

    QString folder = m_strBase.isEmpty() ? QStringLiteral(".") : m_strBase;
    if (!IsSeparator(folder.back()))
        folder += QLatin1Char('/');
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps[i] == QLatin1String("."))
            continue;
        const bool last = i == steps.size() - 1;
        const QStringList& entries = Listing(folder);
        QStringList candidates;
        if (entries.contains(steps[i]))
            candidates << steps[i];
        for (const QString& entry : entries) {
            if (entry != steps[i] && entry.compare(steps[i], Qt::CaseInsensitive) == 0)
                candidates << entry;
        }
        QString next;
        for (const QString& candidate : candidates) {
            const QString path = folder + candidate;
            if (last ? CanOpen(path) : QFileInfo(path).isDir()) {
                next = path;
                break;
            }
        }
        if (next.isEmpty())
            return match;
        folder = last ? next : next + QLatin1Char('/');
        if (last) {
            match.found = true;
            match.file = next;
            match.windowsName = true;
        }
    }
    return match;
}

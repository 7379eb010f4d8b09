#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

namespace platform {

namespace {
// Keys may hold "/" or "\" which QSettings treats as groups; keep them flat.
QString flat(const QString& key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return out;
}

// The settings file is rewritten through a temporary file that takes the old file's
// mode, so an owner-only file made first stays owner-only.
QString privateSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    Paths::makePrivate(file);
    return path;
}

// Every section is read at once, so a damaged file is found before anything is written
// over it. Such a file is set aside and what could be read of it goes on in a new one.
std::unique_ptr<QSettings> openSettings(const QString& path)
{
    auto settings = std::make_unique<QSettings>(privateSettingsFile(path), QSettings::IniFormat);
    const QStringList keys = settings->allKeys();
    if (settings->status() == QSettings::AccessError)
        qWarning("stored file %s cannot be read; it is left as it is, and preferences are not kept this time",
                 qPrintable(path));
    if (settings->status() != QSettings::FormatError)
        return settings;
    QList<std::pair<QString, QVariant>> readable;
    for (const QString& key : keys)
        readable.append({key, settings->value(key)});
    settings.reset();
    if (Paths::setAside(path, QStringLiteral("not a settings file")).isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings = std::make_unique<QSettings>(privateSettingsFile(path), QSettings::IniFormat);
    for (const auto& [key, value] : readable)
        settings->setValue(key, value);
    settings->sync();
    return settings;
}

// Whether value is what the file already holds: a file read back gives plain values as
// text ("true", "5"), values set in this process keep their type.
bool holds(const QVariant& current, const QVariant& value)
{
    if (!current.isValid())
        return false;
    if (current.metaType() == value.metaType())
        return current == value;
    if (current.typeId() != QMetaType::QString)
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return current.toString() == value.toString();
    default:
        return false;
    }
}
}  // namespace

UserDefaults::UserDefaults() : m_path(Paths::preferencesFolder() + QStringLiteral("/defaults.ini"))
{
    // One that cannot be read is left as it is, its mode too: the settings would write
    // this run's values over it once it opens again, and every key it holds would go.
    QFile stored(m_path);
    if (Paths::openStored(stored) != StoredFile::Unreadable) {
        stored.close();
        m_settings = openSettings(m_path);
        return;
    }
    m_unkept = Paths::temporaryFolder() + QStringLiteral("/defaults-%1.ini").arg(QCoreApplication::applicationPid());
    QFile unkept(m_unkept);
    if (unkept.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Paths::makePrivate(unkept);
        unkept.close();
    }
    m_settings = std::make_unique<QSettings>(m_unkept, QSettings::IniFormat);
}

UserDefaults::~UserDefaults()
{
    m_settings.reset();
    if (!m_unkept.isEmpty())
        QFile::remove(m_unkept);
}

UserDefaults& UserDefaults::standard()
{
    return Services::get<UserDefaults>();
}

QVariant UserDefaults::value(const QString& key) const { return m_settings->value(flat(key)); }
bool UserDefaults::contains(const QString& key) const { return m_settings->contains(flat(key)); }
QString UserDefaults::stringForKey(const QString& key) const { return value(key).toString(); }
bool UserDefaults::boolForKey(const QString& key) const { return value(key).toBool(); }
qint64 UserDefaults::integerForKey(const QString& key) const { return value(key).toLongLong(); }

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    // Start-up sets the same flags on every launch; rewriting the file each time costs
    // two disk flushes on the main thread.
    if (holds(m_settings->value(flat(key)), value))
        return;
    m_settings->setValue(flat(key), value);
    m_settings->sync();
}

void UserDefaults::removeObject(const QString& key)
{
    if (!m_settings->contains(flat(key)))
        return;
    m_settings->remove(flat(key));
    m_settings->sync();
}

void UserDefaults::synchronize() { m_settings->sync(); }

}  // namespace platform

#include "platform/ui/PhoneDialer.h"

#include "platform/foundation/Services.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace platform {

namespace {

constexpr char kTelType[] = "x-scheme-handler/tel";

// A list of folders from the environment, or its default where it is unset or empty.
QStringList folders(const char* variable, const QStringList& fallback)
{
    QStringList out;
    for (const QString& folder : qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Only absolute paths count; a relative one is ignored.
        if (QDir::isAbsolutePath(folder))
            out << folder;
    }
    return out.isEmpty() ? fallback : out;
}

QString home(const char* variable, const QString& fallback)
{
    const QString folder = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + fallback;
}

// The groups and keys of a desktop entry or a mimeapps.list: "Group/Key" -> value.
QHash<QString, QString> readKeyFile(const QString& path)
{
    QHash<QString, QString> out;
    QFile file(path);
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            out.insert(group + QLatin1Char('/') + line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return out;
}

QStringList listValue(const QHash<QString, QString>& keys, const QString& group)
{
    return keys.value(group + QLatin1Char('/') + QLatin1String(kTelType)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

struct Desktop {
    QStringList associationFiles;  // mimeapps.list files, the one that wins first
    QStringList applicationFolders;

    static Desktop current()
    {
        Desktop d;
        QStringList desktops;
        const QString current = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        for (const QString& name : current.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            desktops << name.toLower();
        const QString configHome = home("XDG_CONFIG_HOME", QStringLiteral("/.config"));
        const QString dataHome = home("XDG_DATA_HOME", QStringLiteral("/.local/share"));
        const QStringList configDirs = folders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
        const QStringList dataDirs =
            folders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
        auto addLists = [&](const QString& folder) {
            for (const QString& name : desktops)
                d.associationFiles << folder + QLatin1Char('/') + name + QStringLiteral("-mimeapps.list");
            d.associationFiles << folder + QStringLiteral("/mimeapps.list");
        };
        addLists(configHome);
        for (const QString& folder : configDirs)
            addLists(folder);
        for (const QString& folder : QStringList{dataHome} + dataDirs) {
            addLists(folder + QStringLiteral("/applications"));
            d.applicationFolders << folder + QStringLiteral("/applications");
        }
        return d;
    }

    // The installed entry of a desktop file id ("org.example.Phone.desktop", whose
    // dashes may stand for subfolders), the first folder that has it; empty if none.
    QString entryOf(const QString& id) const
    {
        if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')))
            return QString();
        for (const QString& folder : applicationFolders) {
            QString relative = id;
            for (;;) {
                const QString path = folder + QLatin1Char('/') + relative;
                if (QFileInfo(path).isFile())
                    return path;
                const qsizetype dash = relative.indexOf(QLatin1Char('-'));
                if (dash < 0)
                    break;
                relative[dash] = QLatin1Char('/');
            }
        }
        return QString();
    }

    static bool isUsable(const QString& entry)
    {
        if (entry.isEmpty())
            return false;
        const QHash<QString, QString> keys = readKeyFile(entry);
        return keys.value(QStringLiteral("Desktop Entry/Hidden")) != QLatin1String("true")
            && !keys.value(QStringLiteral("Desktop Entry/Exec")).isEmpty();
    }
};

}  // namespace

PhoneDialer::PhoneDialer() = default;
PhoneDialer::~PhoneDialer() = default;

PhoneDialer& PhoneDialer::shared()
{
    return Services::get<PhoneDialer>();
}

bool PhoneDialer::canDial()
{
    const Desktop desktop = Desktop::current();
    QSet<QString> removed;
    QStringList added;
    for (const QString& path : desktop.associationFiles) {
        if (!QFileInfo(path).isFile())
            continue;
        const QHash<QString, QString> keys = readKeyFile(path);
        for (const QString& id : listValue(keys, QStringLiteral("Default Applications"))) {
            if (Desktop::isUsable(desktop.entryOf(id)))
                return true;
        }
        // An association a file removes stays removed for the files after it.
        for (const QString& id : listValue(keys, QStringLiteral("Added Associations"))) {
            if (!removed.contains(id))
                added << id;
        }
        for (const QString& id : listValue(keys, QStringLiteral("Removed Associations")))
            removed.insert(id);
    }
    for (const QString& id : added) {
        if (Desktop::isUsable(desktop.entryOf(id)))
            return true;
    }
    for (const QString& folder : desktop.applicationFolders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (removed.contains(id))
                continue;
            const QHash<QString, QString> keys = readKeyFile(path);
            const QStringList types =
                keys.value(QStringLiteral("Desktop Entry/MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // The first folder that has an id hides the same id further on.
            if (desktop.entryOf(id) == path && types.contains(QLatin1String(kTelType)) && Desktop::isUsable(path))
                return true;
        }
    }
    return false;
}

bool PhoneDialer::openURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) != 0)
        return false;
    // "tel://N" keeps the number in the host part, "tel:N" in the path.
    const QString number = url.host().isEmpty() ? url.path() : url.host() + url.path();
    if (number.trimmed().isEmpty() || !canDial() || !QDesktopServices::openUrl(url))
        return false;
    m_dialled.append(url);
    return true;
}

}  // namespace platform

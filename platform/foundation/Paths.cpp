#include "platform/foundation/Paths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace platform {

namespace {
QMutex g_mutex;
QString g_root;

QString under(const QString& relative)
{
    QString path = Paths::root() + QLatin1Char('/') + relative;
    Paths::ensureFolder(path);
    return path;
}
}  // namespace

QString Paths::root()
{
    QMutexLocker lock(&g_mutex);
    if (!g_root.isEmpty())
        return g_root;
    const QByteArray env = qgetenv("KP_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/varn-video");
}

void Paths::setRoot(const QString& root)
{
    QMutexLocker lock(&g_mutex);
    g_root = root.isEmpty() ? QString() : QDir::cleanPath(root);
}

QString Paths::cachesFolder() { return under(QStringLiteral("Library/Caches")); }
QString Paths::documentsFolder() { return under(QStringLiteral("Documents")); }
QString Paths::preferencesFolder() { return under(QStringLiteral("Library/Preferences")); }
QString Paths::temporaryFolder() { return under(QStringLiteral("tmp")); }

QString Paths::keychainFolder()
{
    QString path = under(QStringLiteral("Library/Keychains"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool Paths::ensureFolder(const QString& path)
{
    return QDir().mkpath(path);
}

bool Paths::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

}  // namespace platform

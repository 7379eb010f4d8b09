#include "platform/foundation/Bundle.h"

#include "platform/foundation/DeviceProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QWaitCondition>

#include <memory>
#include <utility>

namespace platform {

namespace {
QMutex g_mutex;
Bundle::Info g_info{QStringLiteral("1.0"), QStringLiteral("1"), QStringLiteral("app"), QStringLiteral("app")};
QHash<QString, QString> g_strings;
bool g_stringsLoaded = false;

// A picture file decoded ahead: whoever comes first, the worker or a caller, decodes it;
// a caller that finds it being decoded waits for it.
struct PreparedFile {
    enum class State { Waiting, Decoding, Done, Taken };
    State state = State::Waiting;
    QImage image;
};
QMutex g_preparedMutex;
QWaitCondition g_preparedDone;
QHash<QString, std::shared_ptr<PreparedFile>> g_prepared;

// Reads a table of lines `"key" = "value";` with \" \\ \n escapes and // comments.
QHash<QString, QString> parseStrings(const QString& text)
{
    QHash<QString, QString> table;
    static const QRegularExpression line(
        QStringLiteral(R"re("((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re"));
    auto unescape = [](QString s) {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
                QChar n = s[++i];
                out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        auto m = it.next();
        table.insert(unescape(m.captured(1)), unescape(m.captured(2)));
    }
    return table;
}
}  // namespace

void Bundle::setInfo(const Info& info)
{
    QMutexLocker lock(&g_mutex);
    g_info = info;
}

Bundle::Info Bundle::info()
{
    QMutexLocker lock(&g_mutex);
    return g_info;
}

QString Bundle::resourcesFolder()
{
    const QByteArray env = qgetenv("KP_RESOURCES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(CINEMA_RESOURCES_DIR);
}

QString Bundle::pathForResource(const QString& name, const QString& type)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    for (const char* sub : {"images/", "", "data/"}) {
        const QString path = resourcesFolder() + QLatin1Char('/') + QLatin1String(sub) + file;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QImage Bundle::image(const QString& name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    const bool explicit2x = base.endsWith(QLatin1String("@2x"));
    if (explicit2x)
        base.chop(3);
    QStringList candidates;
    if (explicit2x || DeviceProfile::current().scale >= 2.0)
        candidates << base + QStringLiteral("@2x") << base;
    else
        candidates << base << base + QStringLiteral("@2x");
    // Screens ask for the same few pictures every time they are made: each file is
    // decoded once (the images share their pixels).
    static QHash<QString, QImage> decoded;
    for (const QString& candidate : candidates) {
        const QString path = pathForResource(candidate, QStringLiteral("png"));
        if (path.isEmpty())
            continue;
        {
            QMutexLocker lock(&g_mutex);
            const auto it = decoded.constFind(path);
            if (it != decoded.constEnd())
                return *it;
        }
        QImage image = imageFile(path);
        if (image.isNull())
            continue;
        image.setDevicePixelRatio(candidate.endsWith(QLatin1String("@2x")) ? 2.0 : 1.0);
        QMutexLocker lock(&g_mutex);
        decoded.insert(path, image);
        return image;
    }
    return {};
}

void Bundle::prepareImageFiles(const QStringList& paths)
{
    QList<std::pair<QString, std::shared_ptr<PreparedFile>>> batch;
    {
        QMutexLocker lock(&g_preparedMutex);
        // Pictures prepared earlier and never asked for are not kept.
        for (auto it = g_prepared.begin(); it != g_prepared.end();) {
            if (it.value()->state == PreparedFile::State::Decoding) {
                ++it;
            } else {
                it.value()->state = PreparedFile::State::Taken;
                it = g_prepared.erase(it);
            }
        }
        for (const QString& path : paths) {
            if (path.isEmpty() || g_prepared.contains(path))
                continue;
            auto file = std::make_shared<PreparedFile>();
            g_prepared.insert(path, file);
            batch.append({path, file});
        }
    }
    for (const auto& [path, file] : batch) {
        {
            QMutexLocker lock(&g_preparedMutex);
            // Asked for before its turn: decoded by the caller.
            if (file->state != PreparedFile::State::Waiting)
                continue;
            file->state = PreparedFile::State::Decoding;
        }
        QImage image(path);
        QMutexLocker lock(&g_preparedMutex);
        file->image = std::move(image);
        file->state = PreparedFile::State::Done;
        g_preparedDone.wakeAll();
    }
}

QImage Bundle::imageFile(const QString& path)
{
    {
        QMutexLocker lock(&g_preparedMutex);
        const auto it = g_prepared.constFind(path);
        if (it != g_prepared.constEnd()) {
            const std::shared_ptr<PreparedFile> file = it.value();
            while (file->state == PreparedFile::State::Decoding)
                g_preparedDone.wait(&g_preparedMutex);
            g_prepared.remove(path);
            if (file->state == PreparedFile::State::Done)
                return std::exchange(file->image, QImage());
            // Not begun yet: the worker skips it and it is decoded here.
            file->state = PreparedFile::State::Taken;
        }
    }
    return QImage(path);
}

QString Bundle::localizedString(const QString& key)
{
    QMutexLocker lock(&g_mutex);
    if (!g_stringsLoaded) {
        g_stringsLoaded = true;
        QFile file(resourcesFolder() + QStringLiteral("/strings/Localizable.strings"));
        if (file.open(QIODevice::ReadOnly))
            g_strings = parseStrings(QString::fromUtf8(file.readAll()));
    }
    return g_strings.value(key, key);
}

}  // namespace platform

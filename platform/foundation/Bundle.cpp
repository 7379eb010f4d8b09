/*
 * Finds the application's resources by name and reads its pictures and localized strings. image()
 * turns a name into candidate files and keeps what it decodes; imageFile() reads one path, taking
 * over a picture prepared ahead where it can. For preparation, expectImageFiles() must register
 * the paths before decodeExpectedImageFiles() works through them, possibly on another thread. The
 * two sides meet in a table of entries whose state changes only under preparedMutex. Caches belong
 * to the service container, while the application info is global.
 */
#include "platform/foundation/Bundle.h"

#include "BuildPaths.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/StartTrace.h"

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
// Guards g_info, whose values below stand until setInfo() replaces them.
QMutex g_infoMutex;
Bundle::Info g_info{QStringLiteral("1.0"), QStringLiteral("1"), QStringLiteral("app"), QStringLiteral("app")};

// A picture file decoded ahead: whoever comes first, the worker or a caller, decodes it;
// a caller that finds it being decoded waits for it.
struct PreparedFile {
    // The decoding side moves an entry from Waiting through Decoding to Done. Taken marks one that
    // was dropped, or that a caller decodes itself.
    enum class State { Waiting, Decoding, Done, Taken };
    State state = State::Waiting;
    // What the decoding side produced; imageFile() compares it with what its caller wants.
    Bundle::Pixels pixels = Bundle::Pixels::AsDecoded;
    QImage image;
};

// Unless the pixels are wanted as decoded, the result is RGB32 for a picture without alpha and
// premultiplied ARGB32 for one with it. A file that cannot be read gives a null image.
QImage readPicture(const QString& path, Bundle::Pixels pixels)
{
    QImage image(path);
    if (pixels == Bundle::Pixels::AsDecoded || image.isNull())
        return image;
    if (image.format() == QImage::Format_ARGB32) {
        // An alpha channel may be present but unused. One pixel with alpha 254 is enough to end
        // both loops and leave the picture to the conversion below.
        bool opaque = true;
        for (int y = 0; y < image.height() && opaque; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        // Opaque ARGB32 is RGB32 already, byte for byte: no pass over the pixels.
        if (opaque && image.reinterpretAsFormat(QImage::Format_RGB32))
            return image;
    }
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

// What the bundle has read in this launch. A worker preparing pictures holds it by a
// shared pointer, so a rebuilt container never takes it from under the worker.
struct Contents {
    // Guards decoded and filesRead. The strings and the prepared pictures have their own locks, so
    // a slow load of one does not hold up the others.
    QMutex mutex;
    QHash<QString, QImage> decoded;  // by path, for image()
    QStringList filesRead;

    QMutex stringsMutex;
    bool stringsLoaded = false;
    QHash<QString, QString> strings;

    QMutex preparedMutex;
    QWaitCondition preparedDone;
    QHash<QString, std::shared_ptr<PreparedFile>> prepared;
};

// A service of the container.
struct ContentsOfThisLaunch {
    std::shared_ptr<Contents> contents = std::make_shared<Contents>();
};

std::shared_ptr<Contents> contents()
{
    return Services::get<ContentsOfThisLaunch>().contents;
}

void noteRead(Contents& c, const QString& path)
{
    // Keeps each path once, in the order of first request. The caller notes it before reading, so
    // files that fail to decode are listed too.
    QMutexLocker lock(&c.mutex);
    if (!c.filesRead.contains(path))
        c.filesRead.append(path);
}

// Reads a table of lines `"key" = "value";` with \" \\ \n escapes and // comments.
QHash<QString, QString> parseStrings(const QString& text)
{
    QHash<QString, QString> table;
    // Inside the quotes a backslash always takes the next character with it, so an escaped quote
    // does not end the string: "a\"b" = "c"; gives the key a"b and the value c.
    static const QRegularExpression line(
        QStringLiteral(R"re("((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re"));
    auto unescape = [](QString s) {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
                QChar n = s[++i];
                // Only n has a special meaning; any other escaped character stands for itself.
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
        // When a key occurs twice, the later line wins.
        table.insert(unescape(m.captured(1)), unescape(m.captured(2)));
    }
    return table;
}
}  // namespace

void Bundle::setInfo(const Info& info)
{
    QMutexLocker lock(&g_infoMutex);
    g_info = info;
}

Bundle::Info Bundle::info()
{
    QMutexLocker lock(&g_infoMutex);
    return g_info;
}

QString Bundle::resourcesFolder()
{
    const QByteArray env = qgetenv("KP_RESOURCES");
    // An unset or empty variable falls back to the folder fixed at build time.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(CINEMA_RESOURCES_DIR);
}

QString Bundle::pathForResource(const QString& name, const QString& type)
{
    // Refuses two dots in a row anywhere in the name, even in "a..b", so that a name cannot climb
    // out of the folder.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    // The first existing file wins: "logo" with type "png" is looked for as images/logo.png, then
    // logo.png, then data/logo.png.
    for (const char* sub : {"images/", "", "data/"}) {
        const QString path = resourcesFolder() + QLatin1Char('/') + QLatin1String(sub) + file;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

namespace {
// The files a picture of that name may be in, in the order they are preferred.
QStringList imageCandidates(const QString& name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    const bool explicit2x = base.endsWith(QLatin1String("@2x"));
    if (explicit2x)
        base.chop(3);
    QStringList names;
    if (explicit2x || DeviceProfile::current().scale >= 2.0)
        names << base + QStringLiteral("@2x") << base;
    else
        names << base << base + QStringLiteral("@2x");
    QStringList paths;
    for (const QString& candidate : names) {
        const QString path = Bundle::pathForResource(candidate, QStringLiteral("png"));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}
}  // namespace

QString Bundle::imagePath(const QString& name)
{
    return imageCandidates(name).value(0);
}

QImage Bundle::image(const QString& name)
{
    const std::shared_ptr<Contents> c = contents();
    for (const QString& path : imageCandidates(name)) {
        // Screens ask for the same few pictures every time they are made: each file is
        // decoded once (the images share their pixels).
        {
            QMutexLocker lock(&c->mutex);
            const auto it = c->decoded.constFind(path);
            if (it != c->decoded.constEnd())
                return *it;
        }
        // The lock is released by now because imageFile() takes the same non-recursive mutex in
        // noteRead(). Two threads may therefore both decode a file; the later insert replaces the
        // earlier.
        QImage image = imageFile(path);
        // Failures are not remembered: the next candidate is tried, and this file is tried again
        // on the next call.
        if (image.isNull())
            continue;
        // Follows the file found, not the screen: a 100-pixel-wide @2x picture measures 50 units.
        image.setDevicePixelRatio(path.endsWith(QLatin1String("@2x.png")) ? 2.0 : 1.0);
        QMutexLocker lock(&c->mutex);
        c->decoded.insert(path, image);
        return image;
    }
    return {};
}

void Bundle::expectImageFiles(const QStringList& paths)
{
    const std::shared_ptr<Contents> c = contents();
    QMutexLocker lock(&c->preparedMutex);
    // Pictures expected earlier and never asked for are not kept.
    for (auto it = c->prepared.begin(); it != c->prepared.end();) {
        // An entry being decoded stays, since a caller may be waiting for it to become Done.
        if (it.value()->state == PreparedFile::State::Decoding) {
            ++it;
        } else {
            it.value()->state = PreparedFile::State::Taken;
            it = c->prepared.erase(it);
        }
    }
    for (const QString& path : paths) {
        // Skips repeated paths and those still being decoded from an earlier call.
        if (!path.isEmpty() && !c->prepared.contains(path))
            c->prepared.insert(path, std::make_shared<PreparedFile>());
    }
}

void Bundle::decodeExpectedImageFiles(const QStringList& paths, Pixels pixels)
{
    const std::shared_ptr<Contents> c = contents();
    for (const QString& path : paths) {
        std::shared_ptr<PreparedFile> file;
        {
            QMutexLocker lock(&c->preparedMutex);
            file = c->prepared.value(path);
            // Asked for before its turn (decoded by the caller), or not expected.
            if (!file || file->state != PreparedFile::State::Waiting)
                continue;
            file->state = PreparedFile::State::Decoding;
            file->pixels = pixels;
        }
        // Decoded without the lock, so callers can meanwhile take other pictures or claim waiting
        // ones.
        QImage image = readPicture(path, pixels);
        QMutexLocker lock(&c->preparedMutex);
        file->image = std::move(image);
        file->state = PreparedFile::State::Done;
        // One condition serves all files, so everyone is woken and each waiter checks the state of
        // its own file again.
        c->preparedDone.wakeAll();
    }
}

void Bundle::prepareImageFiles(const QStringList& paths)
{
    expectImageFiles(paths);
    decodeExpectedImageFiles(paths);
}

QImage Bundle::imageFile(const QString& path, Pixels pixels)
{
    const std::shared_ptr<Contents> c = contents();
    noteRead(*c, path);
    {
        QMutexLocker lock(&c->preparedMutex);
        const auto it = c->prepared.constFind(path);
        if (it != c->prepared.constEnd()) {
            // Waiting releases the mutex and the table may change meanwhile. The entry is
            // therefore held by its own pointer and removed by path, not through the iterator.
            const std::shared_ptr<PreparedFile> file = it.value();
            if (file->state == PreparedFile::State::Decoding) {
                StartTrace::mark("bundlePicture:wait");
                while (file->state == PreparedFile::State::Decoding)
                    c->preparedDone.wait(&c->preparedMutex);
                StartTrace::mark("bundlePicture:waited");
            }
            c->prepared.remove(path);
            if (file->state == PreparedFile::State::Done && file->pixels == pixels)
                return std::exchange(file->image, QImage());
            // Not begun yet (the worker skips it), or other pixels: decoded here.
            file->state = PreparedFile::State::Taken;
            file->image = QImage();
        }
    }
    StartTrace::mark("bundlePicture:decode");
    QImage image = readPicture(path, pixels);
    StartTrace::mark("bundlePicture:decoded");
    return image;
}

QStringList Bundle::imageFilesRead()
{
    const std::shared_ptr<Contents> c = contents();
    QMutexLocker lock(&c->mutex);
    return c->filesRead;
}

// The lookup is made only for its side effect of reading the table, so that later lookups find it
// in memory.
void Bundle::loadLocalizedStrings()
{
    (void)localizedString(QString());
}

QString Bundle::localizedString(const QString& key)
{
    const std::shared_ptr<Contents> c = contents();
    QMutexLocker lock(&c->stringsMutex);
    if (!c->stringsLoaded) {
        // Set before the file is opened, so a missing file is not tried again; every key then
        // comes back unchanged. The lock is held throughout, so other threads wait for the
        // complete table.
        c->stringsLoaded = true;
        QFile file(resourcesFolder() + QStringLiteral("/strings/Localizable.strings"));
        if (file.open(QIODevice::ReadOnly))
            c->strings = parseStrings(QString::fromUtf8(file.readAll()));
    }
    return c->strings.value(key, key);
}

}  // namespace platform

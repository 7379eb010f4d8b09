#include "platform/photos/PhotoAlbum.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrlQuery>

#include <atomic>
#include <mutex>

namespace platform::photos {

namespace {

struct PhotoAlbumState {
    std::atomic<AuthorizationStatus> status{AuthorizationStatus::NotDetermined};
    std::atomic<bool> answer{true};
};

PhotoAlbumState& state()
{
    return Services::get<PhotoAlbumState>();
}

std::mutex& fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

Error albumError(int code, const QString& text)
{
    return Error(QString::fromLatin1(kErrorDomain), code, text);
}

// A file name no saved picture has, reserved by creating the file under the lock.
QString reserveFile(const QString& folder)
{
    std::lock_guard lock(fileMutex());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("IMG-%1-%2.JPG").arg(stamp).arg(n, 3, 10, QLatin1Char('0'));
        QFile file(folder + QLatin1Char('/') + name);
        if (file.exists())
            continue;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QString();
        Paths::makePrivate(file);
        file.close();
        return name;
    }
}

QUrl assetURLOf(const QString& name)
{
    QUrl url(QStringLiteral("assets-library://asset/asset.JPG"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), name);
    query.addQueryItem(QStringLiteral("ext"), QStringLiteral("JPG"));
    url.setQuery(query);
    return url;
}

}  // namespace

AuthorizationStatus PhotoAlbum::authorizationStatus()
{
    return state().status;
}

void PhotoAlbum::setAuthorizationStatus(AuthorizationStatus status)
{
    state().status = status;
}

void PhotoAlbum::setAnswerToAccessRequest(bool allow)
{
    state().answer = allow;
}

QString PhotoAlbum::folder()
{
    // The device's one library: the picture picker shows the same folder.
    return Paths::documentsFolder() + QStringLiteral("/PhotoLibrary");
}

void PhotoAlbum::writeImageToSavedPhotosAlbum(const QImage& image, QObject* context, Completion completion)
{
    auto finish = [context, completion](const QUrl& url, const Error& error) {
        Dispatch::mainAsync(context, [completion, url, error] {
            if (completion)
                completion(url, error);
        });
    };
    if (authorizationStatus() == AuthorizationStatus::NotDetermined)
        setAuthorizationStatus(state().answer ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied);
    switch (authorizationStatus()) {
    case AuthorizationStatus::Denied:
        finish({}, albumError(kErrorAccessUserDenied, QStringLiteral("User denied access")));
        return;
    case AuthorizationStatus::Restricted:
        finish({}, albumError(kErrorAccessGloballyDenied, QStringLiteral("Global denied access")));
        return;
    default:
        break;
    }
    if (image.isNull()) {
        finish({}, albumError(kErrorDataUnavailable, QStringLiteral("Data unavailable")));
        return;
    }
    const QString target = folder();
    Dispatch::globalAsync([image, target, finish] {
        const Error failed = albumError(kErrorWriteFailed, QStringLiteral("Write failed"));
        if (!Paths::ensureFolder(target)) {
            finish({}, failed);
            return;
        }
        const QString name = reserveFile(target);
        if (name.isEmpty()) {
            finish({}, failed);
            return;
        }
        QSaveFile file(target + QLatin1Char('/') + name);
        bool written = file.open(QIODevice::WriteOnly);
        if (written) {
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(92);
            written = writer.write(image.convertToFormat(QImage::Format_RGB32)) && file.commit();
        }
        if (!written) {
            QFile::remove(target + QLatin1Char('/') + name);
            finish({}, failed);
            return;
        }
        finish(assetURLOf(name), Error());
    });
}

QStringList PhotoAlbum::savedPhotos()
{
    std::lock_guard lock(fileMutex());
    QDir dir(folder());
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
        if (QFileInfo(dir.filePath(name)).size() > 0)
            out.append(dir.filePath(name));
    }
    return out;
}

bool PhotoAlbum::isAssetURL(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("assets-library"), Qt::CaseInsensitive) == 0;
}

QImage PhotoAlbum::imageForAssetURL(const QUrl& assetURL)
{
    if (!isAssetURL(assetURL) || authorizationStatus() != AuthorizationStatus::Authorized)
        return QImage();
    const QString name = QUrlQuery(assetURL).queryItemValue(QStringLiteral("id"));
    // Only a plain name of this album's folder: never a path of the caller's choosing.
    if (!Paths::isPlainFileName(name))
        return QImage();
    QImageReader reader(folder() + QLatin1Char('/') + name);
    return reader.read();
}

}  // namespace platform::photos

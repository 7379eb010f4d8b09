/*
 * Saves images as JPEG files in a pictures folder, lists the picture files found there and turns
 * asset URLs back into images. A save settles the access status and builds the file name on the
 * calling thread; a worker then reserves the name, encodes the image and reports through the main
 * queue. An asset URL carries the file's name but not its folder, so a lookup tries the current
 * folder first and the client's own folder second. Reserving a name and walking the folders share
 * one mutex, while the access status and the preset answer are atomics in the services container.
 */
#include "platform/photos/PhotoAlbum.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::photos {

namespace {

// Atomic because imageForAssetURL may read the status on a worker while the main thread sets it.
struct PhotoAlbumState {
    std::atomic<AuthorizationStatus> status{AuthorizationStatus::NotDetermined};
    std::atomic<bool> answer{true};
};

PhotoAlbumState& state()
{
    return Services::get<PhotoAlbumState>();
}

// Held by reserveFile and by pictures, so no listing runs while a name is being picked. It is not
// recursive: neither may call the other while holding it.
std::mutex& fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

Error albumError(int code, const QString& text)
{
    return Error(QString::fromLatin1(kErrorDomain), code, text);
}

// Counted in code points of the title part alone. At four UTF-8 bytes each that is 192 bytes; the
// date (20 with its blank), " (9999)" and ".jpg" bring it to 223, within the 255 bytes common file
// systems allow.
constexpr int kMaxNameCharacters = 48;

// A name no file of the folder has, reserved by creating the file under the lock. In the
// client's own folder the file is private; in the desktop's it is made as the desktop
// makes files.
QString reserveFile(const QString& folder, const QString& base, bool makePrivate)
{
    std::lock_guard lock(fileMutex());
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".jpg") : QStringLiteral("%1 (%2).jpg").arg(base).arg(n);
        QFile file(folder + QLatin1Char('/') + name);
        if (file.exists())
            continue;
        // NewOnly makes the check and the creation one step, which the lock cannot do against
        // other programs. If the open fails and still no such file exists, the folder itself
        // refuses files, so trying further numbers would be pointless.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;  // made by another program meanwhile
            return QString();
        }
        if (makePrivate)
            Paths::makePrivate(file);
        // The empty file stays behind as the reservation; the caller has to fill it or remove it.
        file.close();
        return name;
    }
    return QString();
}

// Goes by the name alone, without opening the file, so a damaged picture still passes. The
// suffixes are those the installed Qt image plugins can read, gathered once.
bool isPictureName(const QString& name)
{
    static const QStringList suffixes = [] {
        QStringList out;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            out << QString::fromLatin1(format).toLower();
        return out;
    }();
    return !name.startsWith(QLatin1Char('.')) && suffixes.contains(QFileInfo(name).suffix().toLower());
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
    const QString desktop = desktopPicturesFolder();
    return desktop.isEmpty() ? legacyFolder() : desktop;
}

QString PhotoAlbum::desktopPicturesFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // Canonical paths resolve links, so a Pictures entry that merely links to the home folder is
    // refused too. Accepting it would make pictures() walk the whole home.
    if (!info.isDir() || info.canonicalFilePath() == QFileInfo(QDir::homePath()).canonicalFilePath())
        return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

QString PhotoAlbum::legacyFolder()
{
    return Paths::documentsFolder() + QStringLiteral("/PhotoLibrary");
}

QString PhotoAlbum::safeName(const QString& title)
{
    // Works on code points and not UTF-16 units, so a character outside the basic plane is judged,
    // and later cut, as a whole.
    QList<uint> kept;
    for (const uint c : title.toUcs4()) {
        // The c < 0x80 test must come before the cast to char, which would cut a larger code point
        // down: U+012F would become 0x2F, a slash.
        const QChar::Category category = QChar::category(char32_t(c));
        // Format characters include the ones that turn text around and can hide a name's end.
        const bool unsafe = category == QChar::Other_Control || category == QChar::Other_Format
                            || category == QChar::Other_Surrogate || category == QChar::Separator_Line
                            || category == QChar::Separator_Paragraph
                            || (c < 0x80 && QLatin1String("/\\:*?\"<>|").contains(QLatin1Char(char(c))));
        // A refused character becomes a blank so that the words around it stay apart; simplified()
        // then merges the runs, and "a/b::c" gives "a b c".
        kept.append(unsafe ? uint(' ') : c);
    }
    QString name = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).simplified();
    // A leading dot hides the file; a trailing one or a blank confuses other systems.
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    // The leading trim comes before the cut, so dropped characters do not use up the limit; the
    // trailing trim comes after it, as the cut itself may leave a blank or a dot at the end.
    const QList<uint> points = name.toUcs4();
    if (points.size() > kMaxNameCharacters)
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxNameCharacters);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("IMG") : name;
}

void PhotoAlbum::writeImageToSavedPhotosAlbum(const QImage& image, QObject* context, Completion completion,
                                              const QString& title)
{
    // The one way out for refusals found here and for results from the worker. An empty completion
    // is allowed; nothing is called then.
    auto finish = [context, completion](const QUrl& url, const Error& error) {
        Dispatch::mainAsync(context, [completion, url, error] {
            if (completion)
                completion(url, error);
        });
    };
    // The answer sticks: later saves go by the status and ignore the preset answer until the
    // status is NotDetermined again. This runs before the image is looked at, so even a null image
    // uses up the question.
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
    // Looked up once, so that target and own are sure to speak of the same folder; folder() would
    // not tell which of the two it chose.
    const QString desktop = desktopPicturesFolder();
    const QString target = desktop.isEmpty() ? legacyFolder() : desktop;
    // The time is written with dots because a colon is among the characters safeName takes out.
    // Title "a/b" at 14:05:09 on 2 March 2024 gives "a b 2024-03-02 14.05.09"; a second save
    // within that second gets its number from reserveFile.
    const QString base = safeName(title) + QLatin1Char(' ')
                         + Clock::currentDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const bool own = desktop.isEmpty();
    Dispatch::globalAsync([image, target, base, own, finish] {
        const Error failed = albumError(kErrorWriteFailed, QStringLiteral("Write failed"));
        // The client's own folder is made on demand, but the desktop's is never created here: if
        // it has gone since the lookup, the save fails.
        if (own ? !Paths::ensureFolder(target) : !QFileInfo(target).isDir()) {
            finish({}, failed);
            return;
        }
        const QString name = reserveFile(target, base, own);
        if (name.isEmpty()) {
            finish({}, failed);
            return;
        }
        // QSaveFile writes to a temporary file and puts it in place of the reserved one on commit,
        // so a listing meets either the empty reservation or the whole picture. That is why
        // encoding needs no lock.
        QSaveFile file(target + QLatin1Char('/') + name);
        bool written = file.open(QIODevice::WriteOnly);
        if (written) {
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(92);
            // JPEG stores no alpha channel, hence the conversion. commit() is reached only when
            // the encoding succeeded.
            written = writer.write(image.convertToFormat(QImage::Format_RGB32)) && file.commit();
        }
        if (!written) {
            // Without this the empty reservation would remain and keep its name taken.
            QFile::remove(target + QLatin1Char('/') + name);
            finish({}, failed);
            return;
        }
        finish(assetURLOf(name), Error());
    });
}

QStringList PhotoAlbum::pictures()
{
    struct Folder {
        QString path;
        int depth;
    };
    // The list is also the queue of the walk: subfolders are appended at its end while the index
    // moves forward.
    QList<Folder> folders{{folder(), 0}};
    // Entered at the depth limit, so its subfolders are not walked. It is left out when folder()
    // has already fallen back to it, which would list its files twice.
    if (folders.first().path != legacyFolder())
        folders.append({legacyFolder(), kMaxFolderDepth});
    QFileInfoList found;
    int looked = 0;
    std::lock_guard lock(fileMutex());
    // Breadth first, so that a folder holding thousands of files deep down leaves the
    // pictures nearer the top in.
    for (qsizetype i = 0; i < folders.size() && looked < kMaxEntriesLookedAt; ++i) {
        // A copy, since appending to the list below may move its elements.
        const Folder here = folders.at(i);
        QDirIterator entries(here.path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
        while (entries.hasNext() && looked < kMaxEntriesLookedAt) {
            entries.next();
            // Folders and files that are not pictures count too, and the budget is shared by all
            // folders of the walk.
            ++looked;
            const QFileInfo entry = entries.fileInfo();
            if (entry.isDir()) {
                // A link to a folder may lead back up the tree.
                if (here.depth < kMaxFolderDepth && !entry.isSymLink()
                    && !entry.fileName().startsWith(QLatin1Char('.')))
                    folders.append({entry.absoluteFilePath(), here.depth + 1});
                continue;
            }
            // An empty file is a name reserved by a save still writing.
            if (entry.size() > 0 && isPictureName(entry.fileName()))
                found << entry;
        }
    }
    // Sorting comes before the cut to kMaxPictures, so the cut drops the oldest. Being stable, it
    // leaves files of equal time in the order the walk met them.
    std::stable_sort(found.begin(), found.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QStringList out;
    for (const QFileInfo& entry : found.mid(0, kMaxPictures))
        out << entry.absoluteFilePath();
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
    // Decoded before the check, so an escaped separator such as "%2F" is judged as the slash it
    // stands for.
    const QString name = QUrlQuery(assetURL).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // Only a plain name of the album's folders: never a path of the caller's choosing.
    if (!Paths::isPlainFileName(name))
        return QImage();
    // The first folder holding the name decides: if its file cannot be decoded the result is null,
    // and the second folder is not tried.
    for (const QString& path : {folder(), legacyFolder()}) {
        const QString file = path + QLatin1Char('/') + name;
        if (QFileInfo::exists(file))
            return QImageReader(file).read();
    }
    return QImage();
}

}  // namespace platform::photos

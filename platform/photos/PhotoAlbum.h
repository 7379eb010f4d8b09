#pragma once
// The device's photo album: the desktop's Pictures folder (QStandardPaths'
// PicturesLocation, which follows XDG_PICTURES_DIR in user-dirs.dirs, else HOME's
// "Pictures"), or, where the desktop has none, the client's own folder under its home
// ("Documents/PhotoLibrary", where earlier versions saved). A saved picture becomes a
// JPEG file named after what it shows, never replacing a file, and answers an asset
// URL ("assets-library://asset/asset.JPG?id=<name>&ext=JPG"). The picture picker
// offers the pictures of both folders, and of the Pictures folder's subfolders.
//
// Access follows what the device settings say, which tests set: allowed, denied (or
// restricted), or not yet asked. The first save while not yet asked puts the question
// to the user; here the answer is what tests set (allow unless told otherwise), and it
// becomes the state. The state lives in the services container, so a relaunch in
// tests starts from "not yet asked" with the default answer.
//
// Saving encodes and writes on a worker thread; the completion runs on the main thread
// after the call has returned, exactly once (unless its context is gone), with the
// asset's URL or with an error of kErrorDomain. Main thread, except imageForAssetURL
// and pictures.
// Difference from the phone: no dialog is shown and the album is a plain folder.

#include "platform/net/Error.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform::photos {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

inline constexpr char kErrorDomain[] = "ALAssetsLibraryErrorDomain";
inline constexpr int kErrorWriteFailed = -3301;
inline constexpr int kErrorDataUnavailable = -3310;
inline constexpr int kErrorAccessUserDenied = -3311;
inline constexpr int kErrorAccessGloballyDenied = -3312;

class PhotoAlbum final {
public:
    PhotoAlbum() = delete;

    [[nodiscard]] static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);
    // What the user answers when first asked (tests).
    static void setAnswerToAccessRequest(bool allow);

    // Where pictures are saved: the desktop's Pictures folder, else legacyFolder().
    [[nodiscard]] static QString folder();
    // The desktop's Pictures folder; empty where there is none (the folder does not
    // exist, or is the home folder itself, as user-dirs.dirs says of a folder it turned off).
    [[nodiscard]] static QString desktopPicturesFolder();
    // The client's own folder under its home (made on the first save there).
    [[nodiscard]] static QString legacyFolder();

    using Completion = std::function<void(const QUrl& assetURL, const Error& error)>;
    // Saves image as "<title> <local date and time>.jpg", the title made a safe name
    // (no separators, control or format characters, leading dots; "IMG" when nothing
    // is left), " (2)", " (3)" ... added when a file has that name. Errors:
    // kErrorAccessUserDenied when the user refused (now or before),
    // kErrorAccessGloballyDenied when restricted, kErrorDataUnavailable for a null
    // image, kErrorWriteFailed when the file could not be written.
    static void writeImageToSavedPhotosAlbum(const QImage& image, QObject* context, Completion completion,
                                             const QString& title = {});
    // The safe name title gives (no extension); "IMG" when nothing usable is left.
    [[nodiscard]] static QString safeName(const QString& title);

    // The picture files to pick from, by their name's suffix, newest first: those of
    // folder() and of its subfolders down to kMaxFolderDepth (hidden ones and links to
    // folders left out), and those of legacyFolder(). The walk looks at no more than
    // kMaxEntriesLookedAt entries, breadth first, and gives the kMaxPictures newest.
    // Any thread; it reads folders, so a worker's for a desktop's Pictures.
    static constexpr int kMaxFolderDepth = 4;
    static constexpr int kMaxEntriesLookedAt = 20000;
    static constexpr int kMaxPictures = 500;
    [[nodiscard]] static QStringList pictures();
    // The picture of an asset URL of this album, read and decoded at once (any
    // thread); null when there is none, the URL is not one of this album's, or
    // access is not allowed.
    [[nodiscard]] static QImage imageForAssetURL(const QUrl& assetURL);
    [[nodiscard]] static bool isAssetURL(const QUrl& url);
};

}  // namespace platform::photos

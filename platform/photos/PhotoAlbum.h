#pragma once
// The device's photo album as the client writes to it. A saved picture becomes a
// JPEG file in the photo library's folder under the client's home (the one the
// picture picker shows), named by the asset URL it answers
// ("assets-library://asset/asset.JPG?id=<name>&ext=JPG").
//
// Access follows what the device settings say, which tests set: allowed, denied (or
// restricted), or not yet asked. The first save while not yet asked puts the question
// to the user; here the answer is what tests set (allow unless told otherwise), and it
// becomes the state. The state lives in the services container, so a relaunch in
// tests starts from "not yet asked" with the default answer.
//
// Saving encodes and writes on a worker thread; the completion runs on the main thread
// after the call has returned, exactly once (unless its context is gone), with the
// asset's URL or with an error of kErrorDomain. Main thread, except imageForAssetURL.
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

    // The album's folder (made on the first save).
    [[nodiscard]] static QString folder();

    using Completion = std::function<void(const QUrl& assetURL, const Error& error)>;
    // Saves image. Errors: kErrorAccessUserDenied when the user refused (now or
    // before), kErrorAccessGloballyDenied when restricted, kErrorDataUnavailable for a
    // null image, kErrorWriteFailed when the file could not be written.
    static void writeImageToSavedPhotosAlbum(const QImage& image, QObject* context, Completion completion);

    // The saved pictures' files, oldest first.
    [[nodiscard]] static QStringList savedPhotos();
    // The picture of an asset URL of this album, read and decoded at once (any
    // thread); null when there is none, the URL is not one of this album's, or
    // access is not allowed.
    [[nodiscard]] static QImage imageForAssetURL(const QUrl& assetURL);
    [[nodiscard]] static bool isAssetURL(const QUrl& url);
};

}  // namespace platform::photos

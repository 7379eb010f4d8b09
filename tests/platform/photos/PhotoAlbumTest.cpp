// The photo album the client saves to: what each authorisation state does with a save,
// the file a save leaves and the asset it answers, and reading assets back.

#include "platform/photos/PhotoAlbum.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <QImage>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace platform::photos;

namespace {

class PhotoAlbumTest : public testsupport::Test {
protected:
    struct Result {
        QUrl url;
        platform::Error error;
    };
    // Saves and waits for the completion, which must not come before the call returns.
    std::optional<Result> save(const QImage& image)
    {
        std::optional<Result> result;
        bool returned = false;
        bool early = false;
        PhotoAlbum::writeImageToSavedPhotosAlbum(image, &m_context, [&](const QUrl& url, const platform::Error& error) {
            early = !returned;
            result = Result{url, error};
        });
        returned = true;
        testsupport::waitUntil([&] { return result.has_value(); });
        EXPECT_FALSE(early);
        return result;
    }
    static QImage picture()
    {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        return image;
    }

    QObject m_context;
};

TEST_F(PhotoAlbumTest, EachAuthorisationSavesOrRefusesWithItsError)
{
    const struct {
        AuthorizationStatus status;
        bool answer;  // when not yet asked
        int error;    // 0: saved
        AuthorizationStatus after;
    } cases[] = {
        {AuthorizationStatus::Authorized, true, 0, AuthorizationStatus::Authorized},
        {AuthorizationStatus::Denied, true, kErrorAccessUserDenied, AuthorizationStatus::Denied},
        {AuthorizationStatus::Restricted, true, kErrorAccessGloballyDenied, AuthorizationStatus::Restricted},
        {AuthorizationStatus::NotDetermined, true, 0, AuthorizationStatus::Authorized},
        {AuthorizationStatus::NotDetermined, false, kErrorAccessUserDenied, AuthorizationStatus::Denied},
    };
    int saved = 0;
    for (const auto& c : cases) {
        PhotoAlbum::setAuthorizationStatus(c.status);
        PhotoAlbum::setAnswerToAccessRequest(c.answer);
        const auto result = save(picture());
        ASSERT_TRUE(result);
        EXPECT_EQ(PhotoAlbum::authorizationStatus(), c.after) << int(c.status);
        if (c.error == 0) {
            ++saved;
            EXPECT_TRUE(result->error.isNull()) << int(c.status);
            EXPECT_TRUE(PhotoAlbum::isAssetURL(result->url));
        } else {
            EXPECT_EQ(result->error.domain(), QLatin1String(kErrorDomain));
            EXPECT_EQ(result->error.code(), c.error) << int(c.status);
            EXPECT_TRUE(result->url.isEmpty());
        }
        EXPECT_EQ(PhotoAlbum::savedPhotos().size(), saved) << int(c.status);
    }
}

TEST_F(PhotoAlbumTest, ASavedPictureIsAJpegUnderTheHomeThatItsAssetReadsBack)
{
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    const auto first = save(picture());
    const auto second = save(picture());
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->url, second->url);
    const QStringList files = PhotoAlbum::savedPhotos();
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith(PhotoAlbum::folder()));
        EXPECT_EQ(QImage(file).size(), QSize(64, 40));
    }
    EXPECT_EQ(PhotoAlbum::imageForAssetURL(first->url).size(), QSize(64, 40));

    // Only plain names of the album's folder are read, and only while allowed.
    QUrl outside(QStringLiteral("assets-library://asset/asset.JPG"));
    outside.setQuery(QStringLiteral("id=../../Library/Preferences/x.JPG&ext=JPG"));
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(outside).isNull());
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(QUrl::fromLocalFile(files.first())).isNull());
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Denied);
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(first->url).isNull());

    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    const auto empty = save(QImage());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->error.code(), kErrorDataUnavailable);
}

}  // namespace

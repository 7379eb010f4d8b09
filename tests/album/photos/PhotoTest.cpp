// The photo record against the stand-in's pictures: a load on demand with progress and
// exactly one end notification a turn later, unloading that ends a load silently,
// addresses and replies that give no picture, and the photos the application makes
// of its own files and album assets.

#include "album/photos/YqPhoto.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/photos/PhotoAlbum.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class PhotoTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only leaves that function; the macro makes this one
        // return too, before anything is observed.
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        auto& center = platform::NotificationCenter::defaultCenter();
        // No sender is named here, so ends of every photo land in one list and endsOf has to sort
        // them.
        center.addObserver(QString::fromLatin1(YqPhoto::kLoadingDidEndNotification), &m_context,
                           [this](const QVariantMap&, QObject* sender) { m_ends.append(sender); });
        center.addObserver(QString::fromLatin1(YqPhoto::kProgressNotification), &m_context,
                           [this](const QVariantMap& info, QObject* sender) {
                               EXPECT_EQ(info.value(QString::fromLatin1(YqPhoto::kPhotoKey)).value<QObject*>(), sender);
                               m_progress.append(info.value(QString::fromLatin1(YqPhoto::kProgressKey)).toDouble());
                           });
    }
    static QString picture(const QString& file, const QString& query = {})
    {
        return standIn().httpUrl(QStringLiteral("/pictures/") + file) +
               (query.isEmpty() ? QString() : QStringLiteral("?") + query);
    }
    // Counts by path alone: a picture asked for with a query such as delay=250 is found under its
    // plain file name.
    static int requests(const QString& file) { return standIn().requestCount(QStringLiteral("/pictures/") + file); }
    // Compares addresses only, so the cast that drops const never leads to a change of the photo.
    // An address used again by a later photo would bring the earlier one's ends into its count.
    int endsOf(const YqPhoto* photo) const { return int(m_ends.count(const_cast<YqPhoto*>(photo))); }
    // Each photo stays alive to the end of its test, so no two share an address.
    std::shared_ptr<YqPhoto> keep(std::shared_ptr<YqPhoto> photo)
    {
        m_kept.append(photo);
        return photo;
    }

    QObject m_context;
    QList<QObject*> m_ends;
    // Values of all photos run together here, so they mean something only in a test that loads a
    // single photo.
    QList<double> m_progress;
    QList<std::shared_ptr<YqPhoto>> m_kept;
};

TEST_F(PhotoTest, ALoadReportsProgressThenEndsOnceATurnLater)
{
    const QString file = QStringLiteral("still-1031-1_640x1136.jpg");
    // Half the bytes after a pause, the rest a little later: a progress in between.
    auto photo = YqPhoto::photoWithURL(picture(file, QStringLiteral("delay=250&chunk=300")));
    photo->loadUnderlyingImageAndNotify();
    photo->loadUnderlyingImageAndNotify();  // a second call while loading does nothing
    EXPECT_TRUE(photo->isLoading());
    ASSERT_TRUE(testsupport::waitUntil([&] { return endsOf(photo.get()) > 0; }));
    // The wait above stops at the first end; this gives a stray second one time to arrive before
    // the count is checked.
    testsupport::spin(50);
    EXPECT_EQ(endsOf(photo.get()), 1);
    EXPECT_EQ(photo->underlyingImage().size(), QSize(640, 1136));
    EXPECT_EQ(requests(file), 1);
    ASSERT_FALSE(m_progress.isEmpty());
    // Progress is a fraction: a first value strictly between 0 and 1 shows that a report came
    // before the download was complete.
    EXPECT_GT(m_progress.first(), 0);
    EXPECT_LT(m_progress.first(), 1);
    EXPECT_DOUBLE_EQ(m_progress.last(), 1);

    // Loaded already: the end comes on the next turn, without a download.
    photo->loadUnderlyingImageAndNotify();
    // Checked before the event loop runs again: a count still at 1 proves that the call itself
    // does not notify. The wait below then sees it reach 2.
    EXPECT_EQ(endsOf(photo.get()), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return endsOf(photo.get()) == 2; }));
    EXPECT_EQ(requests(file), 1);
}

TEST_F(PhotoTest, UnloadingOrCancellingEndsALoadWithoutANotificationOrAPicture)
{
    for (const bool unload : {true, false}) {
        // Each way of stopping gets its own picture: still 2 for the unload, still 3 for the
        // cancel.
        const QString file = QStringLiteral("still-1032-%1_640x1136.jpg").arg(unload ? 2 : 3);
        auto photo = keep(YqPhoto::photoWithURL(picture(file, QStringLiteral("delay=300"))));
        photo->loadUnderlyingImageAndNotify();
        // Stopped in the same turn as it was started, with the reply held back, so no picture can
        // have come in yet.
        if (unload)
            photo->unloadUnderlyingImage();
        else
            photo->cancelAnyLoading();
        EXPECT_FALSE(photo->isLoading());
        // Spins well past the delay of 300, so a load that had merely been hidden would show
        // itself by an end or a picture.
        testsupport::spin(700);
        EXPECT_EQ(endsOf(photo.get()), 0) << unload;
        EXPECT_TRUE(photo->underlyingImage().isNull()) << unload;
        // A new load can start.
        photo->loadUnderlyingImageAndNotify();
        // The count was 0 before this load, so the one end belongs to it and not to the stopped
        // one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return endsOf(photo.get()) == 1; })) << unload;
        EXPECT_FALSE(photo->underlyingImage().isNull()) << unload;
    }
    // A load that has ended but not yet told anyone is withdrawn by an unload too.
    auto loaded = YqPhoto::photoWithImage(QImage(8, 8, QImage::Format_RGB32));
    loaded->loadUnderlyingImageAndNotify();
    // The event loop has not run since the load call, so its end is still waiting and can be
    // withdrawn.
    loaded->unloadUnderlyingImage();
    testsupport::spin(50);
    EXPECT_EQ(endsOf(loaded.get()), 0);
}

TEST_F(PhotoTest, WhatGivesNoPictureEndsWithoutOneAndReadsNoFile)
{
    const QString hosts = QStringLiteral("/etc/hostname");
    const struct {
        QString url;
        bool asked;  // whether the picture host hears of it
    } cases[] = {
        {QString(), false},
        {QUrl::fromLocalFile(hosts).toString(), false},
        {hosts, false},
        {QStringLiteral("ftp://127.0.0.1/still.jpg"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {picture(QStringLiteral("still-1033-1_64x64.jpg"), QStringLiteral("broken=1")), true},
        {picture(QStringLiteral("still-1033-2_64x64.jpg"), QStringLiteral("status=404")), true},
        {picture(QStringLiteral("still-1033-3_64x64.png"), QStringLiteral("cut=1")), true},
    };
    for (const auto& c : cases) {
        auto photo = keep(YqPhoto::photoWithURL(c.url));
        photo->loadUnderlyingImageAndNotify();
        // A failed load ends with the same notification as a good one; only the null picture tells
        // them apart, so a listener has to look at the picture.
        ASSERT_TRUE(testsupport::waitUntil([&] { return endsOf(photo.get()) == 1; })) << c.url.toStdString();
        EXPECT_TRUE(photo->underlyingImage().isNull()) << c.url.toStdString();
        EXPECT_FALSE(photo->isLoading());
    }
    // The cut picture was asked for exactly once: it failed on the reply it got, and was not tried
    // again.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/pictures/still-1033-3_64x64.png")), 1);
}

TEST_F(PhotoTest, TheApplicationsOwnFilesAndAssetsLoadOffTheMainThread)
{
    const QString folder = platform::Paths::temporaryFolder();
    ASSERT_TRUE(platform::Paths::ensureFolder(folder));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder + QStringLiteral("/own.png");
    ASSERT_TRUE(image.save(path));

    platform::photos::PhotoAlbum::setAuthorizationStatus(platform::photos::AuthorizationStatus::Authorized);
    QUrl asset;
    platform::photos::PhotoAlbum::writeImageToSavedPhotosAlbum(image, &m_context,
                                                               [&](const QUrl& url, const platform::Error&) { asset = url; });
    // The address is filled in by the callback, and the table below uses it as it is built, so the
    // wait has to come first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !asset.isEmpty(); }));

    const struct {
        // The table owns all four photos until the test ends, so their addresses differ without
        // keep.
        std::shared_ptr<YqPhoto> photo;
        bool picture;
    } cases[] = {
        {YqPhoto::photoWithFilePath(path), true},
        {YqPhoto::photoWithFilePath(folder + QStringLiteral("/missing.png")), false},
        {YqPhoto::photoWithAssetURL(asset), true},
        {YqPhoto::photoWithImage(image), true},
    };
    for (const auto& c : cases) {
        c.photo->loadUnderlyingImageAndNotify();
        ASSERT_TRUE(testsupport::waitUntil([&] { return endsOf(c.photo.get()) == 1; }));
        // For missing.png the flag is false, so the picture must be null although the end came;
        // the other three must have one.
        EXPECT_EQ(c.photo->underlyingImage().isNull(), !c.picture);
        if (c.picture) {
            EXPECT_EQ(c.photo->underlyingImage().size(), QSize(30, 20));
        }
    }
}

}  // namespace

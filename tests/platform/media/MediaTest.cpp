#include "BuildPaths.h"

#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayerView.h"
#include "platform/media/QueuePlayer.h"
#include "platform/media/UrlAsset.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace platform;

TEST(MediaTimeTest, SecondsTimescaleAndOrder)
{
    const MediaTime t = MediaTime::makeWithSeconds(754.25);
    EXPECT_EQ(t.value, 754250000000);
    EXPECT_EQ(t.timescale, 1000000000);
    EXPECT_TRUE(t.isNumeric());
    EXPECT_DOUBLE_EQ(t.seconds(), 754.25);
    EXPECT_EQ(t.milliseconds(), 754250);
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        EXPECT_FALSE(MediaTime::makeWithSeconds(bad).isValid());
        EXPECT_TRUE(std::isnan(MediaTime::makeWithSeconds(bad).seconds()));
    }
    EXPECT_TRUE(MediaTime::indefinite().isValid());
    EXPECT_FALSE(MediaTime::indefinite().isNumeric());
    EXPECT_TRUE(std::isnan(MediaTime::indefinite().seconds()));
    // Invalid first, then numbers in order, then indefinite; timescales do not matter.
    EXPECT_LT(MediaTime::invalid().compare(MediaTime::zero()), 0);
    EXPECT_LT(MediaTime::makeWithSeconds(1.5, 10).compare(MediaTime::fromMilliseconds(1501)), 0);
    EXPECT_EQ(MediaTime::makeWithSeconds(2, 600).compare(MediaTime::fromMilliseconds(2000)), 0);
    EXPECT_GT(MediaTime::indefinite().compare(MediaTime::makeWithSeconds(1e9)), 0);
}

// Real streams of the stand-in, played offscreen.
class MediaPlaybackTest : public testsupport::StandInTest {
protected:
    struct Opened {
        std::unique_ptr<UrlAsset> asset;
        UrlAsset::KeyStatus status = UrlAsset::KeyStatus::Unknown;
        Error error;
    };
    static Opened open(const QString& url)
    {
        Opened opened;
        opened.asset = std::make_unique<UrlAsset>(QUrl(url), true);
        // Shared: the asset outlives this call, and so may its answer when the wait fails.
        auto done = std::make_shared<bool>(false);
        opened.asset->loadValuesAsynchronously({QStringLiteral("tracks"), QStringLiteral("playable")},
                                               [done] { *done = true; });
        EXPECT_FALSE(*done);
        EXPECT_TRUE(testsupport::waitUntil([&] { return *done; }, 15000)) << url.toStdString();
        opened.status = opened.asset->statusOfValue(QStringLiteral("playable"), &opened.error);
        return opened;
    }
    static QString media(const char* name) { return standIn().httpUrl(QStringLiteral("/media/") + QLatin1String(name)); }

    // An item of the stream in a player, ready to play; null (a failure reported) when it
    // never gets there.
    struct Playing {
        Opened opened;
        std::unique_ptr<PlayerItem> item;
        std::unique_ptr<QueuePlayer> player;
    };
    static std::unique_ptr<Playing> ready(const char* name)
    {
        auto p = std::make_unique<Playing>();
        p->opened = open(media(name));
        if (p->opened.status != UrlAsset::KeyStatus::Loaded) {
            ADD_FAILURE() << name << " did not open: " << p->opened.error.localizedDescription().toStdString();
            return nullptr;
        }
        p->item = std::make_unique<PlayerItem>(p->opened.asset.get());
        EXPECT_EQ(p->item->status(), PlayerItem::Status::Unknown);
        p->player = std::make_unique<QueuePlayer>(QList<PlayerItem*>{p->item.get()});
        // Ready is reported from the event loop, never at once.
        EXPECT_EQ(p->item->status(), PlayerItem::Status::Unknown);
        if (!testsupport::waitUntil([&] { return p->item->status() == PlayerItem::Status::ReadyToPlay; })) {
            ADD_FAILURE() << name << " never got ready: " << p->item->error().localizedDescription().toStdString();
            return nullptr;
        }
        return p;
    }
};

TEST_F(MediaPlaybackTest, AssetsOpenHttpStreamsAndRefuseTheRest)
{
    struct Case {
        QString url;
        UrlAsset::KeyStatus status;
        int code;
    };
    const Case cases[] = {
        {media("clip.mp4"), UrlAsset::KeyStatus::Loaded, 0},
        {media("clip.m3u8") + QStringLiteral("?mkey=k&pt=3"), UrlAsset::KeyStatus::Loaded, 0},
        {media("missing.mp4"), UrlAsset::KeyStatus::Failed, MediaError::kCannotOpen},
        {media("broken.mp4"), UrlAsset::KeyStatus::Failed, MediaError::kCannotOpen},
        {QStringLiteral("ftp://127.0.0.1/clip.mp4"), UrlAsset::KeyStatus::Failed, MediaError::kUnsupportedURL},
        {QString(), UrlAsset::KeyStatus::Failed, MediaError::kUnsupportedURL},
    };
    for (const Case& c : cases) {
        const Opened opened = open(c.url);
        EXPECT_EQ(opened.status, c.status) << c.url.toStdString();
        EXPECT_EQ(opened.error.code(), c.code) << c.url.toStdString();
        if (c.code != 0) {
            EXPECT_FALSE(opened.error.localizedDescription().isEmpty());
        }
    }
}

TEST_F(MediaPlaybackTest, PlaysSeeksAndEndsWithTheItemsNotification)
{
    for (const char* name : {"clip.m3u8", "clip.mp4"}) {
        auto p = ready(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_NEAR(p->item->duration().seconds(), 8.0, 0.1) << name;
        EXPECT_FALSE(p->item->isPlaybackBufferEmpty());
        EXPECT_TRUE(p->item->isPlaybackLikelyToKeepUp());

        QList<double> rates;
        QObject::connect(p->player.get(), &QueuePlayer::rateChanged, [&](double r) { rates.append(r); });
        QObject context;
        int ticks = 0;
        p->player->addPeriodicTimeObserver(MediaTime::makeWithSeconds(0.2), &context, [&](const MediaTime&) { ++ticks; });
        p->player->play();
        EXPECT_EQ(rates, QList<double>({1.0}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return p->player->currentTime().seconds() > 0.5; })) << name;
        EXPECT_GT(ticks, 0);

        int ended = 0;
        QObject* sender = nullptr;
        NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kPlayerItemDidPlayToEndTimeNotification), &context,
            [&](const QVariantMap&, QObject* from) {
                ++ended;
                sender = from;
            });
        std::optional<bool> finished;
        p->player->seekToTime(MediaTime::makeWithSeconds(6.5), [&](bool f) { finished = f; });
        EXPECT_FALSE(finished.has_value());
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.has_value(); }));
        EXPECT_TRUE(*finished);
        EXPECT_NEAR(p->player->currentTime().seconds(), 6.5, 0.3) << name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended > 0; }, 8000)) << name;
        EXPECT_EQ(sender, p->item.get());
        EXPECT_EQ(rates, QList<double>({1.0, 0.0}));
        EXPECT_EQ(p->player->currentItem(), nullptr);
        EXPECT_EQ(p->item->status(), PlayerItem::Status::ReadyToPlay);
    }
}

TEST_F(MediaPlaybackTest, ALaterSeekLeavesTheFirstUnfinishedAndNoTimeSeeksNowhere)
{
    auto p = ready("clip.mp4");
    ASSERT_NE(p, nullptr);
    QList<bool> results;
    p->player->seekToTime(MediaTime::makeWithSeconds(2), [&](bool f) { results.append(f); });
    p->player->seekToTime(MediaTime::makeWithSeconds(4), [&](bool f) { results.append(f); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, QList<bool>({false, true}));
    EXPECT_NEAR(p->player->currentTime().seconds(), 4.0, 0.3);
    p->player->seekToTime(MediaTime::invalid(), [&](bool f) { results.append(f); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 3; }));
    EXPECT_FALSE(results.last());
}

TEST_F(MediaPlaybackTest, SeeksInQuickSuccessionLandOnTheLastAndPlayOn)
{
    // A finger dragging the progress bar: each seek asked as soon as the one before
    // answered, while the stream still fetches from the earlier target.
    auto p = ready("clip.mp4");
    ASSERT_NE(p, nullptr);
    p->player->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->player->currentTime().seconds() > 0.2; }));
    for (int round = 0; round < 5; ++round) {
        for (double target : {3.0, 0.0, 5.0, 0.5}) {
            bool done = false;
            p->player->seekToTime(MediaTime::makeWithSeconds(target), [&](bool) { done = true; });
            ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        }
        const double landed = p->player->currentTime().seconds();
        EXPECT_LT(landed, 1.5) << round;
        ASSERT_TRUE(testsupport::waitUntil([&] { return p->player->currentTime().seconds() > landed + 0.3; }, 8000))
            << round;
        ASSERT_EQ(p->item->status(), PlayerItem::Status::ReadyToPlay) << p->item->error().localizedDescription().toStdString();
    }
}

TEST_F(MediaPlaybackTest, ACutStreamFailsInsteadOfEnding)
{
    auto p = ready("truncated.mp4");
    ASSERT_NE(p, nullptr);
    int ended = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kPlayerItemDidPlayToEndTimeNotification),
                                                    &context, [&](const QVariantMap&, QObject*) { ++ended; });
    p->player->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->item->status() == PlayerItem::Status::Failed; }, 10000));
    EXPECT_EQ(p->item->error().code(), MediaError::kContentEnded);
    EXPECT_EQ(p->player->rate(), 0.0);
    EXPECT_EQ(p->player->currentItem(), p->item.get());
    EXPECT_EQ(ended, 0);
}

TEST_F(MediaPlaybackTest, AStallEmptiesTheBufferAndAPauseDoesNot)
{
    auto p = ready("stall.mp4");
    ASSERT_NE(p, nullptr);
    QList<bool> empty;
    QObject::connect(p->item.get(), &PlayerItem::playbackBufferEmptyChanged,
                     [&](bool, bool now) { empty.append(now); });
    p->player->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->item->isPlaybackBufferEmpty(); }, 8000));
    EXPECT_FALSE(p->item->isPlaybackLikelyToKeepUp());
    EXPECT_EQ(empty, QList<bool>({true}));
    const double stalledAt = p->player->currentTime().seconds();
    EXPECT_GT(stalledAt, 1.0);
    EXPECT_LT(stalledAt, 6.0);

    auto q = ready("clip.mp4");
    ASSERT_NE(q, nullptr);
    q->player->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return q->player->currentTime().seconds() > 0.3; }));
    q->player->pause();
    testsupport::spin(PlayerItem::stallMs() + 400);
    EXPECT_FALSE(q->item->isPlaybackBufferEmpty());
}

TEST_F(MediaPlaybackTest, TheLayerViewShowsTheCurrentFrame)
{
    auto p = ready("clip.mp4");
    ASSERT_NE(p, nullptr);
    PlayerLayerView view(QRectF(0, 0, 568, 320));
    view.setPlayer(p->player.get());
    // Paused and ready, the stream shows its first picture; playing moves it on.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.currentFrameImage().isNull(); }));
    EXPECT_EQ(view.currentFrameImage().size(), QSize(640, 360));
    const QImage first = view.currentFrameImage();
    const qint64 firstStart = p->player->currentVideoFrame().startTime();
    p->player->play();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return p->player->currentVideoFrame().startTime() > firstStart + 500000; }));
    EXPECT_NE(view.currentFrameImage(), first);
    // 16:9 inside 568 x 320: full width, centred.
    EXPECT_EQ(view.videoRect(), QRectF(0, 0.25, 568, 319.5));
}

// The libraries a file loads with it, as the loader lists them.
QString librariesOf(const QString& file)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {file});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        ADD_FAILURE() << "ldd " << file.toStdString() << ": " << ldd.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

// Programs of the platform start without the media back end, the code scanner, the
// ciphers, the keyring and the desktop's programs for kinds of address (GIO): their
// libraries come with their modules, at first use. Checked on what the
// platform brings in every build: the client (the platform's and the system's objects
// with their packages) and the shared platform and system libraries that the tests and
// tools load. Not on this test program's own list: the sanitized build links without
// --as-needed, so there it names every library of the test tools too (the QR pictures'
// encoder among them), used or not.
TEST(MediaModuleTest, ThePlatformLinksNoLibraryThatOnlyItsModulesNeed)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    QStringList files{client};
    // Where this program found the shared libraries (none when they are built static).
    static const QRegularExpression shared(QStringLiteral(R"(lib(platform|cinema)\.so => (\S+))"));
    for (auto it = shared.globalMatch(librariesOf(QCoreApplication::applicationFilePath())); it.hasNext();)
        files << it.next().captured(2);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString libraries = librariesOf(file);
        ASSERT_TRUE(libraries.contains(QLatin1String("libQt6Core")));
        for (const char* heavy : {"libQt6Multimedia", "libpulse", "libzbar", "libv4l", "libcrypto.so", "libqrencode",
                                  "libqt6keychain", "libgio-2.0"})
            EXPECT_FALSE(libraries.contains(QLatin1String(heavy))) << heavy;
    }
}

TEST(MediaModuleTest, NoModuleAtThoseAddressesGivesNoBackEnd)
{
    const QStringList paths = {QStringLiteral("/nonexistent/libcinema-media.so"),
                               QStringLiteral(CINEMA_TESTS_DIR "/platform/media/MediaTest.cpp")};
    EXPECT_EQ(media::loadBackend(paths), nullptr);
}

// Without a back end (its module missing) every stream fails with an error that says
// so, and a player of such items stays paused: nothing crashes.
TEST(MediaModuleTest, WithoutABackEndStreamsFailClearly)
{
    struct Restore {
        media::Backend* backend = media::exchangeBackendForTesting(nullptr);
        ~Restore() { media::exchangeBackendForTesting(backend); }
    } restore;

    UrlAsset asset(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")));
    bool done = false;
    asset.loadValuesAsynchronously({QStringLiteral("playable")}, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    Error error;
    EXPECT_EQ(asset.statusOfValue(QStringLiteral("playable"), &error), UrlAsset::KeyStatus::Failed);
    EXPECT_EQ(error.code(), MediaError::kUnknown);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(error.userInfo().value(QString::fromLatin1(ErrorKey::kFailureReason)).toString().isEmpty());

    UrlAsset unopened(QUrl(QStringLiteral("http://127.0.0.1:9/clip.m3u8")));
    PlayerItem item(&unopened);
    QueuePlayer player({&item});
    PlayerLayerView view(QRectF(0, 0, 320, 180));
    view.setPlayer(&player);
    player.play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return item.status() == PlayerItem::Status::Failed; }));
    EXPECT_EQ(item.error().code(), MediaError::kUnknown);
    EXPECT_EQ(player.status(), QueuePlayer::Status::Failed);
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(player.currentTime().milliseconds(), 0);
    EXPECT_FALSE(player.currentVideoFrame().isValid());
    EXPECT_TRUE(view.currentFrameImage().isNull());
    EXPECT_TRUE(item.loadedTimeRanges().isEmpty());
}

// The desktop's camera through the media module (QMediaDevices' default video input).
using CameraTest = testsupport::Test;

// Only a machine with a camera runs this: frames come while a session runs, and the
// device is let go when it stops.
TEST_F(CameraTest, TheDesktopsCameraGivesFramesWhileASessionRuns)
{
    if (!media::hasCamera())
        GTEST_SKIP() << "this machine has no camera: the desktop lists no video input";
    camera::FrameSource::shared().stopFeeding();
    camera::CaptureSession session;
    QString failure;
    QObject::connect(&session, &camera::CaptureSession::failed, [&](const QString& reason) { failure = reason; });
    session.startRunning();
    EXPECT_TRUE(camera::FrameSource::shared().isDeviceOpen());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session.latestFrame().isNull() || !failure.isEmpty(); }, 20000));
    ASSERT_TRUE(failure.isEmpty()) << "the camera could not be opened: " << failure.toStdString();
    const QImage frame = session.latestFrame();
    EXPECT_GE(frame.width(), 160);
    EXPECT_LE(qint64(frame.width()) * frame.height(), 1280 * 720);
    session.stopRunning();
    EXPECT_FALSE(camera::FrameSource::shared().isDeviceOpen());
    EXPECT_TRUE(session.latestFrame().isNull());
}

// Where the desktop has none, the module says so, and a session that starts all the
// same hears the failure after the call, never inside it.
TEST_F(CameraTest, WithoutACameraASessionFailsOnceAfterItsStart)
{
    if (media::hasCamera())
        GTEST_SKIP() << "this machine has a camera (TheDesktopsCameraGivesFramesWhileASessionRuns runs it)";
    EXPECT_EQ(media::makeCamera(), nullptr);
    camera::FrameSource::shared().stopFeeding();
    EXPECT_FALSE(camera::FrameSource::shared().isCameraAvailable());
    camera::CaptureSession session;
    int failures = 0;
    QObject::connect(&session, &camera::CaptureSession::failed, [&] { ++failures; });
    session.startRunning();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failures > 0; }));
    testsupport::spin(50);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(session.isRunning());
    EXPECT_FALSE(camera::FrameSource::shared().isDeviceOpen());
}

}  // namespace

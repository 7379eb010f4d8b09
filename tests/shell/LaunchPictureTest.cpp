// The launch picture against the stand-in's replies: how long it shows and with which
// digits, how each failure ends it (once), a picture arriving after the end, and what
// a tap opens for each target; the resolution asked for and the local image per screen.

#include "tests/shell/ShellFixture.h"

#include "catalogue/KPColumnListViewController.h"
#include "service/KPAFDataSource.h"
#include "shell/KPLauncherImageViewController.h"
#include "ui/KPNavigationController.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/ImageView.h"

#include <gtest/gtest.h>


using namespace shelltest;

namespace {

// Counts the end calls, so that a second one shows up as 2 instead of going unnoticed.
struct Recorder final : KPLauncherImageViewControllerDelegate {
    void endShowLauncherImageViewController() override { ++ends; }
    int ends = 0;
};

class LaunchPictureTest : public ShellTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only leaves that function; the macro makes this one
        // stop too, before the cache is touched.
        ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
        KPAFDataSource::urlCacheInitialization();
    }
    void TearDown() override
    {
        // The screens go first, then the objects waiting for deleteLater are destroyed at once, so
        // nothing of the shell outlives the base tear-down.
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }
    // A window whose stack starts on a plain screen, with the launch picture over it.
    KPLauncherImageViewController* show()
    {
        // Lets a test call show() once per row: the previous window is dropped first, and on the
        // first call the pointer is null, which delete ignores. The recorder is not renewed, so
        // the rows reset its count themselves.
        delete m_window;
        m_window = new platform::Window();
        navigation = new KPNavigationController(new KPViewController());
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        auto* launch = new KPLauncherImageViewController(navigation);
        launch->setDelegate(&recorder);
        launch->setNavigationController(navigation);
        launch->view()->setFrame(navigation->view()->bounds());
        navigation->view()->addSubview(launch->view());
        // Layout is forced here so that callers can check frames and tap right away.
        platform::TestDriver::layoutAll();
        return launch;
    }
    static bool pictureShown(KPLauncherImageViewController* launch)
    {
        return !launch->lanucherImgView()->isHidden();
    }

    Recorder recorder;
    KPNavigationController* navigation = nullptr;

private:
    // Owned by the fixture: replaced in show() and deleted in TearDown.
    platform::Window* m_window = nullptr;
};

// Steps through the display second by second. With four digits listed the picture ends on the
// fifth second, with two on the third. The first digit stays for two steps: 3, 3, 2, 1, end.
TEST_F(LaunchPictureTest, ShowsThePictureForItsTimeWithItsDigits)
{
    struct Case {
        const char* mode;
        bool digitShown;
        QStringList digits;  // the digit after each second of display, until the end
    } cases[] = {
        {"album", true, {"launcher_time_3@2x", "launcher_time_3@2x", "launcher_time_2@2x", "launcher_time_1@2x"}},
        {"nomore", false, {"launcher_time_3@2x", "launcher_time_3@2x", "launcher_time_2@2x", "launcher_time_1@2x"}},
        {"moreless", true, {"launcher_time_3@2x", "launcher_time_3@2x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        recorder.ends = 0;
        launchReply(QString::fromLatin1(c.mode));
        KPLauncherImageViewController* launch = show();
        // Two countdowns follow each other: the download one runs from the start and must stop
        // when the picture arrives, or it would end the display early.
        EXPECT_TRUE(launch->isDownloadCountdownRunning());
        ASSERT_TRUE(waitFor([&] { return launch->isShowCountdownRunning(); }));
        EXPECT_TRUE(pictureShown(launch));
        EXPECT_FALSE(launch->isDownloadCountdownRunning());
        // In the nomore row the digit view is hidden, yet its image name still counts down.
        EXPECT_EQ(launch->timerImageView()->isHidden(), !c.digitShown);
        // The bottom 93 points stay free. The remaining 475 points at scale 2 are the 950 of the
        // resolution asked for on this screen.
        EXPECT_EQ(launch->lanucherImgView()->frame(), QRectF(0, 0, 320, 568 - 93));
        for (const QString& digit : c.digits) {
            advance(1000);
            // Checked before the digit, so a display that ends too early is reported as such.
            EXPECT_FALSE(launch->isDone());
            EXPECT_EQ(launch->timerImageName(), digit);
        }
        advance(1000);
        EXPECT_TRUE(launch->isDone());
        EXPECT_EQ(recorder.ends, 1);
    }
}

// The end may come from the reply itself or from the download countdown running out, but the
// delegate must hear of it exactly once either way.
TEST_F(LaunchPictureTest, EndsOnceWhenTheReplyOrThePictureFails)
{
    struct Case {
        const char* mode;
        const char* picture;
        // A failed or erroneous reply ends the launch at once. A reply without data, or a picture
        // that fails or is late, leaves the countdown to do it.
        bool endsAtOnce;  // else after the 3 s download countdown
    } cases[] = {
        {"fail", "normal", true},    {"error", "normal", true},  {"nodata", "normal", false},
        {"album", "failing", false}, {"album", "slow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + "/" + c.picture);
        recorder.ends = 0;
        launchReply(QString::fromLatin1(c.mode), QString::fromLatin1(c.picture), 1200);
        KPLauncherImageViewController* launch = show();
        if (c.endsAtOnce) {
            ASSERT_TRUE(waitFor([&] { return launch->isDone(); }));
        } else {
            // The request has to be out, and its reply given time to be handled, before the clock
            // moves; otherwise the row would test a missing reply instead of its own case.
            ASSERT_TRUE(waitFor([&] { return requests(QStringLiteral("/v3/app/screen/")) > 0; }));
            testsupport::spin(300);
            EXPECT_FALSE(launch->isDone());
            // Brackets the 3 s limit: still waiting at 2.9 s, over at 3.1 s.
            advance(2900);
            EXPECT_FALSE(launch->isDone());
            advance(200);
            EXPECT_TRUE(launch->isDone());
        }
        EXPECT_FALSE(launch->isDownloadCountdownRunning());
        // A picture that would come later shows nothing and ends nothing again.
        testsupport::spin(1500);
        // Longer than the five seconds of the longest display, so a display countdown started by a
        // late picture would run out here and raise the count to 2.
        advance(6000);
        EXPECT_FALSE(pictureShown(launch));
        EXPECT_FALSE(launch->isShowCountdownRunning());
        EXPECT_EQ(recorder.ends, 1);
        // Clears what this row asked for; otherwise the next row's wait for a request would be met
        // at once by the old one.
        standIn().reset();
    }
}

TEST_F(LaunchPictureTest, ATapEndsThePictureAndOpensItsTarget)
{
    struct Case {
        const char* mode;
        QString route;      // the route noted, if any
        QString argument;   // its id
        QString topClass;   // the screen on top afterwards
        QString topTitle;
    } cases[] = {
        {"album", QStringLiteral("album"), QStringLiteral("1001"), QStringLiteral("KPAlbumViewController"), {}},
        {"nulltext", QStringLiteral("album"), QStringLiteral("12345"), QStringLiteral("KPAlbumViewController"), {}},
        {"player", QStringLiteral("play"), QStringLiteral("1001"), QStringLiteral("KPViewController"), {}},
        {"column", {}, {}, QStringLiteral("KPColumnListViewController"), QStringLiteral("院线热映")},
        {"web", {}, {}, QStringLiteral("KPWebViewController"), {}},
        {"other", {}, {}, QStringLiteral("KPViewController"), {}},
        {"nomore", {}, {}, QStringLiteral("KPViewController"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The trace is shared by all rows, and the checks below read its first entry.
        KPRouter::clearTrace();
        recorder.ends = 0;
        launchReply(QString::fromLatin1(c.mode));
        KPLauncherImageViewController* launch = show();
        ASSERT_TRUE(waitFor([&] { return pictureShown(launch); }));
        // Still far from the shortest display of three seconds, so it is the tap that ends the
        // picture and not the countdown.
        advance(600);
        ASSERT_TRUE(platform::TestDriver::tap(launch->lanucherImgView()));
        EXPECT_TRUE(launch->isDone());
        EXPECT_EQ(recorder.ends, 1);
        // Taps are switched off with the first one, so a second tap cannot open the target again.
        EXPECT_FALSE(launch->lanucherImgView()->isUserInteractionEnabled());
        if (c.route.isEmpty()) {
            // Rules out an album route only; other entries in the trace do not matter to these
            // rows.
            EXPECT_TRUE(routes().isEmpty() || !routes().contains(QStringLiteral("album")));
        } else {
            // value(0) gives an empty text when no route was noted, so the assertion fails and
            // leaves the test before first() reads an empty list.
            ASSERT_EQ(routes().value(0), c.route);
            const QVariantMap args = KPRouter::trace().first().args;
            // The player route carries its id as video_id, the album route as album_id.
            EXPECT_EQ(args.value(c.route == QLatin1String("play") ? QStringLiteral("video_id")
                                                                   : QStringLiteral("album_id")).toString(),
                      c.argument);
        }
        // Gives the opened screen time to settle on the stack. In the player row the top stays a
        // plain KPViewController, as the player is not pushed there.
        advance(1000);
        EXPECT_EQ(navigation->topViewController()->className(), c.topClass);
        // A null title marks a row that does not check it; only the column row does.
        if (!c.topTitle.isNull()) {
            EXPECT_EQ(navigation->topViewController()->title(), c.topTitle);
        }
    }
}

TEST_F(LaunchPictureTest, ReadsItsRecordAndSizesItsRequest)
{
    // Loose types are converted: the text 3 becomes a number, the number 12345 a text, and a JSON
    // null an empty text.
    const KPLauncherImageViewModel full(QJsonObject{
        {"image", "http://h/p.jpg"},
        {"has_more", true},
        {"more", QJsonObject{{"type", "3"}, {"id", 12345}, {"text", QJsonValue::Null}, {"url", "http://h/x"}}}});
    EXPECT_EQ(full.type, 3);
    EXPECT_EQ(full.movieId, QStringLiteral("12345"));
    EXPECT_EQ(full.title, QString());
    EXPECT_EQ(full.url, QStringLiteral("http://h/x"));
    EXPECT_TRUE(full.hasMoreDic);
    // With has_more false the nested object is noted as present, but its id is not taken over.
    const KPLauncherImageViewModel closed(QJsonObject{{"has_more", false}, {"more", QJsonObject{{"id", "9"}}}});
    EXPECT_TRUE(closed.hasMoreDic);
    EXPECT_TRUE(closed.movieId.isEmpty());
    // The text 1 counts as true, while a more that is not an object counts as absent.
    const KPLauncherImageViewModel odd(QJsonObject{{"has_more", "1"}, {"more", "text"}});
    EXPECT_TRUE(odd.has_more);
    EXPECT_FALSE(odd.hasMoreDic);

    // The resolution is twice the width by twice the height less 93: for 375 by 667 that is 750
    // and 2 * 574 = 1148. Heights of 480 and 568 share one local image, the larger ones the other.
    const struct {
        QSizeF screen;
        QString resolution;
        QString image;
    } screens[] = {
        {{320, 568}, QStringLiteral("640*950"), QStringLiteral("LaunchImage-568h")},
        {{320, 480}, QStringLiteral("640*774"), QStringLiteral("LaunchImage-568h")},
        {{375, 667}, QStringLiteral("750*1148"), QStringLiteral("LaunchImage")},
        {{414, 736}, QStringLiteral("828*1286"), QStringLiteral("LaunchImage")},
    };
    for (const auto& s : screens) {
        EXPECT_EQ(KPLauncherImageViewController::resolutionText(s.screen), s.resolution);
        EXPECT_EQ(KPLauncherImageViewController::launchImageName(s.screen.height()), s.image);
    }
    // Only the outgoing request matters here, so the quickest reply to end on will do.
    launchReply(QStringLiteral("fail"));
    show();
    ASSERT_TRUE(waitFor([] { return requests(QStringLiteral("/v3/app/screen/")) == 1; }));
    const QJsonObject params =
        standIn().lastRequest(QStringLiteral("/v3/app/screen/")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("plat")).toString(), QStringLiteral("200"));
    // The 320 by 568 screen of the tests, through the same formula as above.
    EXPECT_EQ(params.value(QStringLiteral("resolution")).toString(), QStringLiteral("640*950"));
}

}  // namespace

#include "ui/WebCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageDownloader.h"
#include "platform/image/ImageLoadSlots.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/ImageView.h"
#include "tests/support/HeldPool.h"
#include "tests/support/ImageScene.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace {

using platform::ImageCacheType;
using platform::ImageView;

// One completion report, with its arguments copied so that they can be checked after the callback
// has returned.
struct Call {
    QImage image;
    platform::Error error;
    ImageCacheType cacheType = ImageCacheType::None;
    QUrl url;
};

// Records completion reports in order. The list is shared with the closures handed out, so a
// report that comes after this object has gone still writes to live memory.
struct Calls {
    std::shared_ptr<std::vector<Call>> list = std::make_shared<std::vector<Call>>();
    [[nodiscard]] WebCache::Completion completion() const
    {
        // Capturing the shared pointer by value, not this, is what keeps the list alive for as
        // long as WebCache holds the completion.
        return [list = list](const QImage& image, const platform::Error& error, ImageCacheType type, const QUrl& url) {
            list->push_back({image, error, type, url});
        };
    }
    [[nodiscard]] size_t size() const { return list->size(); }
    // The list must not be empty, so tests first assert on wait() or on size().
    [[nodiscard]] const Call& last() const { return list->back(); }
    // Returns as soon as one report is in. It cannot rule out a second one, which is why tests
    // that expect exactly one spin for a while and count again.
    [[nodiscard]] bool wait(int ms = 5000) const
    {
        return testsupport::waitUntil([this] { return !list->empty(); }, ms);
    }
};

// Makes an opaque square of one colour. QImage compares by pixels, so a view can be checked for it
// with ==. The default side of 8 matches none of the sizes requested from the server, so a size
// check alone tells a loaded picture from a filler.
QImage filled(const QColor& colour, int side = 8)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class WebCacheTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base would otherwise only end the base's own SetUp and let this
        // one go on without a working server.
        ASSERT_NO_FATAL_FAILURE(testsupport::StandInTest::SetUp());
        // The fade is what these tests look at: let it run on the virtual clock.
        platform::Testing::setInstantAnimations(false);
        m_view = std::make_unique<ImageView>(QRectF(0, 0, 60, 80));
    }
    void TearDown() override
    {
        // The view goes first: destroying it cancels the load it is bound to, before the base
        // takes its environment down.
        m_view.reset();
        platform::Testing::setInstantAnimations(true);
        testsupport::Test::TearDown();
    }

    static QString path(const QString& file) { return QStringLiteral("/pictures/") + file; }
    // Builds the address with an optional query: "poster_48x64.png" and "delay=100" end in
    // /pictures/poster_48x64.png?delay=100. The query is part of the URL, so one file under two
    // queries makes two different URLs. The size in the file name is the size the tests expect
    // back.
    static QUrl url(const QString& file, const QString& query = {})
    {
        return QUrl(standIn().httpUrl(path(file)) + (query.isEmpty() ? QString() : QLatin1Char('?') + query));
    }
    // Counts by path without the query, so requests for one file add up whatever delay or status
    // they asked for.
    static int requests(const QString& file) { return standIn().requestCount(path(file)); }
    // Looks for the animation under WebCache's key, so it is true from the start of a fade until
    // the clock has passed its end.
    [[nodiscard]] bool fading() const
    {
        return m_view->animationKeys().contains(QString::fromLatin1(WebCache::kFadeAnimationKey));
    }

    const QImage m_placeholder = filled(Qt::darkGray);
    std::unique_ptr<ImageView> m_view;
};

// The 100 ms delay leaves time to see the placeholder, the bound URL and the single operation in
// the load slot before the picture replaces them.
TEST_F(WebCacheTest, PlaceholderShowsAtOnceAndTheNetworkPictureFadesInOverHalfASecond)
{
    const QUrl u = url(QStringLiteral("poster_48x64.png"), QStringLiteral("delay=100"));
    Calls calls;
    WebCache::zd_setImageWithURL(m_view.get(), u, m_placeholder, calls.completion());
    EXPECT_EQ(m_view->image(), m_placeholder);
    EXPECT_EQ(WebCache::zd_imageURL(m_view.get()), u);
    EXPECT_EQ(platform::ImageLoadSlots::operations(m_view.get(), QString::fromLatin1(WebCache::kImageLoadKey)).size(), 1);

    ASSERT_TRUE(calls.wait());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().cacheType, ImageCacheType::None);
    EXPECT_TRUE(calls.last().error.isNull());
    EXPECT_EQ(calls.last().url, u);
    EXPECT_EQ(m_view->image().size(), QSize(48, 64));
    EXPECT_EQ(m_view->image(), calls.last().image);

    // Opacity from 0 to 1 over 0.5 s, then the animation is gone.
    ASSERT_TRUE(fading());
    // The virtual clock has not moved since the fade began, so the opacity is still at its start.
    // Advancing 250 of 500 ms then gives about 0.5, and 260 more makes 510, just past the end.
    EXPECT_NEAR(m_view->opacity(), 0.0, 0.05);
    platform::Clock::advance(250);
    EXPECT_NEAR(m_view->opacity(), 0.5, 0.1);
    EXPECT_TRUE(fading());
    platform::Clock::advance(260);
    EXPECT_FALSE(fading());
    EXPECT_DOUBLE_EQ(m_view->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(m_view->alpha(), 1.0) << "the model value never changes";
    // Gives a second, unwanted report the chance to arrive before the count is checked again.
    testsupport::spin(20);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WebCacheTest, MemoryCachePictureIsShownAtOnceWithoutFadeAndDiskPictureFadesAfterARelaunch)
{
    const QString file = QStringLiteral("cached_40x40.jpg");
    const QUrl u = url(file);
    Calls first;
    WebCache::zd_setImageWithURL(m_view.get(), u, m_placeholder, first.completion());
    ASSERT_TRUE(first.wait());
    // Longer than the 500 ms fade, so no animation from the first load is left over.
    platform::Clock::advance(600);
    ASSERT_FALSE(fading());

    // Memory: the picture is there before the call returns, with no animation.
    auto other = std::make_unique<ImageView>(QRectF(0, 0, 40, 40));
    Calls memory;
    WebCache::zd_setImageWithURL(other.get(), u, m_placeholder, memory.completion());
    // Asserted without waiting: this is what shows that a memory hit reports before the call
    // returns.
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory.last().cacheType, ImageCacheType::Memory);
    EXPECT_EQ(other->image().size(), QSize(40, 40));
    EXPECT_TRUE(other->animationKeys().isEmpty());
    EXPECT_DOUBLE_EQ(other->opacity(), 1.0);
    other.reset();

    // Disk, after a relaunch: the placeholder first, then a fade; no new request.
    m_view.reset();
    relaunch();
    m_view = std::make_unique<ImageView>(QRectF(0, 0, 60, 80));
    Calls disk;
    WebCache::zd_setImageWithURL(m_view.get(), u, m_placeholder, disk.completion());
    EXPECT_EQ(m_view->image(), m_placeholder);
    ASSERT_TRUE(disk.wait());
    EXPECT_EQ(disk.last().cacheType, ImageCacheType::Disk);
    EXPECT_EQ(m_view->image().size(), QSize(40, 40));
    EXPECT_TRUE(fading());
    // One request serves all three bindings: the first came from the network, the second from
    // memory and the third from disk.
    EXPECT_EQ(requests(file), 1);
}

// Each case uses a file name of its own, so the outcome of one failure cannot influence the next.
TEST_F(WebCacheTest, FailedLoadKeepsThePlaceholderAndReportsTheErrorOnce)
{
    struct Case {
        const char* name;
        QString query;
        bool placeholder;
    };
    const Case cases[] = {
        {"not found, with placeholder", QStringLiteral("status=404"), true},
        {"server failure, no placeholder", QStringLiteral("status=500"), false},
        {"not a picture", QStringLiteral("broken=1"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl u = url(QStringLiteral("failed%1_20x20.png").arg(n++), c.query);
        const QImage placeholder = c.placeholder ? m_placeholder : QImage();
        // Starting from a blue picture shows that the binding itself puts the placeholder in. With
        // a null placeholder the view must end up empty rather than keep the blue.
        m_view->setImage(filled(Qt::blue));
        Calls calls;
        WebCache::zd_setImageWithURL(m_view.get(), u, placeholder, calls.completion());
        ASSERT_TRUE(calls.wait());
        // A second report would arrive during this spin and break the count of one.
        testsupport::spin(20);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls.last().image.isNull());
        EXPECT_FALSE(calls.last().error.isNull());
        EXPECT_EQ(calls.last().url, u);
        EXPECT_EQ(m_view->image(), placeholder);
        EXPECT_EQ(m_view->image().isNull(), !c.placeholder);
        EXPECT_FALSE(fading());
        EXPECT_EQ(WebCache::zd_imageURL(m_view.get()), u) << "the bound URL stays after a failure";
    }
}

// The first load is the slower one, 300 ms against 50, so its answer would come after the second
// picture and overwrite it if rebinding did not cancel it.
TEST_F(WebCacheTest, RebindingShowsOnlyTheLastPictureAndTheFirstCompletionNeverRuns)
{
    const QString fileA = QStringLiteral("row-a_30x30.png");
    const QString fileB = QStringLiteral("row-b_50x20.png");
    Calls a, b;
    WebCache::zd_setImageWithURL(m_view.get(), url(fileA, QStringLiteral("delay=300")), m_placeholder, a.completion());
    WebCache::zd_setImageWithURL(m_view.get(), url(fileB, QStringLiteral("delay=50")), m_placeholder, b.completion());
    EXPECT_EQ(WebCache::zd_imageURL(m_view.get()), url(fileB, QStringLiteral("delay=50")));
    ASSERT_TRUE(b.wait());
    EXPECT_EQ(m_view->image().size(), QSize(50, 20));
    testsupport::spin(500);  // past A's answer
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(m_view->image().size(), QSize(50, 20));

    // Binding B when A is already in memory: B's placeholder, never A's picture.
    WebCache::zd_setImageWithURL(m_view.get(), url(fileA, QStringLiteral("delay=0")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_view->image().size() == QSize(30, 30); }));
    Calls c;
    WebCache::zd_setImageWithURL(m_view.get(), url(QStringLiteral("row-c_10x10.png"), QStringLiteral("delay=100")),
                                 m_placeholder, c.completion());
    EXPECT_EQ(m_view->image(), m_placeholder);
    // Cancelled within the 100 ms delay; the 300 ms spin then outlasts the answer, so the
    // placeholder staying shows that the result was dropped.
    WebCache::zd_cancelCurrentImageLoad(m_view.get());
    testsupport::spin(300);
    EXPECT_EQ(c.size(), 0u) << "a cancelled load reports nothing";
    EXPECT_EQ(m_view->image(), m_placeholder);
}

TEST_F(WebCacheTest, NilUrlReportsTheBindingsOwnErrorAtOnceAndDownloadsNothing)
{
    m_view->setImage(filled(Qt::blue));
    // Leaves a load under way, so that the empty URL below has something to cancel.
    WebCache::zd_setImageWithURL(m_view.get(), url(QStringLiteral("before_10x10.png"), QStringLiteral("delay=100")));
    Calls calls;
    // An empty URL still counts as a binding: it cancels the earlier load, clears the bound URL
    // and shows the placeholder. The error comes from WebCache's own domain, not from a download.
    WebCache::zd_setImageWithURL(m_view.get(), QUrl(), m_placeholder, calls.completion());
    ASSERT_EQ(calls.size(), 1u) << "reported before the call returns";
    EXPECT_EQ(calls.last().error.domain(), QStringLiteral("ZdWebImageErrorDomain"));
    EXPECT_EQ(calls.last().error.code(), -1);
    EXPECT_EQ(calls.last().error.localizedDescription(), QStringLiteral("Trying to load a nil url"));
    EXPECT_TRUE(calls.last().image.isNull());
    EXPECT_EQ(calls.last().cacheType, ImageCacheType::None);
    EXPECT_TRUE(calls.last().url.isEmpty());
    EXPECT_TRUE(WebCache::zd_imageURL(m_view.get()).isEmpty());
    EXPECT_EQ(m_view->image(), m_placeholder);
    testsupport::spin(300);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(m_view->image(), m_placeholder) << "the earlier load was cancelled";
    EXPECT_EQ(platform::ImageDownloader::shared().activeTaskCount(), 0);

    // Without a completion nothing is reported, and the delayed placeholder stays away.
    const QImage old = filled(Qt::green);
    m_view->setImage(old);
    // The delay option also holds for an empty URL: the old picture stays because the placeholder
    // is not set.
    WebCache::zd_setImageWithURL(m_view.get(), QUrl(), m_placeholder, WebCache::kDelayPlaceholder);
    EXPECT_EQ(m_view->image(), old);
}

// With the delay option the old picture stays in the view until the outcome is known: success
// replaces it with the loaded picture, failure with the placeholder.
TEST_F(WebCacheTest, DelayedPlaceholderKeepsTheOldPictureWhileLoadingAndShowsOnlyOnFailure)
{
    const QImage old = filled(Qt::green);
    m_view->setImage(old);
    Calls ok;
    WebCache::zd_setImageWithURL(m_view.get(), url(QStringLiteral("delayed_24x24.png"), QStringLiteral("delay=100")),
                                 m_placeholder, WebCache::kDelayPlaceholder, ok.completion());
    EXPECT_EQ(m_view->image(), old);
    ASSERT_TRUE(ok.wait());
    EXPECT_EQ(m_view->image().size(), QSize(24, 24));
    platform::Clock::advance(600);  // the fade ends

    // Puts the old picture back, so that the failing load starts from the same state as the
    // successful one.
    m_view->setImage(old);
    Calls failed;
    WebCache::zd_setImageWithURL(m_view.get(), url(QStringLiteral("delayed-missing_24x24.png"), QStringLiteral("status=404")),
                                 m_placeholder, WebCache::kDelayPlaceholder, failed.completion());
    EXPECT_EQ(m_view->image(), old);
    ASSERT_TRUE(failed.wait());
    EXPECT_EQ(m_view->image(), m_placeholder);
    // The placeholder set after a failure appears without a fade, unlike a picture from the
    // network.
    EXPECT_FALSE(fading());
}

TEST_F(WebCacheTest, ViewDestroyedBeforeItsPictureArrivesDropsTheResult)
{
    const QString file = QStringLiteral("orphan_20x20.png");
    Calls calls;
    QPointer<ImageView> watched(m_view.get());
    WebCache::zd_setImageWithURL(m_view.get(), url(file, QStringLiteral("delay=200")), m_placeholder, calls.completion());
    // Waits until the server has counted the request, so the view is destroyed while its transfer
    // is really under way and not before it starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return requests(file) == 1; }));
    m_view.reset();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(platform::ImageDownloader::shared().activeTaskCount(), 0) << "its load was cancelled with it";
    // 400 ms outlasts the 200 ms delay, so a completion that had survived the view would have run
    // by now.
    testsupport::spin(400);
    EXPECT_EQ(calls.size(), 0u);

    // Also when the transfer is shared with a view that lives on.
    auto keeper = std::make_unique<ImageView>(QRectF(0, 0, 20, 20));
    auto goner = std::make_unique<ImageView>(QRectF(0, 0, 20, 20));
    Calls kept, gone;
    const QUrl shared = url(QStringLiteral("shared_20x20.png"), QStringLiteral("delay=150"));
    WebCache::zd_setImageWithURL(keeper.get(), shared, m_placeholder, kept.completion());
    WebCache::zd_setImageWithURL(goner.get(), shared, m_placeholder, gone.completion());
    // Destroying one view must take away its own interest in the transfer alone; the other view
    // still gets its picture and its report.
    goner.reset();
    ASSERT_TRUE(kept.wait());
    EXPECT_EQ(keeper->image().size(), QSize(20, 20));
    testsupport::spin(20);
    EXPECT_EQ(gone.size(), 0u);
}

// The previously cached picture takes the place of the given placeholder when it is in memory. A
// picture that is just on disk does not, and the given placeholder is shown until the load has
// read it.
TEST_F(WebCacheTest, PreviousCachedPictureServesAsPlaceholder)
{
    const QUrl u = url(QStringLiteral("previous_30x40.png"));
    {
        Calls calls;
        WebCache::zd_setImageWithURL(m_view.get(), u, calls.completion());
        ASSERT_TRUE(calls.wait());
    }
    const QImage cached = m_view->image();
    // In memory: the placeholder at once, and bound again from memory.
    auto other = std::make_unique<ImageView>(QRectF(0, 0, 30, 40));
    {
        Calls calls;
        WebCache::zd_setImageWithPreviousCachedImageWithURL(other.get(), u, m_placeholder, 0, {}, calls.completion());
        EXPECT_EQ(other->image(), cached);
        ASSERT_TRUE(calls.wait());
        EXPECT_EQ(calls.last().cacheType, ImageCacheType::Memory);
    }
    // Only on disk: the main thread does not read it; the load does, and shows it.
    platform::ImageDownloader::shared().imageCache().clearMemory();
    auto third = std::make_unique<ImageView>(QRectF(0, 0, 30, 40));
    Calls calls;
    WebCache::zd_setImageWithPreviousCachedImageWithURL(third.get(), u, m_placeholder, 0, {}, calls.completion());
    EXPECT_EQ(third->image(), m_placeholder);
    ASSERT_TRUE(calls.wait());
    EXPECT_EQ(calls.last().cacheType, ImageCacheType::Disk);
    EXPECT_EQ(third->image().size(), cached.size());

    // Nothing cached: the given placeholder.
    WebCache::zd_setImageWithPreviousCachedImageWithURL(other.get(), url(QStringLiteral("never_30x40.png"), QStringLiteral("delay=100")),
                                                        m_placeholder, 0, {}, {});
    EXPECT_EQ(other->image(), m_placeholder);
}

TEST_F(WebCacheTest, AnimationImagesAppendEachPictureAsItArrives)
{
    // The second address fails and adds no frame, so three loads end in two pictures. The first is
    // delayed by 150 ms and would normally come after the third, so the order of frames follows
    // arrival, not the list.
    const QList<QUrl> urls{url(QStringLiteral("frame-a_16x16.png"), QStringLiteral("delay=150")),
                           url(QStringLiteral("frame-b_16x16.png"), QStringLiteral("status=404")),
                           url(QStringLiteral("frame-c_16x16.png"))};
    WebCache::zd_setAnimationImagesWithURLs(m_view.get(), urls);
    // All three loads sit together under one key, which is what lets a single cancel call stop the
    // whole list.
    EXPECT_EQ(platform::ImageLoadSlots::operations(m_view.get(), QString::fromLatin1(WebCache::kAnimationImagesLoadKey)).size(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_view->animationImages().size() == 2; }));
    EXPECT_TRUE(m_view->isAnimatingImages());
    // Time for a wrong extra frame to appear before the count of two is checked again.
    testsupport::spin(50);
    EXPECT_EQ(m_view->animationImages().size(), 2);
    EXPECT_EQ(requests(QStringLiteral("frame-b_16x16.png")), 1);

    // Binding the list again cancels what is still under way.
    m_view->setAnimationImages({});
    WebCache::zd_setAnimationImagesWithURLs(m_view.get(), {url(QStringLiteral("frame-d_16x16.png"), QStringLiteral("delay=200"))});
    WebCache::zd_cancelCurrentAnimationImagesLoad(m_view.get());
    testsupport::spin(400);
    EXPECT_TRUE(m_view->animationImages().isEmpty());
}

TEST_F(WebCacheTest, PartialPicturesOfAProgressiveDownloadShowWhileTheCompletionWaitsForTheEnd)
{
    Calls calls;
    WebCache::zd_setImageWithURL(m_view.get(), url(QStringLiteral("progressive_300x500.jpg"), QStringLiteral("chunk=400")),
                                 m_placeholder, platform::ImageOption::kProgressiveDownload, calls.completion());
    // Any picture other than the placeholder will do here. With no report made yet, it must be a
    // partial one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_view->image() != m_placeholder; }));
    EXPECT_EQ(calls.size(), 0u) << "a partial picture is in the view before the end";
    ASSERT_TRUE(calls.wait());
    testsupport::spin(20);
    EXPECT_EQ(calls.size(), 1u);
    // The last partial picture must have given way to the finished one, the same that the
    // completion received.
    EXPECT_EQ(m_view->image(), calls.last().image);
}

// After the first load the picture is in memory, so the later bindings of that URL take effect
// before they return and need no waiting.
TEST_F(WebCacheTest, ShortFormsBindWithTheirDefaults)
{
    const QUrl u = url(QStringLiteral("forms_12x12.png"));
    Calls calls;
    WebCache::zd_setImageWithURL(m_view.get(), u, calls.completion());
    ASSERT_TRUE(calls.wait());
    // A different picture is put in first, so the next size check can pass only if the short form
    // really sets the view.
    m_view->setImage(filled(Qt::blue));
    WebCache::zd_setImageWithURL(m_view.get(), u);  // no placeholder: memory picture at once
    EXPECT_EQ(m_view->image().size(), QSize(12, 12));
    WebCache::zd_setImageWithURL(m_view.get(), QUrl(), m_placeholder);
    EXPECT_EQ(m_view->image(), m_placeholder);
    WebCache::zd_setImageWithURL(m_view.get(), u, m_placeholder, 0);
    EXPECT_EQ(m_view->image().size(), QSize(12, 12));
    Calls more;
    WebCache::zd_setImageWithURL(m_view.get(), u, m_placeholder, 0, more.completion());
    EXPECT_EQ(more.size(), 1u);
    WebCache::zd_setImageWithURL(nullptr, u, m_placeholder);  // a missing view is ignored
}

}  // namespace

namespace {

// A picture from the disk or the network is scaled by a worker to the size its view
// draws it at: drawn from that copy, or drawn directly where the view has changed
// since, it lands on the pixels of the picture drawn directly.
TEST_F(WebCacheTest, APictureScaledByAWorkerLandsOnThePixelsOfTheDirectDrawing)
{
    // Without a running fade the rendered pixels depend on the drawing alone, so two scenes can be
    // compared exactly.
    platform::Testing::setInstantAnimations(true);
    using platform::ContentMode;
    // Expected copies are twice the frame in each direction: 93 by 128 gives 186 by 256. An empty
    // copy means none is made, either because the view has no bounds yet or because the picture
    // already has that size. An aspect fill copy holds just the visible part: 50 by 150 in a 100
    // by 80 frame is drawn at 100 by 300, with 110 cut above and below. A null later frame means
    // the view is not resized.
    const struct {
        const char* name;
        QString file;
        QRectF frame;  // when it arrives
        ContentMode mode;
        QSize copy;     // made by the worker
        QRectF later;  // the frame when drawn
    } cases[] = {
        {"a poster scaled down", "album-1004-v_240x330.jpg", {10, 20, 93, 128}, ContentMode::ScaleToFill, {186, 256}, {}},
        {"scaled up", "topic-301-f_200x90.jpg", {0, 60, 320, 144}, ContentMode::ScaleToFill, {640, 288}, {}},
        {"filled, cut above and below", "still-1001-1_50x150.jpg", {30, 250, 100, 80}, ContentMode::ScaleAspectFill,
         {200, 160}, {}},
        {"filled, cut on every side off whole pixels", "album-1008-v_240x330.jpg", {10, 20, 93, 128},
         ContentMode::ScaleAspectFill, {186, 256}, {}},
        {"resized after it arrived", "album-1005-v_240x330.jpg", {10, 20, 93, 128}, ContentMode::ScaleToFill,
         {186, 256}, {10, 20, 110, 150}},
        {"without bounds when it arrived", "album-1006-v_240x330.jpg", {10, 20, 0, 0}, ContentMode::ScaleToFill,
         {}, {10, 20, 93, 128}},
        {"at its own size", "album-1007-v_186x256.jpg", {10, 20, 93, 128}, ContentMode::ScaleToFill, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ImageScene bound(c.frame, c.mode);
        Calls calls;
        WebCache::zd_setImageWithURL(bound.view, url(c.file), m_placeholder, calls.completion());
        ASSERT_TRUE(calls.wait());
        ASSERT_FALSE(calls.last().image.isNull());
        // The view still gives out the full picture; the scaled copy is kept beside it for
        // drawing.
        EXPECT_EQ(bound.view->image(), calls.last().image);
        EXPECT_EQ(bound.view->scaledCopySize(), c.copy);

        // The reference scene: the same picture set straight on a view of the same frame and mode,
        // without WebCache.
        testsupport::ImageScene direct(c.frame, c.mode);
        direct.view->setImage(calls.last().image);
        // Both views are resized alike after the copy was made, so a copy of 186 by 256 no longer
        // fits a frame of 110 by 150 and must not affect the result.
        if (!c.later.isNull()) {
            bound.view->setFrame(c.later);
            direct.view->setFrame(c.later);
        }
        EXPECT_EQ(bound.window.renderImage(), direct.window.renderImage());
    }

    // From the memory cache: shown at once, without a copy.
    auto again = std::make_unique<ImageView>(QRectF(0, 0, 93, 128));
    Calls memory;
    WebCache::zd_setImageWithURL(again.get(), url(QStringLiteral("album-1004-v_240x330.jpg")), m_placeholder,
                                 memory.completion());
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory.last().cacheType, ImageCacheType::Memory);
    EXPECT_EQ(again->image().size(), QSize(240, 330));
    // A default QSize is the mark for no copy.
    EXPECT_EQ(again->scaledCopySize(), QSize());
}

// While a worker scales a picture for its view, the downloader's task is over and the
// view still shows its placeholder: the picture counts as being scaled until it is shown,
// or dropped with its view, so that one waiting for the pictures to land sees the end.
TEST_F(WebCacheTest, APictureCountsAsBeingScaledUntilItsViewShowsItOrIsGone)
{
    // No fades, so the view's picture changes in one step when the scaled copy is ready.
    platform::Testing::setInstantAnimations(true);
    using platform::ContentMode;
    const QRectF frame(10, 20, 93, 128);
    const QUrl shown = url(QStringLiteral("album-1004-v_240x330.jpg"));
    const QUrl dropped = url(QStringLiteral("album-1005-v_240x330.jpg"));
    // Loads both pictures once to bring them into the cache. The scenes made here are gone again
    // at the end of each round, so they add nothing to the later count.
    for (const QUrl& u : {shown, dropped}) {
        testsupport::ImageScene first(frame, ContentMode::ScaleToFill);
        Calls calls;
        WebCache::zd_setImageWithURL(first.view, u, m_placeholder, calls.completion());
        ASSERT_TRUE(calls.wait());
    }
    // From the disk: each read is handed to the pool before the pool is held, and each
    // copy after.
    platform::ImageDownloader::shared().imageCache().clearMemory();
    testsupport::ImageScene kept(frame, ContentMode::ScaleToFill);
    auto gone = std::make_unique<testsupport::ImageScene>(frame, ContentMode::ScaleToFill);
    Calls calls;
    WebCache::zd_setImageWithURL(kept.view, shown, m_placeholder, calls.completion());
    WebCache::zd_setImageWithURL(gone->view, dropped, m_placeholder);
    // The order matters: the pool is held after both bindings, so the disk reads can still finish
    // while the scaling that follows them has to wait.
    testsupport::HeldPool held(60000);
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::ImageDownloader::shared().activeTaskCount() == 0; }));
    // The downloader having no tasks is not enough by itself: its results still have to reach the
    // views' bindings and be handed on for scaling.
    testsupport::spin(50);
    EXPECT_EQ(kept.view->image(), m_placeholder);
    // One for each view, including the one bound without a completion.
    EXPECT_EQ(WebCache::picturesBeingScaled(), 2);
    // Destroyed while its copy is still waiting in the pool. The count must reach 0 after the
    // release all the same, or a caller waiting for it would wait forever.
    gone.reset();

    held.release();
    ASSERT_TRUE(testsupport::waitUntil([] { return WebCache::picturesBeingScaled() == 0; }));
    EXPECT_EQ(kept.view->image().size(), QSize(240, 330));
    // The full 240 by 330 picture is in the view together with its copy at twice the 93 by 128
    // frame.
    EXPECT_EQ(kept.view->scaledCopySize(), QSize(186, 256));
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace

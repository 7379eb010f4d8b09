// The share record, the picture shrinking and the share transport: the share text
// from the catalogue, the cover from the picture cache or the network, and the
// message the WeChat library accepted.

#include "account/KPSSOManager.h"
#include "account/KPShareItem.h"
#include "tests/account/AccountFixture.h"

#include "common/KPAlbumModel.h"

#include "platform/image/ImageDownloader.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>

#include <atomic>
#include <thread>

namespace {

using accounttest::Answers;
using platform::social::OutsideService;

// Returns the encoded file as bytes in memory, the form KPShrinkImageData takes. A quality of -1
// leaves the choice to Qt's default for the format.
QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A smooth blend compresses well, so a 600 x 400 JPEG stays small enough to be padded to an exact
// byte count.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, QColor(30, 40, 90));
    fill.setColorAt(1, QColor(200, 160, 90));
    painter.fillRect(image.rect(), fill);
    return image;
}

// Unrelated neighbouring pixels hardly compress, which keeps the encoded file large. The fixed
// seed gives the same picture on each run, and the mask forces the top byte to opaque.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

TEST(ShareItemTest, PageAddressGetsTheChannelTagOfItsKind)
{
    struct Case {
        const char* data;
        quint64 kind;
        const char* url;
    };
    // The tag joins with & when the address already has a query and with ? when it has none. A
    // missing address still gets the suffix, so kind 2 yields "?channeled=1200250001"; kind 3 has
    // no tag, and a null address leaves just "?".
    const Case cases[] = {
        {R"({"redirect_url":"http://s.test/a?x=1"})", 1, "http://s.test/a?x=1&channeled=1200240001"},
        {R"({"redirect_url":"http://s.test/a"})", 1, "http://s.test/a?channeled=1200240001"},
        {R"({})", 2, "?channeled=1200250001"},
        {R"({"redirect_url":null})", 3, "?"},
    };
    for (const Case& c : cases) {
        KPShareItem item(QJsonDocument::fromJson(c.data).object());
        // The constructor only reads the record; the address is checked after setCmsType, since
        // the tag depends on the kind.
        item.setCmsType(c.kind);
        EXPECT_EQ(item.url, QString::fromUtf8(c.url)) << c.data;
    }
    KPShareItem item(QJsonDocument::fromJson(R"({"text":"t","image_url":null})").object());
    EXPECT_EQ(item.content, QStringLiteral("t"));
    EXPECT_EQ(item.coverImageUrl, QString());
    const QByteArray icon = item.coverImageData;
    EXPECT_FALSE(QImage::fromData(icon).isNull()) << "the application icon stands in for the cover";
    // Empty data does not replace a cover, so the icon survives a picture that could not be
    // obtained.
    item.setCoverImageData({});
    EXPECT_EQ(item.coverImageData, icon);
}

TEST(ShareItemTest, ShrinkingFitsThePictureIntoTheKindsLimit)
{
    // Bytes within the limit pass unchanged.
    const QByteArray exact(0x5000, 'x');
    // 0x5000 is 20,480 bytes, and the limit itself still counts as fitting. These bytes are no
    // picture, so getting them back also shows that nothing within the limit is decoded.
    EXPECT_EQ(KPShrinkImageData(exact, 2), exact);

    // 40,960 bytes of a 600 x 400 picture: half the bytes, so a 200 x 200 box.
    QByteArray padded = encode(gradient(600, 400), "JPEG", 60);
    // Guards the subtraction below, which must give a positive padding length. The zeros follow
    // the end of the JPEG data, so the picture still decodes while the byte count becomes exactly
    // twice the limit.
    ASSERT_LT(padded.size(), 40960);
    padded.append(QByteArray(40960 - padded.size(), '\0'));
    const QByteArray thumb = KPShrinkImageData(padded, 2);
    EXPECT_LE(thumb.size(), 0x5000);
    // The proportions are kept inside the box: 400 * 200 / 600 is 133.3, giving 133.
    EXPECT_EQ(QImage::fromData(thumb).size(), QSize(200, 133));

    // A picture whose JPEG stays large after the first box shrinks further.
    const QByteArray busy = encode(noise(300, 300), "PNG");
    const QByteArray shrunk = KPShrinkImageData(busy, 2);
    ASSERT_FALSE(shrunk.isEmpty());
    EXPECT_LE(shrunk.size(), 0x5000);
    // A result already fits its limit, so shrinking it again returns the same bytes.
    EXPECT_EQ(KPShrinkImageData(shrunk, 2), shrunk);

    // 30,000 bytes exceed the limit, so decoding is attempted and fails. The next check uses a
    // good picture with a kind that has no limit of its own, and that gives an empty result as
    // well.
    EXPECT_TRUE(KPShrinkImageData(QByteArray(30000, 'z'), 2).isEmpty()) << "no picture, nothing to send";
    EXPECT_TRUE(KPShrinkImageData(busy, 9).isEmpty());

    // A cover whose sixty text chunks would inflate to 420 MB (gigabytes and seconds were
    // they taken in) shrinks without them.
    QByteArray texts;
    const QByteArray text = testsupport::inflatingText(7000000);
    for (int i = 0; i < 60; ++i)
        texts += text;
    const QByteArray crafted = testsupport::withChunks(encode(gradient(40, 30), "PNG"), texts, {});
    // The worker sets the flag after writing tiny, and the test reads tiny only after join(), so
    // the byte array itself needs no lock.
    std::atomic<bool> done{false};
    QByteArray tiny;
    std::thread shrinking([&] {
        tiny = KPShrinkImageData(crafted, 2);
        done = true;
    });
    // An EXPECT rather than an ASSERT, because a failure must still reach join(): leaving the
    // scope with a joinable std::thread ends the whole process.
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 5000));
    shrinking.join();
    // The text chunks count towards the file's size even though they are not inflated. That puts a
    // 40 x 30 picture over the limit, where it would otherwise come back unchanged, and brings it
    // down to a single pixel.
    EXPECT_EQ(QImage::fromData(tiny).size(), QSize(1, 1));
}

class ShareTest : public accounttest::AccountTest {
protected:
    KPAlbumModel album()
    {
        KPAlbumModel model;
        model.album_id = QStringLiteral("1001");
        model.name = QStringLiteral("远方的山");
        model.background_image_vertical_640x1136 =
            QStringLiteral("http://") + standIn().webHost() + QStringLiteral("/pictures/poster_640x1136.jpg");
        return model;
    }
    // Starts a share and waits for its answer, returning the recorded answers by value. If the
    // wait runs out, count is still 0, so a test can tell silence from a refusal.
    Answers share(quint64 target, const KPAlbumModel& model)
    {
        Answers answers;
        KPSSOManager::instance().shareMediaToWhich(target, model, m_root, answers.block());
        testsupport::waitUntil([&] { return answers.count > 0; });
        return answers;
    }
    // Takes the newest recorded request whatever its kind, so it is meaningful only after a share
    // that succeeded.
    static QVariantMap lastMessage() { return outsideApp().requests().last().fields; }
};

TEST_F(ShareTest, AnAlbumGoesAsAVideoMessageWithItsTextAndShrunkenCover)
{
    script(OutsideService::WeChat, true);
    const Answers friendShare = share(0, album());
    ASSERT_EQ(friendShare.count, 1);
    EXPECT_TRUE(friendShare.ok) << friendShare.message.toStdString();
    const QVariantMap message = lastMessage();
    EXPECT_EQ(message.value(QStringLiteral("kind")).toString(), QStringLiteral("video"));
    EXPECT_EQ(message.value(QStringLiteral("scene")).toInt(), 0);
    EXPECT_EQ(message.value(QStringLiteral("title")).toString(), QStringLiteral("远方的山"));
    // The record's address has no query, so the album tag is joined with ?.
    EXPECT_EQ(message.value(QStringLiteral("url")).toString(),
              QStringLiteral("http://") + standIn().webHost() + QStringLiteral("/share/album/1001?channeled=1200240001"));
    const int thumb = message.value(QStringLiteral("thumbSize")).toInt();
    // A missing thumbSize would read as 0, so this also proves that a cover was attached.
    EXPECT_GT(thumb, 0);
    EXPECT_LE(thumb, 0x5000);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/pictures/share_1001_300x300.jpg")), 1);

    // Moments show the share text as the title; the cover now comes from the cache.
    const Answers moments = share(1, album());
    EXPECT_TRUE(moments.ok);
    EXPECT_EQ(lastMessage().value(QStringLiteral("scene")).toInt(), 1);
    EXPECT_EQ(lastMessage().value(QStringLiteral("title")).toString(),
              lastMessage().value(QStringLiteral("description")).toString());
    // The count is still 1 after two shares, so the second one did not fetch the cover again.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/pictures/share_1001_300x300.jpg")), 1);
}

TEST_F(ShareTest, WithoutAServiceCoverTheCallersPictureIsLoaded)
{
    script(OutsideService::WeChat, true);
    control(QStringLiteral("/_control/account/share"),
            QJsonObject{{QStringLiteral("type"), 1},
                        {QStringLiteral("id"), QStringLiteral("1001")},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("text"), QStringLiteral("好看")},
                                                             {QStringLiteral("image_url"), QString()},
                                                             {QStringLiteral("redirect_url"), QStringLiteral("http://s.test/p")}}}});
    EXPECT_TRUE(share(0, album()).ok);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/pictures/poster_640x1136.jpg")), 1);
}

TEST_F(ShareTest, SharesThatCannotGoAreRefusedWithTheirReason)
{
    KPAlbumModel noId = album();
    noId.album_id.clear();

    script(OutsideService::WeChat, false);
    Answers missing = share(0, album());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, QStringLiteral("很抱歉，您未安装该应用\n请安装后重试!"));

    script(OutsideService::WeChat, true);
    // Only WeChat is scripted as installed, and target 2 needs another app, so the reason is the
    // same as for a missing WeChat.
    EXPECT_EQ(share(2, album()).message, QStringLiteral("很抱歉，您未安装该应用\n请安装后重试!"));
    EXPECT_EQ(share(0, noId).message, QStringLiteral("参数错误"));
    // The three refusals so far happen before the service is asked. This has to be checked here,
    // because the shares below do reach it.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/editorShare")), 0);

    control(QStringLiteral("/_control/account/fault"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral("editorShare")},
                        {QStringLiteral("status"), 404},
                        {QStringLiteral("statusText"), QStringLiteral("内容已下线")}});
    // The service's own status text becomes the reason shown to the user.
    EXPECT_EQ(share(0, album()).message, QStringLiteral("内容已下线"));

    control(QStringLiteral("/_control/account/share"),
            QJsonObject{{QStringLiteral("type"), 1},
                        {QStringLiteral("id"), QStringLiteral("1001")},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("text"), QStringLiteral("好看")}}}});
    // The record has text but no redirect_url, so there is no page to send and the share fails
    // after the service has answered.
    const Answers nowhere = share(0, album());
    EXPECT_FALSE(nowhere.ok);
    // Counts over the whole test, so none of the five shares handed a message to the library. The
    // filter skips requests of other kinds.
    const int sent = int(std::count_if(outsideApp().requests().begin(), outsideApp().requests().end(),
                                       [](const auto& r) { return r.kind == QLatin1String("message"); }));
    EXPECT_EQ(sent, 0);
}

}  // namespace

// A page of the photo browser on its own: the zoom range and start that fit each
// picture to the page, the middle place of a small picture, the double tap's zoom and
// its way back, the loading ring's progress and the failure picture.

#include "album/photos/YqPhoto.h"
#include "album/photos/YqPhotoBrowser.h"
#include "album/photos/YqZoomingScrollView.h"
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/CircularProgressView.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"

#include <gtest/gtest.h>

namespace {

class ZoomingPageTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        m_profile = platform::DeviceProfile::current();
        window = std::make_unique<platform::Window>(QRectF(0, 0, 320, 568));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        platform::DeviceProfile::setCurrent(m_profile);
        testsupport::Test::TearDown();
    }
    YqZoomingScrollView* page(const std::shared_ptr<YqPhoto>& photo)
    {
        auto* p = new YqZoomingScrollView(&browser);
        p->setFrame(QRectF(0, 0, 320, 568));
        window->addSubview(p);
        p->setPhoto(photo);
        p->layoutIfNeeded();
        return p;
    }
    static std::shared_ptr<YqPhoto> picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        return YqPhoto::photoWithImage(image);
    }

    YqPhotoBrowser browser;
    std::unique_ptr<platform::Window> window;
    platform::DeviceProfile m_profile;
};

TEST_F(ZoomingPageTest, TheZoomRangeAndStartFitThePictureToThePage)
{
    const struct {
        QSize picture;
        bool fill;
        QString model;
        double min, max, zoom;
        QPointF offset;
        bool scrolls;
        QRectF frame;  // of the picture, after layout
    } cases[] = {
        // Smaller than the page: never enlarged, in the middle.
        {{100, 100}, true, "iPhone", 1, 3, 1, {0, 0}, true, {110, 234, 100, 100}},
        // Twice the page: fitted; the shapes match, so the fill is the fit.
        {{640, 1136}, true, "iPhone", 0.5, 3, 0.5, {0, 0}, true, {0, 0, 320, 568}},
        {{640, 1136}, true, "iPad", 0.5, 4, 0.5, {0, 0}, true, {0, 0, 320, 568}},
        // Close in shape: starts filled, centred, and holds still until a pinch.
        {{640, 960}, true, "iPhone", 0.5, 3, 568.0 / 960, {(640 * 568.0 / 960 - 320) / 2, 0}, false,
         {0, 0, 640 * 568.0 / 960, 568}},
        {{640, 960}, false, "iPhone", 0.5, 3, 0.5, {0, 0}, true, {0, 44, 320, 480}},
        // Far in shape: the fit, in the middle.
        {{1000, 300}, true, "iPhone", 0.32, 3, 0.32, {0, 0}, true, {0, 236, 320, 96}},
    };
    for (const auto& c : cases) {
        auto profile = platform::DeviceProfile::current();
        profile.model = c.model;
        platform::DeviceProfile::setCurrent(profile);
        browser.setZoomPhotosToFill(c.fill);
        YqZoomingScrollView* p = page(picture(c.picture.width(), c.picture.height()));
        const std::string name = QStringLiteral("%1x%2 %3").arg(c.picture.width()).arg(c.picture.height()).arg(c.model).toStdString();
        EXPECT_NEAR(p->minimumZoomScale(), c.min, 1e-9) << name;
        EXPECT_DOUBLE_EQ(p->maximumZoomScale(), c.max) << name;
        EXPECT_NEAR(p->zoomScale(), c.zoom, 1e-9) << name;
        EXPECT_NEAR(p->contentOffset().x(), c.offset.x(), 0.01) << name;
        EXPECT_NEAR(p->contentOffset().y(), c.offset.y(), 0.01) << name;
        EXPECT_EQ(p->isScrollEnabled(), c.scrolls) << name;
        const QRectF frame = p->photoImageView()->frame();
        EXPECT_NEAR(frame.x(), c.frame.x(), 0.01) << name;
        EXPECT_NEAR(frame.y(), c.frame.y(), 0.01) << name;
        EXPECT_NEAR(frame.width(), c.frame.width(), 0.01) << name;
        EXPECT_NEAR(frame.height(), c.frame.height(), 0.01) << name;
        EXPECT_TRUE(p->loadingIndicator()->isHidden());
        delete p;
    }
}

TEST_F(ZoomingPageTest, ADoubleTapZoomsToAQuarterOfTheLimitsSumAndBack)
{
    YqZoomingScrollView* p = page(picture(640, 1136));
    ASSERT_DOUBLE_EQ(p->zoomScale(), 0.5);
    // A rectangle of the page's size over (3 + 0.5) / 4, centred on the tap.
    p->handleDoubleTap(QPointF(320, 568));
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.875);
    EXPECT_NEAR(p->contentOffset().x(), 320 * 0.875 - 160, 1e-9);
    EXPECT_NEAR(p->contentOffset().y(), 568 * 0.875 - 284, 1e-9);
    p->handleDoubleTap(QPointF(100, 100));
    EXPECT_DOUBLE_EQ(p->zoomScale(), 0.5);
    EXPECT_EQ(p->photoImageView()->frame(), QRectF(0, 0, 320, 568));
}

TEST_F(ZoomingPageTest, WhileLoadingTheRingFillsAndAFailureShowsItsPictureInTheMiddle)
{
    auto waiting = YqPhoto::photoWithURL(QString());
    YqZoomingScrollView* p = page(waiting);
    EXPECT_FALSE(p->loadingIndicator()->isHidden());
    EXPECT_DOUBLE_EQ(p->loadingIndicator()->progress(), 0);

    auto post = [](const std::shared_ptr<YqPhoto>& photo, double progress) {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(YqPhoto::kProgressNotification), photo.get(),
            {{QString::fromLatin1(YqPhoto::kProgressKey), progress},
             {QString::fromLatin1(YqPhoto::kPhotoKey), QVariant::fromValue<QObject*>(photo.get())}});
    };
    post(waiting, 0.4);
    EXPECT_DOUBLE_EQ(p->loadingIndicator()->progress(), 0.4);
    post(picture(2, 2), 0.9);  // another photo's download
    EXPECT_DOUBLE_EQ(p->loadingIndicator()->progress(), 0.4);
    post(waiting, 1.7);
    EXPECT_DOUBLE_EQ(p->loadingIndicator()->progress(), 1);

    // Nothing zooms while the picture is missing.
    p->handleDoubleTap(QPointF(10, 10));
    EXPECT_FALSE(p->loadingIndicator()->isHidden());
    p->displayImageFailure();
    EXPECT_TRUE(p->loadingIndicator()->isHidden());
    ASSERT_TRUE(p->isShowingFailure());
    const QSizeF size = platform::imageSizeInPoints(platform::Bundle::image(QStringLiteral("photoNone")));
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(p->failureView()->frame(),
              QRectF(std::floor((320 - size.width()) / 2), std::floor((568 - size.height()) / 2), size.width(),
                     size.height()));
    const double before = p->zoomScale();
    p->handleDoubleTap(QPointF(10, 10));
    EXPECT_DOUBLE_EQ(p->zoomScale(), before);

    // Reused for a photo that has its picture: the failure goes.
    p->prepareForReuse();
    EXPECT_EQ(p->index(), YqZoomingScrollView::kNoIndex);
    p->setPhoto(picture(100, 100));
    EXPECT_FALSE(p->isShowingFailure());
    EXPECT_FALSE(p->photoImageView()->image().isNull());
}

}  // namespace

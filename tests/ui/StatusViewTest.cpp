// The status view's look per code, its frames and reload button, and the class-level
// loading and tip overlays.

#include "ui/KPHubView.h"
#include "ui/KPStatusView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "tests/ui/UiTestSupport.h"

#include <QPointer>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

using StatusViewTest = uitest::UiTest;

// Records how often the view asked for a reload and which view asked, so a test can check both
// that a tap arrives exactly once and that the view passes itself.
struct CountingDelegate : KPStatusViewDelegate {
    int reloads = 0;
    KPStatusView* last = nullptr;
    void reloadRequestData(KPStatusView* statusView) override
    {
        ++reloads;
        last = statusView;
    }
};

// A delegate that answers nothing.
struct SilentDelegate : KPStatusViewDelegate {};

// Being a QObject as well as a delegate, it can be watched for destruction. The reload test needs
// that: it destroys this object while the view still has it as delegate.
class ObjectDelegate : public QObject, public KPStatusViewDelegate {
public:
    int reloads = 0;
    void reloadRequestData(KPStatusView*) override { ++reloads; }
};

TEST_F(StatusViewTest, EachCodeShowsItsPictureAndText)
{
    struct Case {
        int code;
        const char* picture;
        const char* key;
    };
    // Codes 1, 2 and 7 share one picture and text, and -1, which lies outside 0 to 7, gets the
    // same pair. A new code with its own look needs a row here.
    const Case cases[] = {
        {0, "no_network_icon", "sv_network_connect_error"},
        {1, "no_network_icon", "network_connect_timeout"},
        {2, "no_network_icon", "network_connect_timeout"},
        {3, "no_network_icon", "sv_connect_server_error"},
        {4, "res_movie_icon", "request_url_not_exit"},
        {5, "res_movie_icon", "sv_no_responds"},
        {6, "res_movie_icon", "sv_responds_no_data"},
        {7, "no_network_icon", "network_connect_timeout"},
        {-1, "no_network_icon", "network_connect_timeout"},
    };
    for (const Case& c : cases) {
        // The code goes in through the constructor, so each row gets a fresh view. Streaming
        // c.code into the checks names the failing row.
        KPStatusView view(QRectF(0, 0, 320, 504), c.code);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(view.errorCode(), c.code);
        EXPECT_EQ(view.labTitle()->text(), platform::Bundle::localizedString(key)) << c.code;
        // Every text has an entry of its own: a key shown as itself is a missing text.
        EXPECT_NE(view.labTitle()->text(), key) << c.code;
        // The expected picture must load before the comparison below means anything, because two
        // null images compare equal and a missing resource would pass unnoticed.
        const QImage expected = platform::Bundle::image(QString::fromLatin1(c.picture));
        ASSERT_FALSE(expected.isNull()) << c.picture;
        EXPECT_EQ(view.imgView()->image(), expected) << c.code;
        EXPECT_FALSE(view.reloadButton()->isHidden()) << c.code;
        EXPECT_EQ(view.reloadButton()->titleForState(platform::ControlStateNormal), QStringLiteral("重新加载"));
        // A view built with a code has no subtitle label at all, so callers must be ready for null
        // here.
        EXPECT_EQ(view.labSubTitle(), nullptr);
    }
}

TEST_F(StatusViewTest, GroupStandsCentredAQuarterDown)
{
    KPStatusView view(QRectF(0, 0, 320, 504), 4);
    // The picture is 107 wide, so its left edge is (320 - 107) / 2 = 106.5, rounded up to 107.
    EXPECT_EQ(view.imgView()->frame(), QRectF(107, 0, 107, 96));
    const QRectF title = view.labTitle()->frame();
    // The title starts 18 points below the picture (96 + 18 = 114) and keeps 8 points free on both
    // sides, which leaves 320 - 16 = 304 for its width.
    EXPECT_EQ(title.topLeft(), QPointF(8, 114));
    EXPECT_DOUBLE_EQ(title.width(), 304);
    EXPECT_DOUBLE_EQ(title.height(), platform::Font::lineHeight(platform::Font::systemFont(16)));
    const QRectF button = view.reloadButton()->frame();
    // Unlike the picture, the button keeps its half point: (320 - 115) / 2 = 102.5 is not rounded.
    EXPECT_DOUBLE_EQ(button.x(), 102.5);
    // QRectF::bottom() is y plus height, without the one-off of the integer QRect, so the gap is
    // exactly 16 points.
    EXPECT_DOUBLE_EQ(button.y(), title.bottom() + 16);
    EXPECT_EQ(button.size(), QSizeF(115, 30));
    // 0.24 x 504 = 120.96, rounded up.
    EXPECT_DOUBLE_EQ(view.contentView()->frame().y(), 121);
    // The children are placed from y 0 within the group, so the group's height is simply where the
    // button ends. Anything added below the button changes this height.
    EXPECT_DOUBLE_EQ(view.contentView()->frame().height(), button.bottom());
    EXPECT_DOUBLE_EQ(view.contentView()->frame().width(), 320);
    EXPECT_EQ(view.labTitle()->textColor(), QColor(54, 54, 54));
    EXPECT_EQ(view.reloadButton()->titleColorForState(platform::ControlStateNormal), QColor(93, 93, 93));
    // The button's backgrounds stretch by tiling between 5-point caps.
    const platform::ResizableImage normal = view.reloadButton()->backgroundImageForState(platform::ControlStateNormal);
    const platform::ResizableImage tapped =
        view.reloadButton()->backgroundImageForState(platform::ControlStateHighlighted);
    EXPECT_FALSE(normal.isNull());
    EXPECT_FALSE(tapped.isNull());
    // The two states must differ, or a press would give no visible answer.
    EXPECT_NE(normal.image, tapped.image);
    EXPECT_EQ(normal.capInsets, platform::EdgeInsets(0, 5, 0, 5));
    EXPECT_EQ(normal.mode, platform::ImageResizingMode::Tile);
    // An odd width rounds the picture's x up.
    KPStatusView odd(QRectF(0, 0, 300, 400), 0);
    EXPECT_DOUBLE_EQ(odd.imgView()->frame().x(), 97);  // 96.5 rounded up
}

TEST_F(StatusViewTest, MissingPictureKeepsTheLayout)
{
    // An empty directory stands in for the resources, so the lookup made while the view is built
    // finds no picture. The variable belongs to the whole process and therefore has to be put
    // back.
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("KP_RESOURCES");
    qputenv("KP_RESOURCES", empty.path().toLocal8Bit());
    KPStatusView view(QRectF(0, 0, 320, 504), 0);
    // Restored right after construction, before the checks, so that later tests find their
    // pictures again. qgetenv gives an empty array for an unset variable, so an empty value and an
    // unset one both end up unset.
    if (saved.isEmpty())
        qunsetenv("KP_RESOURCES");
    else
        qputenv("KP_RESOURCES", saved);
    EXPECT_TRUE(view.imgView()->image().isNull());
    // The frame is the same as with a picture: the layout uses a fixed size and not the image's
    // own, so the title and button do not move up when the image is null.
    EXPECT_EQ(view.imgView()->frame(), QRectF(107, 0, 107, 96));
    EXPECT_DOUBLE_EQ(view.reloadButton()->frame().x(), 102.5);
}

TEST_F(StatusViewTest, ReloadTapReachesOnlyADelegateThatAnswers)
{
    KPStatusView view(QRectF(0, 0, 320, 504), 2);
    // No delegate: nothing happens.
    view.reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);

    // It compiles without overriding reloadRequestData, so the interface supplies a default body.
    // A tap must get through that default without harm.
    SilentDelegate silent;
    view.setDelegate(&silent);
    view.reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);

    CountingDelegate counting;
    view.setDelegate(&counting);
    view.reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(counting.reloads, 1);
    // The action runs before sendActionsForControlEvents returns, which is why the count and the
    // sender can be read at once.
    EXPECT_EQ(counting.last, &view);
    // The view does not take itself away.
    EXPECT_FALSE(view.isHidden());

    // A delegate that is gone is not called.
    auto object = std::make_unique<ObjectDelegate>();
    // The view gets a plain pointer and the unique_ptr stays the owner, so the reset below
    // destroys the delegate while it is still set.
    view.setDelegate(object.get());
    object.reset();
    // The view must report null by itself, with no setDelegate(nullptr) from the owner. Otherwise
    // the tap that follows would call through a dangling pointer.
    EXPECT_EQ(view.delegate(), nullptr);
    view.reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
}

TEST_F(StatusViewTest, ReloadButtonAnswersARealTap)
{
    platform::Window window;
    window.makeKeyAndVisible();
    auto* view = new KPStatusView(QRectF(0, 0, 320, 504), 0);
    window.addSubview(view);
    CountingDelegate delegate;
    view->setDelegate(&delegate);
    // The tap goes through the test driver and a visible window instead of sending the control
    // event directly. If it cannot be delivered the test stops here, so a count of 0 is not
    // mistaken for a delegate problem.
    ASSERT_TRUE(platform::TestDriver::tap(view->reloadButton()));
    EXPECT_EQ(delegate.reloads, 1);
}

TEST_F(StatusViewTest, SubtitleBelongsToTheBareViewOnly)
{
    // Leaving out the code selects the other form of the view: a subtitle label exists, while
    // title and picture start empty for the caller to fill.
    KPStatusView bare(QRectF(0, 0, 320, 200));
    ASSERT_NE(bare.labSubTitle(), nullptr);
    EXPECT_TRUE(bare.labTitle()->text().isEmpty());
    EXPECT_TRUE(bare.imgView()->image().isNull());
    bare.updateSubTitle(QStringLiteral("还没有看过的影片"));
    EXPECT_EQ(bare.labSubTitle()->text(), QStringLiteral("还没有看过的影片"));
    bare.hideSubTitle();
    EXPECT_TRUE(bare.labSubTitle()->isHidden());

    KPStatusView coded(QRectF(0, 0, 320, 200), 6);
    // With a code there is no subtitle label, so both calls must do nothing instead of reaching
    // through a null pointer. They also must not create the label later.
    coded.updateSubTitle(QStringLiteral("x"));
    coded.hideSubTitle();
    EXPECT_EQ(coded.labSubTitle(), nullptr);
}

// --- KPHubView ---

class HubViewTest : public uitest::UiTest {
protected:
    // Lists the overlays on one view. The tests check the size before calling first(), because
    // first() on an empty list is invalid.
    QList<platform::ProgressHUD*> overlays(platform::View* view) { return platform::ProgressHUD::allHUDsForView(view); }
};

TEST_F(HubViewTest, LoadingOverlayLetsTouchesThroughAndReplacesTheLastOne)
{
    platform::View host(QRectF(0, 0, 320, 480));
    KPHubView::showLoadingToView(&host, QStringLiteral("加载中"));
    ASSERT_EQ(overlays(&host).size(), 1);
    platform::ProgressHUD* first = overlays(&host).first();
    // With interaction off, the overlay does not catch touches meant for the content beneath it.
    EXPECT_FALSE(first->isUserInteractionEnabled());
    EXPECT_EQ(first->minSize(), QSizeF(105, 105));
    EXPECT_EQ(first->mode(), platform::ProgressHUD::Mode::Indeterminate);
    EXPECT_EQ(first->labelText(), QStringLiteral("加载中"));
    EXPECT_TRUE(first->isShown());

    // Asked for while the first overlay is still up. The pointer first is not used from here on,
    // since that overlay is being replaced.
    KPHubView::showLoadingToView(&host, QStringLiteral("再次加载"));
    // The test clock counts milliseconds and moves only when told to. One second gives the
    // outgoing overlay time to leave before the remaining ones are counted.
    platform::Clock::advance(1000);
    ASSERT_EQ(overlays(&host).size(), 1);
    EXPECT_EQ(overlays(&host).first()->labelText(), QStringLiteral("再次加载"));

    KPHubView::hideLoadingView(&host);
    platform::Clock::advance(1000);
    EXPECT_TRUE(overlays(&host).isEmpty());
}

TEST_F(HubViewTest, TipReplacesLoadingAndGoesAfterTwoSeconds)
{
    platform::View host(QRectF(0, 0, 320, 480));
    KPHubView::showLoadingToView(&host, QString());
    KPHubView::showTipToView(&host, QStringLiteral("已复制到剪贴板"));
    // Half a second is enough for the loading overlay to go, yet well inside the tip's own
    // lifetime.
    platform::Clock::advance(500);
    ASSERT_EQ(overlays(&host).size(), 1);
    platform::ProgressHUD* tip = overlays(&host).first();
    EXPECT_EQ(tip->mode(), platform::ProgressHUD::Mode::Text);
    EXPECT_EQ(tip->detailsLabelText(), QStringLiteral("已复制到剪贴板"));
    // The tip's text sits in the details label, which has to use the main label's font.
    EXPECT_EQ(tip->detailsLabelFont(), tip->labelFont());
    EXPECT_EQ(tip->minSize(), QSizeF(140, 60));
    EXPECT_FALSE(tip->isUserInteractionEnabled());

    platform::Clock::advance(1000);  // 1.5 s after the tip
    EXPECT_EQ(overlays(&host).size(), 1);
    // This makes 2.5 s in total. Together with the check at 1.5 s it brackets the two-second
    // lifetime without depending on the exact moment of removal.
    platform::Clock::advance(1000);
    EXPECT_TRUE(overlays(&host).isEmpty());

    // A loading overlay after a tip replaces it.
    KPHubView::showTipToView(&host, QStringLiteral("提示"));
    KPHubView::showLoadingToView(&host, QString());
    // One second is shorter than a tip lives, so the tip's absence shows that it was replaced and
    // did not merely run out.
    platform::Clock::advance(1000);
    ASSERT_EQ(overlays(&host).size(), 1);
    EXPECT_EQ(overlays(&host).first()->mode(), platform::ProgressHUD::Mode::Indeterminate);
}

TEST_F(HubViewTest, NullViewsAndEmptyViewsAreLeftAlone)
{
    // These three calls have no result to check; the test passes if they return without touching
    // the null view.
    KPHubView::showLoadingToView(nullptr, QStringLiteral("x"));
    KPHubView::showTipToView(nullptr, QStringLiteral("x"));
    KPHubView::hideLoadingView(nullptr);
    platform::View host(QRectF(0, 0, 100, 100));
    auto* child = new platform::View(QRectF(0, 0, 10, 10), &host);
    // The host has no overlay, so there is nothing to hide. Comparing the whole subview list below
    // shows that ordinary children are not removed by mistake.
    KPHubView::hideLoadingView(&host, false);
    EXPECT_EQ(host.subviews(), QList<platform::View*>{child});
}

TEST_F(HubViewTest, DefaultViewIsTheLastWindow)
{
    platform::Window first;
    // Construction order decides the outcome: with no view given, the overlay goes to the window
    // created last, although neither window was made key or visible.
    platform::Window last;
    KPHubView::showLoadingView(QStringLiteral("请稍候"));
    EXPECT_TRUE(overlays(&first).isEmpty());
    ASSERT_EQ(overlays(&last).size(), 1);
    EXPECT_EQ(overlays(&last).first()->labelText(), QStringLiteral("请稍候"));
    KPHubView::showTipMessage(QStringLiteral("完成"));
    // The tip picks the same default window, so it replaces the loading overlay there. The wait
    // lets the old one leave before the count.
    platform::Clock::advance(500);
    ASSERT_EQ(overlays(&last).size(), 1);
    EXPECT_EQ(overlays(&last).first()->detailsLabelText(), QStringLiteral("完成"));
}

}  // namespace

// The stills screens fed by the service stand-in: the photo browser on a still with
// its bars shown and faded, zoomed in, while a still loads and when one fails, its
// long-press sheet and the saved check mark; the stills grid; the storyline page and
// its quick-select wheel.

#include "Screens.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPEpisodeView.h"
#include "album/KPGridViewController.h"
#include "album/KPStorylineViewController.h"
#include "album/KPAlbumViewController.h"
#include "album/photos/KPAlbumPhotos.h"
#include "album/photos/YqPhotoBrowser.h"
#include "album/photos/YqZoomingScrollView.h"

#include "platform/image/ImageDownloader.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/CircularProgressView.h"
#include "platform/ui/views/ImageView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <memory>

using namespace screens;

namespace {

StandIn* standIn()
{
    static std::unique_ptr<StandIn> running;
    static bool tried = false;
    return startOnce(running, tried);
}

// A picture the stand-in draws, by its name and size.
QString picture(const QString& name, int width, int height, const QString& query = {})
{
    // RemovePath drops the whole path of the control root and keeps scheme, host and port, which
    // gives the base for the picture addresses.
    const QString origin =
        QUrl(standIn()->ports().value(QStringLiteral("controlRoot")).toString()).adjusted(QUrl::RemovePath).toString();
    // A name of "still-1003-9" at 640 by 1136 becomes /pictures/still-1003-9_640x1136.jpg under
    // the origin. The query is appended after the arg calls, so a percent sign in it cannot be
    // taken for a place marker.
    return QStringLiteral("%1/pictures/%2_%3x%4.jpg").arg(origin, name).arg(width).arg(height) +
           (query.isEmpty() ? QString() : QStringLiteral("?") + query);
}

// Pushes the album page and waits for the sections named.
KPAlbumViewController* openAlbum(KPNavigationController* navigation, const QString& albumId,
                                 const QSet<QString>& sections)
{
    // The status bar belongs to the shared application, so each look that opens an album first
    // puts it back to shown, whatever the look before did with it.
    platform::Application::shared().setStatusBarHidden(false);
    auto* page = new KPAlbumViewController(albumId);
    // The set of names is shared because the connection lasts as long as the page and can fire
    // after this function has returned; a reference to a local would dangle by then. Connecting
    // before the push means that no section is missed. The signal's second argument is ignored, so
    // a section counts as soon as it is reported.
    auto seen = std::make_shared<QSet<QString>>();
    QObject::connect(page->control(), &KPAlbumControl::sectionLoaded, page,
                     [seen](const QString& name, bool) { seen->insert(name); });
    navigation->pushViewController(page, false);
    platform::TestDriver::layoutAll();
    // This is a subset test: with {"stills"} asked for, having seen "videos" and "stills" is
    // enough. The page is returned even if the wait fails.
    expect(QStringLiteral("the album's sections %1").arg(QStringList(sections.cbegin(), sections.cend()).join(u',')),
           [&] { return seen->contains(sections); });
    return page;
}

// The browser is presented inside its own navigation controller. Null covers both nothing being
// presented and something else being on top, since qobject_cast passes null through.
YqPhotoBrowser* shownBrowser(KPNavigationController* navigation)
{
    auto* shown = qobject_cast<platform::NavigationController*>(navigation->presentedViewController());
    return shown ? qobject_cast<YqPhotoBrowser*>(shown->topViewController()) : nullptr;
}

// The browser over the album page at index, with its picture (or its end) there.
YqPhotoBrowser* openBrowser(KPNavigationController* navigation, const QString& albumId, qint64 index,
                            bool waitForPicture = true)
{
    // The stills section must be in before an index is shown, because the index refers to those
    // stills. It must not be negative either, as it is converted to an unsigned number for the
    // lookup below.
    KPAlbumViewController* page = openAlbum(navigation, albumId, {QStringLiteral("stills")});
    page->control()->displayPhotoToIndex(index);
    YqPhotoBrowser* browser = shownBrowser(navigation);
    if (!browser) {
        fail(QStringLiteral("the photo browser"));
        return nullptr;
    }
    // Skipped for a still that is meant to stay half loaded, as neither end would come.
    if (waitForPicture) {
        // The page at the index is looked up again on each try because it may not exist yet. A
        // failure ends the wait as well as a picture does, which lets the look of a failed still
        // use the same path.
        expect(QStringLiteral("the still or its failure"), [&] {
            YqZoomingScrollView* shown = browser->pageDisplayedAtIndex(quint64(index));
            return shown && (!shown->photoImageView()->image().isNull() || shown->isShowingFailure());
        });
    }
    platform::TestDriver::layoutAll();
    return browser;
}

// One address stands for all four sizes, so whichever size the client picks, it meets the same
// delay or broken picture.
QJsonObject still(const QString& large, const QString& caption)
{
    return QJsonObject{{QStringLiteral("image"), large},          {QStringLiteral("image_640x1136"), large},
                       {QStringLiteral("image_1920x1080"), large}, {QStringLiteral("image_350x350"), large},
                       {QStringLiteral("introduce"), caption}};
}

// The next stills reply of the album holds these stills.
void serveStills(const QString& albumId, const QJsonArray& stills)
{
    // The fault call is used with status 200, so the client sees an ordinary successful reply with
    // the data given here. It has to be set before the album is opened, since opening it is what
    // loads the stills. The count is taken from the array, so the two agree.
    standIn()->control(QStringLiteral("album/fault"),
                       {{QStringLiteral("path"), QStringLiteral("album/%1/stagephoto_list").arg(albumId)},
                        {QStringLiteral("status"), 200},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("count"), stills.size()},
                                                             {QStringLiteral("next"), QString()},
                                                             {QStringLiteral("results"), stills}}}});
}

}  // namespace

SCREENS_SET(stills)
{
    if (!standIn()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    const QString series = QStringLiteral("1031");
    shots.shoot(QStringLiteral("stills_browser"), [&](platform::Window*, KPNavigationController* navigation) {
        openBrowser(navigation, series, 2);
    });
    // The bars are hidden only after openBrowser has waited for the still, so the picture is there
    // without them.
    shots.shoot(QStringLiteral("stills_browser_bare"), [&](platform::Window*, KPNavigationController* navigation) {
        if (YqPhotoBrowser* browser = openBrowser(navigation, series, 3))
            browser->hideControls();
    });
    shots.shoot(QStringLiteral("stills_browser_zoomed"), [&](platform::Window*, KPNavigationController* navigation) {
        YqPhotoBrowser* browser = openBrowser(navigation, series, 1);
        // The lookup can give null even with a browser open, so both cases skip the gesture.
        if (YqZoomingScrollView* page = browser ? browser->pageDisplayedAtIndex(1) : nullptr) {
            // The bars go before the pinch, leaving only the enlarged still. The zoom follows from
            // the two spans passed below: 250 / 100 = 2.5.
            browser->hideControls();
            // Two and a half times, about the lit windows of the skyline.
            platform::TestDriver::pinch(page, QPointF(120, 360), 100, 250);
            platform::TestDriver::layoutAll();
        }
    });
    shots.shoot(QStringLiteral("stills_browser_loading"), [&](platform::Window*, KPNavigationController* navigation) {
        // Half the picture after a moment, the rest much later: the ring stops half way.
        serveStills(QStringLiteral("1003"),
                    {still(picture(QStringLiteral("still-1003-9"), 640, 1136,
                                              QStringLiteral("delay=300&chunk=6000")),
                           QStringLiteral("《星海远航》剧照之9：舰队穿过星云，驶向未知的航道。"))});
        // Declared before the browser opens, because the still's second half is outstanding when
        // the picture is taken.
        showsPendingReply();
        // The album was given a single still, hence index 0. The usual wait is turned off, and
        // progress above zero is awaited instead, which shows that the first part has arrived.
        YqPhotoBrowser* browser = openBrowser(navigation, QStringLiteral("1003"), 0, false);
        if (YqZoomingScrollView* page = browser ? browser->pageDisplayedAtIndex(0) : nullptr)
            expect(QStringLiteral("the still half loaded"),
                   [page] { return page->loadingIndicator()->progress() > 0; });
    });
    // The broken picture ends openBrowser's wait through isShowingFailure(), so no further wait is
    // needed.
    shots.shoot(QStringLiteral("stills_browser_failed"), [&](platform::Window*, KPNavigationController* navigation) {
        serveStills(QStringLiteral("1003"),
                    {still(picture(QStringLiteral("still-1003-8"), 640, 1136, QStringLiteral("broken=1")),
                           QStringLiteral("《星海远航》剧照之8：船员们在观测舱里守望第一颗新星。"))});
        openBrowser(navigation, QStringLiteral("1003"), 0);
    });
    shots.shoot(QStringLiteral("stills_browser_save_sheet"), [&](platform::Window*, KPNavigationController* navigation) {
        YqPhotoBrowser* browser = openBrowser(navigation, series, 0);
        YqZoomingScrollView* page = browser ? browser->pageDisplayedAtIndex(0) : nullptr;
        // The press is sent to the page's window, so a page that is not in one cannot be used.
        if (!page || !page->window())
            return;
        // The press is held on the real clock: the tool's clock is not virtual.
        const QPointF finger = page->convertPointToView(page->bounds().center(), nullptr);
        // Press and release use the same point, with the pause between them, so the gesture is a
        // long press and neither a tap nor a drag.
        platform::TestDriver::press(page->window(), finger);
        pause(700);
        platform::TestDriver::release(page->window(), finger);
        expect(QStringLiteral("the save sheet"), [] { return platform::ActionSheet::topSheet() != nullptr; });
        pause(300);
    });
    shots.shoot(QStringLiteral("stills_browser_saved"), [&](platform::Window*, KPNavigationController* navigation) {
        // Granted before saving, so that the save does not depend on a permission still to be
        // given. The status is set globally and is not put back here.
        platform::photos::PhotoAlbum::setAuthorizationStatus(platform::photos::AuthorizationStatus::Authorized);
        YqPhotoBrowser* browser = openBrowser(navigation, series, 0);
        if (!browser)
            return;
        browser->savePhoto();
        // The exact text is compared, so a different message on the same indicator, such as one
        // about progress or an error, does not end the wait.
        expect(QStringLiteral("the saved check mark"),
               [browser] { return browser->progressHUD()->labelText() == QStringLiteral("已保存到系统相册"); });
    });
    shots.shoot(QStringLiteral("stills_grid"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1001"), {QStringLiteral("stills")});
        // The grid is reached through the album's own "more" action, which is why the stills
        // section is awaited first.
        page->control()->tapMoreAction();
        platform::TestDriver::layoutAll();
        // No active task is only meaningful once the downloads have begun. The layout pass before
        // this gives the thumbnails a chance to ask for their pictures; without it the count could
        // be zero from the start.
        expect(QStringLiteral("the thumbnails"),
               [] { return platform::ImageDownloader::shared().activeTaskCount() == 0; });
        pause(600);  // the thumbnails' fade-in
    });
    // Shared by the two storyline looks. It sends the button's touch-up event, so the page opens
    // by the same route as a tap. The button is in the episode view, so the videos section is
    // awaited before it is used. Gives null, after reporting a failure, when another screen is on
    // top.
    auto storyline = [&](KPNavigationController* navigation) -> KPStorylineViewController* {
        KPAlbumViewController* page = openAlbum(navigation, series, {QStringLiteral("videos")});
        page->detailsView()->episodeView()->plotDetailsBtn()->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        platform::TestDriver::layoutAll();
        auto* shown = qobject_cast<KPStorylineViewController*>(navigation->topViewController());
        if (!shown)
            fail(QStringLiteral("the storyline page"));
        return shown;
    };
    shots.shoot(QStringLiteral("stills_storyline"), [&](platform::Window*, KPNavigationController* navigation) {
        storyline(navigation);
    });
    shots.shoot(QStringLiteral("stills_storyline_picker"), [&](platform::Window*, KPNavigationController* navigation) {
        if (KPStorylineViewController* page = storyline(navigation)) {
            page->btnAction();
            pause(400);
            // The result is used here because the next line goes through the picker, which would
            // be null if the wheel had not come up.
            if (expect(QStringLiteral("the quick-select wheel"), [page] { return page->picker() != nullptr; }))
                page->picker()->pickView()->selectRow(4, 0);
        }
    });
}

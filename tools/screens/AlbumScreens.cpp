// The album page fed by the service stand-in: a film at rest and scrolled open, and
// a series with its episode grid.

#include "Screens.h"

#ifdef CINEMA_STANDIN_PATH

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPEpisodeView.h"
#include "tests/support/StandIn.h"

#include "platform/image/ImageDownloader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace screens;

namespace {

testsupport::StandIn* standIn()
{
    static std::unique_ptr<testsupport::StandIn> running;
    if (!running) {
        running = std::make_unique<testsupport::StandIn>();
        QString error;
        if (!running->start(&error))
            std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
    }
    return running->isRunning() ? running.get() : nullptr;
}

void spinUntil(const std::function<bool()>& done, int timeoutMs = 8000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// Pushes the album page and waits for the sections named and for the pictures.
KPAlbumViewController* openAlbum(KPNavigationController* navigation, const QString& albumId,
                                 const QSet<QString>& sections)
{
    auto* page = new KPAlbumViewController(albumId);
    auto seen = std::make_shared<QSet<QString>>();
    QObject::connect(page->control(), &KPAlbumControl::sectionLoaded, page,
                     [seen](const QString& name, bool) { seen->insert(name); });
    navigation->pushViewController(page, false);
    platform::TestDriver::layoutAll();
    spinUntil([&] { return seen->contains(sections); });
    // Pictures arrive after the replies that name them.
    spinUntil([] { return platform::ImageDownloader::shared().activeTaskCount() == 0; }, 4000);
    // The blurred copy, and the end of the body's entry bounce.
    spinUntil([page] { return !page->backgroundPhotoWithImageEffects()->image().isNull(); }, 4000);
    spinUntil([] { return false; }, 1000);
    platform::TestDriver::layoutAll();
    return page;
}

}  // namespace

SCREENS_SET(album)
{
    if (!standIn())
        return;
    const QSet<QString> film{QStringLiteral("follow"), QStringLiteral("stills"), QStringLiteral("series")};
    shots.shoot(QStringLiteral("album_film_top"), [&](platform::Window*, KPNavigationController* navigation) {
        openAlbum(navigation, QStringLiteral("1003"), film);
    });
    shots.shoot(QStringLiteral("album_film_open"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1003"), film);
        page->scrollView()->setContentOffset(QPointF(0, page->scrollView()->defaultContentInset()));
        spinUntil([] { return false; }, 200);
    });
    shots.shoot(QStringLiteral("album_film_details"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1003"), film);
        page->scrollView()->setContentOffset(QPointF(0, page->scrollView()->defaultContentInset() + 300));
        spinUntil([] { return false; }, 200);
    });
    shots.shoot(QStringLiteral("album_series_episodes"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(
            navigation, QStringLiteral("1031"), {QStringLiteral("follow"), QStringLiteral("stills")});
        const double episodesTop = page->detailsView()->episodeView()->frame().top();
        page->scrollView()->setContentOffset(
            QPointF(0, page->scrollView()->defaultContentInset() + episodesTop - 40));
        spinUntil([] { return false; }, 200);
    });
}

#endif

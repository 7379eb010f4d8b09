#pragma once
// Tests of the stills screens against the service stand-in: the album page's fixture
// (a window with a navigation stack, pages opened there), plus helpers that open an
// album with its stills, find the browser it presents and wait for pictures.

#include "album/photos/KPAlbumPhotos.h"
#include "album/photos/YqPhotoBrowser.h"
#include "album/photos/YqZoomingScrollView.h"
#include "tests/album/AlbumPageFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controllers/NavigationController.h"

#include <QJsonArray>
#include <QJsonObject>

namespace stillstest {

class StillsFixture : public albumtest::AlbumPageFixture {
protected:
    // The page once its stills came; null (a failure reported) when they never do.
    KPAlbumViewController* openStills(const QString& albumId)
    {
        KPAlbumViewController* album = openId(albumId);
        return waitForSections(album, {QStringLiteral("stills")}) ? album : nullptr;
    }
    // The browser shown over the window's stack, or null.
    YqPhotoBrowser* shownBrowser() const
    {
        auto* shown = qobject_cast<platform::NavigationController*>(m_navigation->presentedViewController());
        return shown ? qobject_cast<YqPhotoBrowser*>(shown->topViewController()) : nullptr;
    }
    static bool waitForPicture(YqPhotoBrowser* browser, quint64 index, int timeoutMs = 8000)
    {
        return testsupport::waitUntil(
            [&] {
                YqZoomingScrollView* page = browser ? browser->pageDisplayedAtIndex(index) : nullptr;
                return page && !page->photoImageView()->image().isNull();
            },
            timeoutMs);
    }
    // A still of the stills reply with these pictures and caption.
    static QJsonObject still(const QString& large, const QString& thumb, const QJsonValue& caption)
    {
        return QJsonObject{{QStringLiteral("image"), large},
                           {QStringLiteral("image_640x1136"), large},
                           {QStringLiteral("image_1920x1080"), large},
                           {QStringLiteral("image_350x350"), thumb},
                           {QStringLiteral("introduce"), caption}};
    }
    // The next stills reply for albumId holds these stills.
    static void serveStills(const QString& albumId, const QJsonArray& stills)
    {
        albumFault(QStringLiteral("album/%1/stagephoto_list").arg(albumId),
                   {{QStringLiteral("status"), 200},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("count"), stills.size()},
                                                         {QStringLiteral("next"), QString()},
                                                         {QStringLiteral("results"), stills}}}});
    }
    static QString pictureUrl(const QString& name, int width, int height, const QString& query = {})
    {
        return standIn().httpUrl(QStringLiteral("/pictures/%1_%2x%3.jpg").arg(name).arg(width).arg(height)) +
               (query.isEmpty() ? QString() : QStringLiteral("?") + query);
    }
};

}  // namespace stillstest

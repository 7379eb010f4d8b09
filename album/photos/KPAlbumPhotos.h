#pragma once
// The album page's stills as the photo browser and the stills grid show them: one
// photo per still (its large picture, its introduction as the caption) and one
// thumbnail per still, made from the stills the page holds now each time they are
// asked for, so a replaced list shows at once and never leaves the grid empty. When
// the stills reply pages, the next pages are fetched on request and follow the first.
// It presents the browser (from the album page or the grid page) and answers it and
// its caption bars. Owned by the album page's logic object; main thread.

#include "album/KPAlbumControl.h"
#include "album/KPStagephotoModel.h"
#include "album/photos/YqCaptionView.h"
#include "album/photos/YqPhotoBrowser.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class KPViewController;

class KPAlbumPhotos final : public QObject, public YqPhotoBrowserDelegate, public YqCaptionViewDelegate {
    Q_OBJECT
public:
    explicit KPAlbumPhotos(KPAlbumControl* control);

    // The stills' records: the page's, then those of the pages fetched here.
    [[nodiscard]] QList<KPAlbumControl::Photo> photoRecords();
    [[nodiscard]] QList<KPAlbumControl::Photo> thumbRecords();
    [[nodiscard]] QList<std::shared_ptr<YqPhoto>> photos();
    [[nodiscard]] QList<std::shared_ptr<YqPhoto>> thumbs();

    // Whether the stills reply names a further page (an http or https link).
    [[nodiscard]] bool hasNextPage();
    [[nodiscard]] bool isLoadingNextPage() const { return m_loading; }
    // Fetches the next page through requester's client (so it dies with that
    // screen); done hears whether stills were added. False when there is nothing to
    // fetch or a fetch runs.
    bool loadNextPage(KPViewController* requester, std::function<void(bool added)> done);

    // A new browser at index, presented over presenting (the album page or the grid
    // page) inside a navigation controller of its own.
    YqPhotoBrowser* viewController_displayPhotoToIndex(platform::ViewController* presenting, qint64 index);

    // YqPhotoBrowserDelegate
    quint64 numberOfPhotosInPhotoBrowser(YqPhotoBrowser* browser) override;
    std::shared_ptr<YqPhoto> photoBrowser_photoAtIndex(YqPhotoBrowser* browser, quint64 index) override;
    std::optional<YqCaptionView*> photoBrowser_captionViewForPhotoAtIndex(YqPhotoBrowser* browser,
                                                                         quint64 index) override;
    void photoBrowser_didDisplayPhotoAtIndex(YqPhotoBrowser* browser, quint64 index) override;
    bool photoBrowserDidFinishModalPresentation(YqPhotoBrowser* browser) override;
    // YqCaptionViewDelegate: back to the album page, past the grid page when the
    // browser was opened from it.
    void YqCaptionView_didTapActionBtn(YqCaptionView* captionView, platform::Button* button) override;

private:
    // Drops the fetched pages when the page's own list has been replaced.
    void dropStalePages();
    static void refresh(QList<std::shared_ptr<YqPhoto>>& objects, QList<KPAlbumControl::Photo>& built,
                        const QList<KPAlbumControl::Photo>& records);

    QPointer<KPAlbumControl> m_control;
    QList<KPAlbumControl::Photo> m_base;  // the page's list the fetched pages follow
    QList<KPStagephotoModel> m_moreStills;
    QString m_next;
    bool m_fetched = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    QList<KPAlbumControl::Photo> m_builtPhotos;
    QList<std::shared_ptr<YqPhoto>> m_photoObjects;
    QList<KPAlbumControl::Photo> m_builtThumbs;
    QList<std::shared_ptr<YqPhoto>> m_thumbObjects;
};

/*
 * Joins the album page's own stills with further pages fetched here, and serves both as photos to
 * the browser and the grid. The record methods rebuild plain records from the current lists, and
 * refresh turns them into photo objects, reusing those that still match. Before the lists or the
 * next link are read, dropStalePages discards fetched pages that followed a list since replaced. A
 * generation number keeps replies to a discarded fetch from being added. The rest presents the
 * browser and answers its callbacks.
 */
#include "album/photos/KPAlbumPhotos.h"

#include "album/KPAlbumViewController.h"
#include "album/KPGridViewController.h"
#include "album/KPStagephotoListModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "ui/KPViewController.h"

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

namespace {

// Requires a host as well as the scheme, so an empty link or a relative one such as
// "/stills?page=2" counts as no next page.
bool isWebLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

KPAlbumPhotos::KPAlbumPhotos(KPAlbumControl* control) : QObject(control), m_control(control) {}

void KPAlbumPhotos::dropStalePages()
{
    // Works by comparing the page's present records with m_base, the copy taken when the first
    // further page was requested. A list replaced while that first request ran is therefore
    // noticed too, on the first check after its reply.
    if (!m_fetched || !m_control || m_control->photos() == m_base)
        return;
    m_fetched = false;
    m_moreStills.clear();
    m_next.clear();
    m_loading = false;
    // Makes a fetch still under way stale. m_loading is cleared above, so a new fetch can start
    // without waiting for the old reply, and that reply then finds a different number and changes
    // nothing.
    ++m_generation;
}

QList<KPAlbumControl::Photo> KPAlbumPhotos::photoRecords()
{
    dropStalePages();
    QList<KPAlbumControl::Photo> records = m_control ? m_control->photos() : QList<KPAlbumControl::Photo>();
    // Fetched stills follow the page's own in the order they arrived, and thumbRecords does the
    // same, so an index found in the grid names the same still in the browser as long as the
    // control's two lists run in parallel.
    for (const KPStagephotoModel& still : std::as_const(m_moreStills))
        records.append(KPAlbumControl::Photo{still.image_640x1136, still.introduce});
    return records;
}

QList<KPAlbumControl::Photo> KPAlbumPhotos::thumbRecords()
{
    dropStalePages();
    QList<KPAlbumControl::Photo> records = m_control ? m_control->thumbs() : QList<KPAlbumControl::Photo>();
    for (const KPStagephotoModel& still : std::as_const(m_moreStills))
        records.append(KPAlbumControl::Photo{still.image_350x350, QString()});
    return records;
}

void KPAlbumPhotos::refresh(QList<std::shared_ptr<YqPhoto>>& objects, QList<KPAlbumControl::Photo>& built,
                            const QList<KPAlbumControl::Photo>& records)
{
    // objects and built run in parallel: built holds the record each photo was made from. When
    // nothing has changed the same objects stay in use, which makes repeated calls from the
    // browser cheap.
    if (records == built && objects.size() == records.size())
        return;
    QList<std::shared_ptr<YqPhoto>> fresh;
    fresh.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // A still that is the same keeps its photo (and a picture it may hold).
        if (i < built.size() && i < objects.size() && built.at(i) == records.at(i)) {
            // Matching is by position. Going from A, B to A, B, C keeps two photos and makes one;
            // going from A, B to X, A, B makes all three anew.
            fresh.append(objects.at(i));
            continue;
        }
        auto photo = YqPhoto::photoWithURL(records.at(i).photoURL);
        photo->setCaption(records.at(i).caption);
        fresh.append(photo);
    }
    objects = fresh;
    built = records;
}

QList<std::shared_ptr<YqPhoto>> KPAlbumPhotos::photos()
{
    refresh(m_photoObjects, m_builtPhotos, photoRecords());
    return m_photoObjects;
}

QList<std::shared_ptr<YqPhoto>> KPAlbumPhotos::thumbs()
{
    refresh(m_thumbObjects, m_builtThumbs, thumbRecords());
    return m_thumbObjects;
}

bool KPAlbumPhotos::hasNextPage()
{
    dropStalePages();
    // Once a page has been fetched, its link decides, even if it is empty. The control's list
    // still names the page already loaded, and using it again would add the same stills twice.
    if (m_fetched)
        return isWebLink(m_next);
    if (!m_control)
        return false;
    const auto& list = m_control->stagephotoListModel();
    return list && isWebLink(list->next);
}

bool KPAlbumPhotos::loadNextPage(KPViewController* requester, std::function<void(bool added)> done)
{
    // hasNextPage also drops stale pages, so m_fetched is up to date below. When it is still
    // false, the true result has proved that m_control and its list exist, which the next line
    // relies on.
    if (!requester || m_loading || !hasNextPage())
        return false;
    const QString link = m_fetched ? m_next : m_control->stagephotoListModel()->next;
    // Taken for the first further page alone; later pages extend the same base list.
    if (!m_fetched)
        m_base = m_control->photos();
    m_loading = true;
    const quint64 generation = m_generation;
    QPointer<KPAlbumPhotos> self(this);
    // Shared ending for success and failure. If this object has gone or the generation has moved
    // on, done is not called at all, so a caller must not count on hearing back. m_loading is
    // cleared before done runs, so done may ask for another page straight away.
    auto finish = [self, generation, done](bool added) {
        if (!self || self->m_generation != generation)
            return;
        self->m_loading = false;
        if (done)
            done(added);
    };
    requester->dataSource()->GET(
        link,
        [self, generation, finish](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || self->m_generation != generation)
                return;
            // A refused reply or a failed request leaves the stills and the next link as they
            // were, so a later call asks for the same page again.
            if (!KPAFDataSource::statusIsNormal(reply)) {
                finish(false);
                return;
            }
            const KPStagephotoListModel page(KPJson::object(reply.toObject(), QLatin1StringView("data")));
            // The state is complete before finish tells the caller, who can then read the longer
            // list from within done. A page without stills still moves the link on but reports
            // false.
            self->m_fetched = true;
            self->m_moreStills.append(page.results);
            // A page that names itself again would loop: it ends the list.
            self->m_next = page.next == self->m_next ? QString() : page.next;
            finish(!page.results.isEmpty());
        },
        [finish](platform::RequestOperation*, const platform::Error&) { finish(false); });
    return true;
}

YqPhotoBrowser* KPAlbumPhotos::viewController_displayPhotoToIndex(platform::ViewController* presenting, qint64 index)
{
    if (!presenting)
        return nullptr;
    auto* browser = new YqPhotoBrowser(this);
    browser->setDisplayActionButton(false);
    browser->setDisplayNavArrows(false);
    browser->setDisplaySelectionButtons(false);
    browser->setAlwaysShowControls(false);
    browser->setZoomPhotosToFill(true);
    browser->setWantsFullScreenLayout(true);
    browser->setEnableGrid(false);
    browser->setStartOnGrid(false);
    browser->setEnableSwipeToDismiss(false);
    // A negative index opens the first photo. An index past the end is passed on unchanged.
    browser->setCurrentPhotoIndex(index < 0 ? 0 : quint64(index));
    if (m_control && m_control->albumModel())
        browser->setSavedPhotoTitle(m_control->albumModel()->name);
    auto* navigation = new platform::NavigationController(browser);
    navigation->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    presenting->presentViewController(navigation, true);
    return browser;
}

quint64 KPAlbumPhotos::numberOfPhotosInPhotoBrowser(YqPhotoBrowser*)
{
    // Counting the records avoids building photo objects. photos() makes one object per record, so
    // the two agree.
    return quint64(photoRecords().size());
}

std::shared_ptr<YqPhoto> KPAlbumPhotos::photoBrowser_photoAtIndex(YqPhotoBrowser*, quint64 index)
{
    const QList<std::shared_ptr<YqPhoto>> list = photos();
    // The list may have shrunk since the browser last asked for the count, so an index beyond it
    // gets null.
    return index < quint64(list.size()) ? list.at(qsizetype(index)) : nullptr;
}

std::optional<YqCaptionView*> KPAlbumPhotos::photoBrowser_captionViewForPhotoAtIndex(YqPhotoBrowser*, quint64 index)
{
    const QList<std::shared_ptr<YqPhoto>> list = photos();
    // Follows the same bounds rule as the photo itself. The title is the album's name, and is left
    // alone when there is no album.
    auto* caption = new YqCaptionView(index < quint64(list.size()) ? list.at(qsizetype(index)) : nullptr);
    caption->setDelegate(this);
    if (m_control && m_control->albumModel())
        caption->titleLabel()->setText(m_control->albumModel()->name);
    return caption;
}

void KPAlbumPhotos::photoBrowser_didDisplayPhotoAtIndex(YqPhotoBrowser*, quint64) {}

bool KPAlbumPhotos::photoBrowserDidFinishModalPresentation(YqPhotoBrowser*)
{
    // The browser is dismissed through the album page, whichever page presented it. With that page
    // gone there is nothing to dismiss.
    if (KPAlbumViewController* page = m_control ? m_control->vc() : nullptr)
        page->dismissViewController(true);
    return true;
}

void KPAlbumPhotos::YqCaptionView_didTapActionBtn(YqCaptionView*, platform::Button*)
{
    KPAlbumViewController* page = m_control ? m_control->vc() : nullptr;
    if (!page)
        return;
    platform::NavigationController* navigation = page->navigationController();
    // A grid page on top of the stack means the browser was opened from it, so both have to go.
    // The browser leaves without animation and the grid is popped with one in the completion, so
    // the user sees a single move back to the album page.
    if (navigation && qobject_cast<KPGridViewController*>(navigation->topViewController())) {
        // The completion may run after the navigation controller has been destroyed, hence the
        // guarded pointer.
        QPointer<platform::NavigationController> stack(navigation);
        page->dismissViewController(false, [stack] {
            if (stack)
                stack->popViewController(true);
        });
        return;
    }
    page->dismissViewController(true);
}

#include "moc_KPAlbumPhotos.cpp"

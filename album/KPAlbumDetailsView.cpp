/*
 * Keeps the album page's sections in step with records that may arrive in any order. Each typed
 * overload fills its own section and then calls restack(), which works out the lower tops again
 * from the sections' current heights, so a late reply pushes down what lies below it. The album
 * overload alone places the upper sections, because their heights come from the album record. The
 * body's own height is a result of this pass, and the page's controller reads it afterwards to
 * size the scroll content.
 */
#include "album/KPAlbumDetailsView.h"

#include "album/KPAlbumCollectionView.h"
#include "album/KPAlbumCommentView.h"
#include "album/KPAlbumDetailsIntroView.h"
#include "album/KPAlbumRecommendModel.h"
#include "album/KPEditorRecommendsView.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoCollectionView.h"
#include "album/KPStagephotoListModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPPosterView.h"
#include "service/KPJson.h"
#include "service/KPVariantList.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/Touch.h"

namespace {

// Moves the view without resizing it: moveTop() keeps the height, whereas QRectF::setTop() would
// move one edge and stretch or shrink the section.
void setTop(platform::View* view, double top)
{
    QRectF frame = view->frame();
    frame.moveTop(top);
    view->setFrame(frame);
}

}  // namespace

KPAlbumDetailsView::KPAlbumDetailsView(const QRectF& frame, KPAlbumDetailsControll* controll,
                                       platform::View* superview)
    : platform::View(frame, superview), m_controll(controll)
{
    const double width = frame.width();
    // Sections are created 0 high; a height above 0 later serves as the sign that a section has
    // content.
    m_titleView = new KPAlbumDetailsTitleView(QRectF(8, 0, width, 0), this);
    m_editorView = new KPEditorRecommendsView(QRectF(8, 0, width, 0), this);
    m_introView = new KPAlbumDetailsIntroView(QRectF(8, 0, width - 8, 0), this);
    m_episodeView = new KPEpisodeView(QRectF(8, 0, width - 8, 0), this);
    m_starView = new KPAlbumCollectionView(QRectF(0, 0, width, 0), QStringLiteral("KPStarCollectionViewCell"),
                                           QStringLiteral("相关明星"), controll, this);
    m_seriesView = new KPAlbumCollectionView(QRectF(0, 0, width, 0), QStringLiteral("KPSeriesCollectionViewCell"),
                                             QStringLiteral("系列"), controll, this);
    m_recommendView = new KPAlbumCollectionView(QRectF(0, 0, width, 0),
                                                QStringLiteral("KPRecommendCollectionViewCell"),
                                                QStringLiteral("相关推荐"), controll, this);
    m_stagephotoView = new KPStagephotoCollectionView(
        QRectF(0, 0, width, 0), QStringLiteral("KPStagephotoCollectionViewCell"), QStringLiteral("剧照"), controll, this);
    m_commentView = new KPAlbumCommentView(QRectF(0, 0, width, 0), this);

    // These sections change height when they are filled, and Redraw asks for fresh drawing at the
    // new size instead of a stretched old picture.
    for (platform::View* section : std::initializer_list<platform::View*>{
             m_titleView, m_introView, m_episodeView, m_starView, m_seriesView, m_recommendView, m_stagephotoView})
        section->setContentMode(platform::ContentMode::Redraw);
    m_titleView->setDelegate(controll);
    m_episodeView->setDelegate(controll);

    // The tap's handler holds a guarded pointer, so a callback that comes after the body is
    // destroyed finds null and does nothing.
    QPointer<KPAlbumDetailsView> self(this);
    m_tap = new platform::TapGestureRecognizer([self](platform::GestureRecognizer* recognizer) {
        if (self && recognizer->state() == platform::GestureRecognizer::Recognized && self->m_controll)
            self->m_controll->changeScrollViewOffset();
    });
    // Makes the recognizer ask gestureRecognizerShouldReceiveTouch() below before it takes a
    // touch.
    m_tap->setDelegate(this);
    addGestureRecognizer(m_tap);
    setHidden(true);
}

void KPAlbumDetailsView::show()
{
    setHidden(false);
}

void KPAlbumDetailsView::configViewWithDataSource(const KPAlbumModel& album)
{
    show();
    // The order from here down matters: each section is filled before its bottom edge is read to
    // place the next one.
    m_titleView->configViewWithDataSource(album);

    m_editorView->configViewWithDataSource(album.editor_recommends);
    m_editorView->setNeedsDisplay();
    setTop(m_editorView, m_titleView->frame().bottom() + 8);

    m_introView->configViewWithDataSource(album);
    // An empty editor section is skipped together with its gap. With the title's bottom at 60, the
    // introduction starts at 70; with an editor section 40 high, that section spans 68 to 108 and
    // the introduction starts at 118.
    const double above =
        m_editorView->frame().height() > 0 ? m_editorView->frame().bottom() : m_titleView->frame().bottom();
    setTop(m_introView, above + 10);

    // For an album without episodes the section is left alone; while it is 0 high, restack()
    // measures from the introduction instead.
    if (album.isDisplayEpisode()) {
        m_episodeView->episodeCount(KPJson::intValue(album.latest_video_count));
        setTop(m_episodeView, m_introView->frame().bottom() + 10);
    }

    // The serialisation runs on a local copy, since the album passed in is const and must not
    // change for the caller.
    KPAlbumModel people = album;
    m_starView->updateViewWithModel(KPVariantList::items(people.serializeCelebritys()));
    restack();
}

void KPAlbumDetailsView::configViewWithDataSource(const KPSeriesModel& series)
{
    show();
    m_seriesView->updateViewWithModel(KPVariantList::items(series.albums));
    restack();
}

void KPAlbumDetailsView::configViewWithDataSource(const KPAlbumRecommendModel& recommend)
{
    show();
    m_recommendView->updateViewWithModel(KPVariantList::items(recommend.results));
    restack();
}

void KPAlbumDetailsView::configViewWithDataSource(const KPStagephotoListModel& stills)
{
    show();
    // mid() returns the whole list when it has fewer than kMaxStills entries, so short and empty
    // lists need no case of their own.
    m_stagephotoView->updateViewWithModel(KPVariantList::items(stills.results.mid(0, kMaxStills)));
    restack();
}

void KPAlbumDetailsView::configViewWithDataSource(const QVariant& record)
{
    // as() gives null for a record of another kind, so the first match decides. The pointer is
    // used at once, while the record is still alive.
    if (const auto* album = KPVariantList::as<KPAlbumModel>(record))
        configViewWithDataSource(*album);
    else if (const auto* series = KPVariantList::as<KPSeriesModel>(record))
        configViewWithDataSource(*series);
    else if (const auto* recommend = KPVariantList::as<KPAlbumRecommendModel>(record))
        configViewWithDataSource(*recommend);
    else if (const auto* stills = KPVariantList::as<KPStagephotoListModel>(record))
        configViewWithDataSource(*stills);
    else {
        show();
        restack();
    }
}

// Example: the introduction ends at 300, there are no episodes and no series, the stills are 120
// high and the related albums 150. The stills take 310 to 430, the related albums 440 to 590, and
// y ends at 600.
void KPAlbumDetailsView::restack()
{
    double y = m_episodeView->frame().height() > 0 ? m_episodeView->frame().bottom() : m_introView->frame().bottom();
    y += 10;
    for (platform::View* section : std::initializer_list<platform::View*>{m_stagephotoView, m_seriesView,
                                                                          m_recommendView}) {
        if (section->frame().height() > 0) {
            setTop(section, y);
            y = section->frame().bottom() + 10;
        }
    }
    // The star strip is placed even when it is empty; its bottom then equals y, which still gives
    // the comments and the body's height a valid starting point.
    setTop(m_starView, y);
    double bottom = m_starView->frame().bottom();
    if (m_commentView->frame().height() > 0) {
        setTop(m_commentView, bottom + 10);
        bottom = m_commentView->frame().bottom();
    }
    // Only the height changes here; the body's position in the scroll view belongs to the
    // controller. With a bottom of 600 the body becomes 675 high.
    QRectF frame = this->frame();
    frame.setHeight(bottom + 75);
    setFrame(frame);
}

void KPAlbumDetailsView::updateTVBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList)
{
    m_episodeView->updateBtnState(freeList, videoList);
}

void KPAlbumDetailsView::hightLightBtn(qint64 index)
{
    m_episodeView->hightLightBtn(index);
}

void KPAlbumDetailsView::updateVideoTime(const QString& runtime)
{
    m_introView->updateVideoTime(runtime);
}

bool KPAlbumDetailsView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer*,
                                                             const platform::Touch& touch)
{
    // A touch that has no view also casts to null and is accepted.
    return qobject_cast<KPPosterView*>(touch.view()) == nullptr;
}

#include "moc_KPAlbumDetailsView.cpp"

#include "album/KPAlbumViewController.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumModel.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPCollectionItems.h"
#include "album/KPFollowButton.h"
#include "service/KPCacheManage.h"
#include "service/KPUser.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPNavigationController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr double kRestShown = KPAlbumScrollView::kRestShown;

}  // namespace

KPAlbumViewController::KPAlbumViewController(const QVariant& dataSource, QObject* parent)
    : KPViewController(parent), m_control(new KPAlbumControl(this))
{
    if (const auto* album = KPCollectionItems::as<KPAlbumModel>(dataSource))
        m_control->setAlbumModel(*album);
    else if (dataSource.metaType() == QMetaType::fromType<QString>())
        m_control->setAlbumId(dataSource.toString());
}

KPAlbumViewController::KPAlbumViewController(const KPAlbumModel& album, QObject* parent)
    : KPAlbumViewController(QVariant::fromValue(album), parent)
{
}

KPAlbumViewController::KPAlbumViewController(const QString& albumId, QObject* parent)
    : KPAlbumViewController(QVariant(albumId), parent)
{
}

KPAlbumViewController::~KPAlbumViewController() = default;

void KPAlbumViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    if (auto* navigation = qobject_cast<KPNavigationController*>(navigationController()))
        navigation->barHiddenSet().insert(className());

    createEffectsImageView();
    platform::View* main = view();
    const double width = main->bounds().width();
    const double height = main->bounds().height();

    m_navBarView = new KPNavigationBarView(QRectF(0, 0, width, 0), m_control, main);
    if (KPUser::shareInstance().isReviewStage())
        m_navBarView->displayOnlyBack();
    const double barBottom = m_navBarView->frame().bottom();

    m_scrollView = new KPAlbumScrollView(QRectF(0, barBottom, width, height - barBottom), main);
    m_scrollView->setAlbumScrollViewDelegate(m_control);

    m_followBtn = new KPFollowButton(
        QRectF(width - 78 - 8, height - kRestShown - 27 - 6, 78, 27),
        [this](platform::Control* button) { m_control->actionFollow(button); }, this, main);

    const QRectF scroll = m_scrollView->frame();
    m_detailsView = new KPAlbumDetailsView(QRectF(0, scroll.height() - kRestShown, scroll.width(), 0), m_control,
                                           m_scrollView);
    m_detailsView->setBackgroundColor(QColor(0, 0, 0, int(0.7 * 255)));
    m_minimumDetailsBottom = (height - kRestShown) - m_navBarView->frame().height() + scroll.height();

    m_control->sendRequest();
}

void KPAlbumViewController::createEffectsImageView()
{
    platform::View* main = view();
    m_backgroundPhotoView = new platform::ImageView(main->bounds(), main);
    m_backgroundPhotoView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_backgroundPhotoView->setClipsToBounds(true);
    m_backgroundPhotoWithImageEffects = new platform::ImageView(main->bounds(), main);
    m_backgroundPhotoWithImageEffects->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_backgroundPhotoWithImageEffects->setClipsToBounds(true);
    m_backgroundPhotoWithImageEffects->setAlpha(0);
}

void KPAlbumViewController::configViewWithDataSource(const QVariant& record)
{
    if (!m_detailsView)
        return;
    m_detailsView->configViewWithDataSource(record);
    fitDetails();
}

void KPAlbumViewController::fitDetails()
{
    QRectF details = m_detailsView->frame();
    if (details.bottom() < m_minimumDetailsBottom) {
        details.setHeight(details.height() + (m_minimumDetailsBottom - details.bottom()));
        m_detailsView->setFrame(details);
    }
    m_scrollView->setContentSize(QSizeF(m_scrollView->frame().width(), m_detailsView->frame().bottom()));
    m_scrollView->changeFootView();
}

void KPAlbumViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    showRememberedEpisode();
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(KPAlbumControl::kPageName));
}

void KPAlbumViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
}

void KPAlbumViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(KPAlbumControl::kPageName));
}

QString KPAlbumViewController::episodeMemoryPath()
{
    return QStringLiteral("%1/tvseries.plist").arg(KPCacheManage::shareInstance().TVSeriesPath());
}

void KPAlbumViewController::showRememberedEpisode()
{
    if (!m_detailsView)
        return;
    const std::optional<QVariantMap> memory = platform::KeyedArchive::read(episodeMemoryPath());
    if (!memory || memory->isEmpty())
        return;
    const QString label = memory->value(m_control->albumKey()).toString();
    if (!label.isEmpty())
        m_detailsView->titleView()->issuePlayBtn()->setTitle(label, platform::ControlStateNormal);
}

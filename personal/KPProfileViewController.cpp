/*
 * Runs a menu page: a header with avatar and name over a table whose rows come from one keyed
 * list. The same list feeds the section and row counts, the cells and the selection, so an index
 * path means the same row to each of them. A tapped path is turned into a key, and openKey() picks
 * the page for that key. The views are built once in viewDidLoad(); the appear callbacks then
 * bring avatar, name and rows in line with the session each time the page returns.
 */
#include "personal/KPProfileViewController.h"

#include "personal/KPMyMoviesViewController.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileTableViewCell.h"
#include "personal/KPSettingViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPNavigationController.h"
#include "ui/KPRouter.h"
#include "ui/KPSystemVersion.h"
#include "ui/WebCache.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

#include <cmath>

namespace {

const QString kCellIdentifier = QStringLiteral("CellIdentifier");
const QString kDefaultPhoto = QStringLiteral("profile_photo_default@2x");

}  // namespace

KPProfileViewController::KPProfileViewController(QObject* parent) : KPViewController(parent) {}

KPProfileViewController::~KPProfileViewController() = default;

// Built on the first call and kept, so the review stage read then decides the rows for the life of
// the page. The sections hold 1, 4 and 2 rows, or 1, 2 and 2 during review; section 1, row 2 is
// therefore the purchase record outside review and does not exist during it.
const KPKeyedRows& KPProfileViewController::settingArray()
{
    if (!m_settingArray) {
        const bool review = KPUser::shareInstance().isReviewStage();
        auto row = [](const char* key, const char* title) {
            return KPKeyedRow(QLatin1String(key), QString::fromUtf8(title));
        };
        QList<KPKeyedRow> store{row(kVip, "会员"), row(kMovieCoins, "影币")};
        if (!review)
            store << row(kPurchaseRecord, "购买记录") << row(kActivateCard, "兑换码");
        m_settingArray = KPKeyedRows{{row(kMyMovies, "我的片单")}, store, {row(kScan, "扫一扫"), row(kSetting, "设置")}};
    }
    return *m_settingArray;
}

// Makes the table on first use, sized to the view, with this page as delegate and data source. It
// is not added to the view here; viewDidLoad() does that after registering the cell class.
platform::TableView* KPProfileViewController::tableView()
{
    if (!m_tableView) {
        m_tableView = new platform::TableView(view()->bounds(), platform::TableView::Style::Plain);
        m_tableView->setDelegate(this);
        m_tableView->setDataSource(this);
        m_tableView->setBackgroundColor(QColor());
        m_tableView->setBackgroundView(nullptr);
        m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        m_tableView->setRowHeight(44);
    }
    return m_tableView;
}

void KPProfileViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    // The page puts up its own bar below, so its class name joins the navigation controller's
    // hidden-bar set. Under another kind of navigation controller, or none, the cast gives null
    // and the step is skipped.
    if (auto* navigation = qobject_cast<KPNavigationController*>(navigationController()))
        navigation->barHiddenSet().insert(className());

    const double width = view()->bounds().width();
    auto* background = new platform::ImageView(QRectF(0, 0, width, kHeaderHeight));
    background->setImage(KPUtility::imageWithName(QStringLiteral("profile_head_bg@2x")));
    background->setContentMode(platform::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    // The avatar inside takes taps, so interaction is switched on for this enclosing image view as
    // well as for the avatar itself.
    background->setUserInteractionEnabled(true);
    m_bgImageView = background;

    // Centred and rounded up to a whole point: a width of 320 gives (320 - 75) / 2 = 122.5, so x
    // is 123. The white fill has alpha 51 of 255, a fifth opaque.
    auto* ring = new platform::View(QRectF(std::ceil((width - 75) / 2), 70, 75, 75));
    ring->setBackgroundColor(QColor(255, 255, 255, 51));
    ring->setCornerRadius(75 / 2.0);
    background->addSubview(ring);

    // Inset 2.5 points in the 75-point ring, which leaves an even rim round the 70-point picture;
    // the radius of 35 is half its side and makes it a circle.
    m_photoImageView = new platform::ImageView(QRectF(2.5, 2.5, 70, 70));
    m_photoImageView->setCornerRadius(35);
    m_photoImageView->setClipsToBounds(true);
    m_photoImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_photoImageView->setUserInteractionEnabled(true);
    m_photoImageView->setImage(KPUtility::imageWithName(kDefaultPhoto));
    m_photoImageView->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { actionLogin(); }, this));
    ring->addSubview(m_photoImageView);

    m_nameLabel = new platform::Label(QRectF((width - 200) / 2, ring->frame().bottom() + 8, 200, 20));
    m_nameLabel->setBackgroundColor(QColor());
    m_nameLabel->setTextAlignment(platform::TextAlignment::Center);
    m_nameLabel->setTextColor(QColor(203, 203, 203));
    m_nameLabel->setFont(platform::Font::systemFont(15));
    background->addSubview(m_nameLabel);

    // Registered before anything makes the table ask for rows.
    tableView()->registerClass<KPProfileTableViewCell>(kCellIdentifier);
    tableView()->setTableHeaderView(background);
    view()->addSubview(tableView());

    // Added after the table, so it lies above it and stays put while the header scrolls.
    auto* bar = new KPNavigationBarView(QRectF(0, 0, width, 0), this);
    bar->displayOnlyBack();
    m_navBarView = bar;
    view()->addSubview(bar);
}

void KPProfileViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    requestUserPhotoImage();
    if (m_pushBlock) {
        // Cleared before it runs: what it opens may bring the page back on screen.
        auto block = std::move(m_pushBlock);
        // A moved-from callable may still hold something, so it is emptied outright; the block
        // then runs once for each time it is set.
        m_pushBlock = nullptr;
        block();
    }
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPProfileViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    // Name and rows are refreshed on every appearance because the user may have signed in or out,
    // or spent coins, on a page opened from here. Reloading makes each visible cell read its
    // detail from the session again.
    loginState();
    if (m_tableView)
        m_tableView->reloadData();
}

void KPProfileViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

// Before viewDidLoad() there is no image view, and the call does nothing. Signed out, it still
// makes the request, with an empty URL and the default photo as placeholder, since the view may be
// showing the picture of the user who has just left.
void KPProfileViewController::requestUserPhotoImage()
{
    if (!m_photoImageView)
        return;
    const QImage placeholder = KPUtility::imageWithName(kDefaultPhoto);
    if (KPUser::shareInstance().isLogin())
        WebCache::zd_setImageWithURL(m_photoImageView, QUrl(KPUser::shareInstance().userInfo()->smallimg),
                                     placeholder);
    else
        WebCache::zd_setImageWithURL(m_photoImageView, QUrl(), placeholder);
}

void KPProfileViewController::loginState()
{
    if (!m_nameLabel)
        return;
    // A record kept without its session names no one signed in.
    const QString nickname =
        KPUser::shareInstance().isLogin() ? KPUser::shareInstance().userInfo()->nickname : QString();
    m_nameLabel->setText(nickname.isEmpty() ? QStringLiteral("未登录") : nickname);
}

// The avatar's tap: the information page for a signed-in user, the login page otherwise. The
// information page is created only when there is a navigation controller to push it.
void KPProfileViewController::actionLogin()
{
    if (KPUser::shareInstance().isLogin()) {
        if (navigationController())
            navigationController()->pushViewController(new KPProfileInfoViewController(), true);
    } else {
        KPRouter::openLogin(this, 0);
    }
}

// Opens the page behind a menu key; a key that matches no branch does nothing. Only the
// activation-card row checks the sign-in here, sending a signed-out user to login instead; the
// other rows go straight to their page or to the router.
void KPProfileViewController::openKey(const QString& key)
{
    platform::NavigationController* navigation = navigationController();
    // Callers create the page before knowing whether it can be pushed, so without a navigation
    // controller it is deleted here instead of being left without an owner.
    auto push = [navigation](KPViewController* page) {
        if (navigation)
            navigation->pushViewController(page, true);
        else
            page->deleteLater();
    };
    if (key == QLatin1String(kMyMovies)) {
        auto* page = new KPMyMoviesViewController();
        page->setTitle(QStringLiteral("我的片单"));
        push(page);
    } else if (key == QLatin1String(kVip)) {
        KPRouter::openVip(this, 0);
    } else if (key == QLatin1String(kMovieCoins)) {
        KPRouter::openCoins(this, 0);
    } else if (key == QLatin1String(kPurchaseRecord)) {
        KPRouter::openPurchasedRecords(this);
    } else if (key == QLatin1String(kActivateCard)) {
        if (KPUser::shareInstance().isLogin())
            KPRouter::openActivateCard(this, 0);
        else
            KPRouter::openLogin(this, 0);
    } else if (key == QLatin1String(kScan)) {
        KPRouter::openScanner(this);
    } else if (key == QLatin1String(kSetting)) {
        push(new KPSettingViewController());
    }
}

void KPProfileViewController::navigationBarViewDidPop(KPNavigationBarView*)
{
    if (navigationController())
        navigationController()->popViewController(true);
}

int KPProfileViewController::numberOfSectionsInTableView(platform::TableView*)
{
    return int(settingArray().size());
}

int KPProfileViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    return KPKeyedRowCount(settingArray(), section);
}

platform::TableViewCell* KPProfileViewController::cellForRowAtIndexPath(platform::TableView* table,
                                                                        const platform::IndexPath& indexPath)
{
    auto* cell = qobject_cast<KPProfileTableViewCell*>(table->dequeueReusableCell(kCellIdentifier, indexPath));
    if (!cell)
        cell = new KPProfileTableViewCell(platform::TableViewCell::CellStyle::Default, kCellIdentifier);
    // Runs for new and reused cells alike, since a reused one still carries the content of its
    // former row.
    cell->configurCellStyleWithIndexPath(indexPath, settingArray());
    return cell;
}

double KPProfileViewController::heightForHeaderInSection(platform::TableView*, int)
{
    // Must equal the height given to the gap view in viewForHeaderInSection(), or the gap would
    // not fill its header.
    return 10;
}

platform::View* KPProfileViewController::viewForHeaderInSection(platform::TableView*, int)
{
    return KPKeyedSectionGap(view()->bounds().width(), 10);
}

void KPProfileViewController::didSelectRowAtIndexPath(platform::TableView* table,
                                                      const platform::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    // The path is looked up in the list the cells were filled from, so the key is that of the row
    // tapped; an empty key opens nothing.
    const QString key = KPKeyedRowKey(settingArray(), indexPath);
    if (!key.isEmpty())
        openKey(key);
}

#include "moc_KPProfileViewController.cpp"

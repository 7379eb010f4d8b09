/*
 * Runs the search page: builds the title bar controls and the content views, slides the bar in and
 * out, and swaps what is shown under it. The search controller is the delegate of the bar and the
 * lists and holds the search data, and this page serves the table's rows from what it holds.
 * viewDidLoad builds the views in a fixed order, showReslutViewWithType puts at most one of them
 * in the view tree, and a memory warning may drop them while the controller and its results stay.
 * The recorded kind, together with each view's superview, tells what is on show.
 */
#include "search/KPSearchViewController.h"

#include "search/KPSearchBar.h"
#include "search/KPSearchHistroyView.h"
#include "search/KPSearchHotWordView.h"
#include "search/KPSearchListCell.h"
#include "search/KPSearchNoResultView.h"
#include "service/KPError.h"
#include "service/KPUtility.h"
#include "ui/KPPulledTableView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace {

const QColor kContentBackground(17, 17, 17);
const QColor kGold(195, 160, 96);
constexpr double kTitleHeight = 44;
// The bar keeps this much clear at each side of a title view.
constexpr double kBarSideMargin = 16;
constexpr double kBarTop = 8;
constexpr double kBarHeight = 28;
constexpr double kBarStartAlpha = 0.1;
constexpr double kButtonTop = 7;
constexpr double kButtonWidth = 50;
constexpr double kButtonHeight = 30;
constexpr double kButtonGap = 6;
// Where the button waits before it slides in: to the right of the title view, which is 288 wide on
// a 320 point page.
constexpr double kButtonGone = 320;

}  // namespace

KPSearchViewController::KPSearchViewController(QObject* parent)
    : KPViewController(parent)
    , m_searchController(new KPSearchController(this))
{
    m_searchController->setSearchViewController(this);
}

KPSearchViewController::~KPSearchViewController()
{
    // The content views not on show are this page's own.
    for (platform::View* view : {static_cast<platform::View*>(m_tableList.data()),
                                 static_cast<platform::View*>(m_historyList.data()),
                                 static_cast<platform::View*>(m_hotWordView.data()),
                                 static_cast<platform::View*>(m_noResultView.data())}) {
        // A view that has a superview is left alone here. The members are weak pointers, so a view
        // already destroyed reads as null and is not deleted twice.
        if (view && !view->superview())
            delete view;
    }
}

QRectF KPSearchViewController::contentFrame()
{
    // The size is compared in pixels, rounded so that a fraction left by the scale does not
    // matter. A 320 x 568 screen at scale 2 gives 640 x 1136 and a height of 504, which is 568 -
    // 64; any other size gets 416, which is 480 - 64.
    const platform::DeviceProfile device = platform::DeviceProfile::current();
    const QSizeF pixels = device.screenSize * device.scale;
    const bool tall = qRound(pixels.width()) == 640 && qRound(pixels.height()) == 1136;
    return QRectF(0, 64, 320, tall ? 504 : 416);
}

void KPSearchViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::black);

    // The title view comes first because the search bar and the button are created inside it, and
    // their places are worked out from its width.
    m_titleView = new platform::View(QRectF(0, 0, titleWidth(), kTitleHeight));
    m_titleView->setParent(this);
    createSearchBar();
    createRightButton();
    navigationItem()->setTitleView(m_titleView);
    // The slide needs both controls to exist, since it returns at once without them, so it starts
    // after both create calls.
    showViewOnNaviBar(true);

    const QRectF frame = contentFrame();
    // The content views are made without a superview; showReslutViewWithType adds the one to show,
    // and the destructor deletes those left outside the tree.
    m_historyList = new KPSearchHistroyView(frame);
    m_historyList->setBackgroundColor(kContentBackground);
    m_historyList->setDelegate(m_searchController);

    m_tableList = new KPPulledTableView(frame);
    m_tableList->setBackgroundColor(kContentBackground);
    m_tableList->setPulledDelegate(m_searchController);
    m_tableList->setDelegate(m_searchController);
    m_tableList->setDataSource(this);
    m_tableList->setBHeader(true);
    m_tableList->setBFooter(false);
    m_tableList->setBackgroundView(nullptr);
    m_tableList->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableList->setRowHeight(KPSearchListCell::kRowHeight);
    m_tableList->registerClass<KPSearchListCell>(QLatin1String(kCellIdentifier));

    m_noResultView = new KPSearchNoResultView(frame);
    m_noResultView->setBackgroundColor(kContentBackground);

    m_hotWordView = new KPSearchHotWordView(frame);
    m_hotWordView->setBackgroundColor(kContentBackground);
    m_hotWordView->setDelegate(m_searchController);

    m_searchController->requestHotWord();

    // The search controller outlives the views, so results found before they were dropped are
    // still here. Only real hits bring the table back: a held list with nothing but suggestions
    // opens on the hot words, as a first load does.
    const std::optional<KPSearchListModel>& held = m_searchController->searchListModel();
    if (held && !held->resultsArray.isEmpty()) {
        // Built again after a memory warning: the same text and its results.
        m_searchBar->setSearchKey(m_searchController->searchKey());
        showReslutViewWithType(KPSearchController::ResultTable);
    } else {
        showReslutViewWithType(KPSearchController::HotWords);
    }
}

double KPSearchViewController::titleWidth()
{
    return view()->bounds().width() - 2 * kBarSideMargin;
}

double KPSearchViewController::searchBarWidth()
{
    // On a page 320 wide the title is 288 and the bar 288 - 50 - 6 = 232, which leaves room for
    // the button and the gap.
    return titleWidth() - kButtonWidth - kButtonGap;
}

void KPSearchViewController::createSearchBar()
{
    const double width = searchBarWidth();
    // Starts wholly to the left of the title view: with a width of 232 the bar runs from -236 to
    // -4.
    m_searchBar = new KPSearchBar(QRectF(-width - 4, kBarTop, width, kBarHeight), false, m_titleView);
    m_searchBar->setAlpha(kBarStartAlpha);
    m_searchBar->setPlaceholder(QStringLiteral("输入电影名称"));
    m_searchBar->setDelegate(m_searchController);
}

void KPSearchViewController::createRightButton()
{
    m_rightBtn = new platform::Button(QRectF(kButtonGone, kButtonTop, kButtonWidth, kButtonHeight), m_titleView);
    m_rightBtn->setBackgroundColor(QColor());
    m_rightBtn->setTitle(QStringLiteral("取消"));
    m_rightBtn->setTitleFont(platform::Font::systemFont(14));
    m_rightBtn->setTitleColor(kGold);
    m_rightBtn->setTitleEdgeInsets(platform::EdgeInsets(0, -20, 0, 0));
    m_rightBtn->addTarget(
        platform::ControlEventTouchUpInside,
        [this](platform::Control* sender) { m_searchController->rightBtnClicked(static_cast<platform::Button*>(sender)); },
        this);
}

void KPSearchViewController::showViewOnNaviBar(bool show)
{
    if (!m_rightBtn || !m_searchBar)
        return;
    // The finished block runs later, when the page may already be gone, so it tests this weak
    // pointer before it closes anything.
    QPointer<KPSearchViewController> self(this);
    const double width = titleWidth();
    platform::View::animate(
        kSlideDuration,
        [self, show, width] {
            QRectF button = self->m_rightBtn->frame();
            QRectF bar = self->m_searchBar->frame();
            if (show) {
                // With a title of 288 the button lands at 238, six points after the bar, which
                // ends at 232.
                button.moveLeft(width - kButtonWidth);
                bar.moveLeft(0);
                self->m_searchBar->setAlpha(1);
            } else {
                button.moveLeft(kButtonGone);
                bar.moveLeft(-bar.width());
                self->m_searchBar->setAlpha(0);
                // The whole page fades out along with the bar, so the dismissal that follows needs
                // no animation. Showing content again later sets this alpha back to 1.
                self->view()->setAlpha(0);
            }
            self->m_rightBtn->setFrame(button);
            self->m_searchBar->setFrame(bar);
        },
        [self, show](bool) {
            // A close cut short still closes.
            if (self && !show)
                self->dismissViewController(false);
        });
}

// Except for a table already in place, every call first clears the status view and all content
// views and then adds the one asked for, so two kinds never overlap. The test on the superview
// matters after a rebuild: the recorded kind may still be ResultTable, but the new table is in no
// view yet and must go the full way.
void KPSearchViewController::showReslutViewWithType(int kind)
{
    // The list on show stays in place for a new page of rows.
    if (kind == KPSearchController::ResultTable && m_shownKind == kind && m_tableList && m_tableList->superview()) {
        // The header is settled before the reload, since the new rows may be hits where
        // suggestions stood before, or the other way round.
        adjustHeaderView();
        m_tableList->reloadData();
        return;
    }
    hideStatusView();
    for (platform::View* content : {static_cast<platform::View*>(m_historyList.data()),
                                    static_cast<platform::View*>(m_noResultView.data()),
                                    static_cast<platform::View*>(m_tableList.data()),
                                    static_cast<platform::View*>(m_hotWordView.data())}) {
        if (content && content->superview())
            content->removeFromSuperview();
    }
    if (view()->alpha() < 1)
        view()->setAlpha(1);
    // Recorded for every kind, also for Failed, which matches no case below and leaves the area
    // empty for the status view that showFailure adds.
    m_shownKind = kind;
    switch (kind) {
    case KPSearchController::ResultTable:
        view()->addSubview(m_tableList);
        adjustHeaderView();
        m_tableList->reloadData();
        break;
    case KPSearchController::NoResult:
        view()->addSubview(m_noResultView);
        m_noResultView->setResultList(QJsonObject(), m_searchBar ? m_searchBar->searchKey() : QString());
        break;
    case KPSearchController::History: {
        // With no history the list is not added and the area stays bare, yet it is still reloaded,
        // so that it keeps no rows from an earlier visit.
        const QStringList history = m_searchController->searchRecordArray();
        if (!history.isEmpty())
            view()->addSubview(m_historyList);
        m_historyList->reloadData(history);
        break;
    }
    case KPSearchController::HotWords:
        view()->addSubview(m_hotWordView);
        m_hotWordView->refreshView();
        break;
    default:
        break;
    }
}

void KPSearchViewController::showFailure(const platform::Error& error, std::function<void()> retry)
{
    // A failure that follows one of the same look keeps its view and takes the new retry.
    KPStatusView* shown = statusView();
    // All four parts are needed: the kind may still be Failed when the status view is gone or out
    // of the tree, and an error with another code needs another look.
    if (m_shownKind == KPSearchController::Failed && shown && shown->superview()
        && shown->errorCode() == KPError(error).errorCode()) {
        setCallBack(std::move(retry));
        return;
    }
    // This must come before the status view is placed, because it hides any status view on show.
    showReslutViewWithType(KPSearchController::Failed);
    statusViewToView(view(), contentFrame().topLeft(), error, std::move(retry));
}

QList<KPSearchInfoModel> KPSearchViewController::searchResultArray() const
{
    // The row count, the cells and the header all follow this one choice: hits if there are any,
    // else suggestions. With no hits and three suggestions the table has three rows under the
    // no-result header.
    const std::optional<KPSearchListModel>& held = m_searchController->searchListModel();
    if (!held)
        return {};
    if (!held->resultsArray.isEmpty())
        return held->resultsArray;
    return held->no_resultsArray;
}

// Builds a new header on each call, with two lines of text. The second ends at 40 + 16.5 = 56.5,
// inside the height of 70.
platform::View* KPSearchViewController::makeNoResultHeader()
{
    const double width = view()->bounds().width();
    auto* header = new platform::View(QRectF(0, 0, width, kNoResultHeaderHeight));
    header->setBackgroundColor(QColor());
    auto* icon = new platform::ImageView(QRectF(55, 15, 16.5, 16.5), header);
    icon->setImage(KPUtility::imageWithName(QStringLiteral("no_result@2x")));
    icon->setContentMode(platform::ContentMode::ScaleAspectFill);
    auto* sorry = new platform::Label(QRectF(75, 15, 200, 16.5), header);
    sorry->setFont(platform::Font::systemFont(15));
    sorry->setTextColor(QColor(93, 93, 93));
    sorry->setTextAlignment(platform::TextAlignment::Left);
    sorry->setText(QStringLiteral("对不起，未能找到相关影片"));
    auto* suggest = new platform::Label(QRectF(0, 40, width, 16.5), header);
    suggest->setFont(platform::Font::systemFont(12));
    suggest->setTextColor(QColor(62, 62, 62));
    suggest->setTextAlignment(platform::TextAlignment::Center);
    suggest->setText(QStringLiteral("快看看我们为您推荐的片子吧"));
    return header;
}

void KPSearchViewController::adjustHeaderView()
{
    const std::optional<KPSearchListModel>& held = m_searchController->searchListModel();
    if (!held || !m_tableList)
        return;
    // Hits remove the header and suggestions bring it. When the held list has neither, the header
    // stays as it was.
    if (!held->resultsArray.isEmpty())
        m_tableList->setTableHeaderView(nullptr);
    else if (!held->no_resultsArray.isEmpty())
        m_tableList->setTableHeaderView(makeNoResultHeader());
}

int KPSearchViewController::numberOfRowsInSection(platform::TableView*, int)
{
    return int(searchResultArray().size());
}

platform::TableViewCell* KPSearchViewController::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                       const platform::IndexPath& indexPath)
{
    auto* cell = static_cast<KPSearchListCell*>(tableView->dequeueReusableCell(QLatin1String(kCellIdentifier), indexPath));
    const QList<KPSearchInfoModel> rows = searchResultArray();
    // The held results can change between the table's count and its request for a cell, so the row
    // is checked against the list as it is now. A row past its end gets a cell without new data.
    if (indexPath.row >= 0 && indexPath.row < rows.size())
        cell->updateData(rows.at(indexPath.row));
    // Set both ways for every cell, because a reused cell keeps its old state. With five rows, row
    // 4 hides its line and rows 0 to 3 show theirs.
    cell->line()->setHidden(indexPath.row == rows.size() - 1);
    return cell;
}

void KPSearchViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPSearchViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    // Ends the log entry begun in viewWillAppear; the two calls must use the same page name to
    // match.
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

void KPSearchViewController::didReceiveMemoryWarning()
{
    // Only a page that is loaded but in no window gives up its views, so nothing disappears in
    // front of the user. The search controller is kept, and with it the text and results that
    // viewDidLoad restores.
    if (isViewLoaded() && !view()->window()) {
        for (platform::View* part : {static_cast<platform::View*>(m_hotWordView.data()),
                                     static_cast<platform::View*>(m_rightBtn.data()),
                                     static_cast<platform::View*>(m_historyList.data()),
                                     static_cast<platform::View*>(m_noResultView.data()),
                                     static_cast<platform::View*>(m_tableList.data()),
                                     static_cast<platform::View*>(m_searchBar.data())}) {
            if (part) {
                // Taken out of the tree at once but deleted later, when control is back in the
                // event loop, so code still running on a view can finish.
                part->removeFromSuperview();
                part->deleteLater();
            }
        }
        // The navigation item lets go of the title view before that view is set to be deleted, so
        // it is not left holding a dead one.
        navigationItem()->setTitleView(nullptr);
        if (m_titleView)
            m_titleView->deleteLater();
    }
    KPViewController::didReceiveMemoryWarning();
}

#include "moc_KPSearchViewController.cpp"

/*
 * Lays out the page from a value panel, a one-line bar in the panel's place and a list, and moves
 * them between an expanded and a collapsed layout. viewDidLoad fixes the top margin, then
 * judgeNetworkStatus picks a fresh build with a first request, a rebuild around rows already
 * loaded, or a no-connection state with a retry. The rows and the hiding and animating flags are
 * kept in the retrieval controller, so they outlast the views, which a memory warning may discard.
 * The table gets its cells from this class, while its delegate calls and the upward swipe go to
 * the controller.
 */
#include "search/KPRetrievalViewController.h"

#include "search/KPRetrievalGroupView.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalStyle.h"
#include "search/KPRetrievalView.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Services.h"
#include "platform/net/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include "service/KPUtility.h"

namespace {

constexpr double kBarHeight = 40;
constexpr double kBarCollapsedAlpha = 0.5;
// Expanding runs in sequence: 0.1 for the panel, a delay of 0.1, then 0.25 for the list, 0.45 in
// all.
constexpr double kExpandPanel = 0.1;       // seconds
constexpr double kExpandListDelay = 0.1;
constexpr double kExpandList = 0.25;
constexpr double kDragFade = 0.5;
constexpr double kDragSettleDelay = 1.0;
constexpr double kDragSettle = 0.5;
// Collapsing runs both animations at once, so it lasts as long as the longer one, 0.5.
constexpr double kCollapseList = 0.25;
constexpr double kCollapsePanel = 0.5;

}  // namespace

KPRetrievalViewController::KPRetrievalViewController(QObject* parent)
    : KPViewController(parent)
    , m_retrievalController(new KPRetrievalController(this))
{
    m_retrievalController->setRetrievalVC(this);
}

KPRetrievalViewController::KPRetrievalViewController(const KPRetrievalVCModel& vcModel, QObject* parent)
    : KPRetrievalViewController(parent)
{
    // The presets have to be in place before the view loads, because build hands them to the
    // panel, whose constructor makes the selection.
    m_retrievalController->setRetrievalVCModel(vcModel);
}

KPRetrievalViewController::~KPRetrievalViewController()
{
    if (m_retrievalTableView && m_recognizer)
        m_retrievalTableView->removeGestureRecognizer(m_recognizer);
    // A container being torn down must not be filled again.
    if (platform::Services::has<KPRetrievalManager>())
        KPRetrievalManager::shareInstance().releaseSlots(this);
}

QString KPRetrievalViewController::pageName() const
{
    return QLatin1String(m_isPresent ? kEmbeddedPageName : kPageName);
}

void KPRetrievalViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    platform::NavigationController* navigation = navigationController();
    // Content starts 64 down where it would lie beneath a translucent bar, and at 0 otherwise; the
    // embedded page takes 64 in either case.
    m_marginTop = navigation && navigation->navigationBar() && navigation->navigationBar()->isTranslucent() ? kTopMargin : 0;
    if (m_isPresent) {
        createLeftButtonWithPresent();
        m_marginTop = kTopMargin;
    } else {
        setTitle(QStringLiteral("筛选"));
        createLeftButton();
    }
    // Comes last because it may build the views at once, and their frames are computed from the
    // margin set above.
    judgeNetworkStatus();
}

void KPRetrievalViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    platform::Analytics::shared().beginLogPageView(pageName());
}

void KPRetrievalViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(pageName());
}

void KPRetrievalViewController::judgeNetworkStatus()
{
    KPRetrievalManager& manager = KPRetrievalManager::shareInstance();
    if (manager.hasConditions()) {
        // Rows still held by the controller mean the views were lost but the data was not, so the
        // page is rebuilt without a new request or a new selection. With no rows it starts afresh.
        if (m_retrievalController->tableModel() && !m_retrievalController->tableModel()->retrievalCellArray.isEmpty())
            constructUIFromMemoryWarning();
        else
            constructUI();
        return;
    }
    QPointer<KPRetrievalViewController> self(this);
    // Without conditions there are no groups to show, so the page offers a retry that loads them
    // first.
    statusViewToView(view(), platform::Error(QString(), platform::URLError::kNotConnectedToInternet), [self] {
        if (!self)
            return;
        KPRetrievalManager::shareInstance().requestRetrievalConditionSuccess(
            [self] {
                // More than one retry may succeed; once a panel exists, later answers are ignored
                // and the page is not built twice.
                if (!self || self->m_retrievalView)
                    return;
                self->hideStatusView();
                self->constructUI();
            },
            {});
    });
}

QRectF KPRetrievalViewController::panelFrame(bool collapsed)
{
    const double width = view()->bounds().width();
    const double height = double(KPRetrievalManager::shareInstance().retrievalViewHeight());
    return QRectF(0, m_marginTop, width, collapsed ? 0 : height);
}

// The list takes what is left below the bar or the panel. With a margin of 64, a view 568 high and
// a panel of 200, it starts at 264 and is 304 high when expanded, and starts at 104 and is 464
// high when collapsed.
QRectF KPRetrievalViewController::listFrame(bool collapsed)
{
    const QSizeF size = view()->bounds().size();
    const double top = m_marginTop + (collapsed ? kBarHeight : double(KPRetrievalManager::shareInstance().retrievalViewHeight()));
    return QRectF(0, top, size.width(), size.height() - top);
}

void KPRetrievalViewController::constructUI()
{
    build(false);
    // Requested after the build, because the panel's constructor is what fills the selection
    // slots.
    m_retrievalController->requestRetrievalListWithURLForTheFirstTime();
}

void KPRetrievalViewController::constructUIFromMemoryWarning()
{
    build(true);
}

// Needs the conditions to be loaded, since the manager's model is dereferenced without a check.
// The frames rely on the margin set in viewDidLoad.
void KPRetrievalViewController::build(bool fromMemoryWarning)
{
    KPRetrievalManager& manager = KPRetrievalManager::shareInstance();
    // A fresh panel appends its slots, so they are claimed before it is made. A rebuild leaves
    // them alone, as they hold the selection to restore; the destructor releases them.
    if (!fromMemoryWarning)
        manager.claimSlots(this);
    // A fresh page opens expanded; only a rebuild can come back in the collapsed layout.
    const bool collapsed = fromMemoryWarning && m_retrievalController->isHidingRetrievalView();
    platform::View* root = view();

    m_retrievalView = new KPRetrievalView(panelFrame(false), *manager.retrievalModel(),
                                          m_retrievalController->retrievalVCModel(), fromMemoryWarning, root);
    m_retrievalView->setRetrievalItemDelegate(m_retrievalController);
    if (collapsed) {
        m_retrievalView->setFrame(panelFrame(true));
        m_retrievalView->setAlpha(0);
    }

    m_retrievalGroupView = new KPRetrievalGroupView(QRectF(0, m_marginTop, root->bounds().width(), kBarHeight), root);
    m_retrievalGroupView->setRetrievalGroupViewDelegate(m_retrievalController);
    m_retrievalGroupView->layoutGroupView();
    // The bar and the panel share the same top edge, so their alphas decide which of the two is
    // seen.
    m_retrievalGroupView->setAlpha(collapsed ? kBarCollapsedAlpha : 0);

    m_retrievalTableView = new KPPulledTableView(listFrame(collapsed), root);
    m_retrievalTableView->setPulledDelegate(m_retrievalController);
    // The header is on in the expanded layout and off in the collapsed one; finishExpanding and
    // hideRetrievalView switch it at the end of their transitions.
    m_retrievalTableView->setBHeader(!collapsed);
    m_retrievalTableView->setBFooter(false);
    m_retrievalTableView->setBackgroundColor(retrievalstyle::kListBackground);
    m_retrievalTableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_retrievalTableView->setDataSource(this);
    m_retrievalTableView->setDelegate(m_retrievalController);
    m_retrievalTableView->setRowHeight(KPRetrievalCell::kRowHeight);
    // Must use the identifier that cellForRowAtIndexPath dequeues with, as the cast there relies
    // on this class.
    m_retrievalTableView->registerClass<KPRetrievalCell>(QLatin1String(kCellIdentifier));

    QPointer<KPRetrievalController> controller(m_retrievalController);
    m_recognizer = new platform::SwipeGestureRecognizer([controller](platform::GestureRecognizer* recognizer) {
        if (controller && recognizer->state() == platform::GestureRecognizer::Recognized)
            controller->upSwipeHandle(recognizer);
    });
    m_recognizer->setDirection(platform::SwipeGestureRecognizer::Up);
    m_recognizer->setDelegate(m_retrievalController);
    m_retrievalTableView->addGestureRecognizer(m_recognizer);

    // A rebuild has no request to follow it, so the footer, the empty note and the rows are
    // restored here from what the controller holds. The footer shows only if there is a next page.
    if (fromMemoryWarning) {
        const std::optional<KPRetrievalTableModel>& rows = m_retrievalController->tableModel();
        m_retrievalTableView->setBFooter(rows && !rows->next.isEmpty());
        showEmptyView(m_retrievalController->isEmptyList());
        m_retrievalTableView->reloadData();
    }
}

// Expands in two steps, the second started from the first one's completion: the panel opens and
// fades in, then the list moves down while the bar fades out. Does nothing while one of the three
// views is absent.
void KPRetrievalViewController::showRetrievalView()
{
    if (!m_retrievalView || !m_retrievalGroupView || !m_retrievalTableView)
        return;
    // Covers only the setup in this call. The controller's animating flag marks the transition as
    // running until its completion clears it.
    std::lock_guard lock(m_transitionLock);
    m_retrievalController->setIsAnimating(true);
    QPointer<KPRetrievalViewController> self(this);
    platform::View::animate(
        kExpandPanel, 0, platform::AnimationNone,
        [self] {
            self->m_retrievalView->setFrame(self->panelFrame(false));
            self->m_retrievalView->setAlpha(1);
        },
        [self](bool) {
            // The list follows whether or not the panel got all the way.
            if (!self || !self->m_retrievalTableView || !self->m_retrievalGroupView)
                return;
            platform::View::animate(
                kExpandList, kExpandListDelay, platform::AnimationNone,
                [self] {
                    self->m_retrievalTableView->setFrame(self->listFrame(false));
                    self->m_retrievalGroupView->setAlpha(0);
                },
                [self](bool) {
                    if (self)
                        self->finishExpanding();
                });
        });
}

// Expands after the list was pulled down. The bar vanishes and the panel takes its full frame at
// once, so only the panel's alpha is animated; the list is left where it is until finishExpanding
// places it.
void KPRetrievalViewController::showRetrievalViewByDragging()
{
    if (!m_retrievalView || !m_retrievalGroupView || !m_retrievalTableView)
        return;
    std::lock_guard lock(m_transitionLock);
    m_retrievalController->setIsAnimating(true);
    m_retrievalGroupView->setAlpha(0);
    m_retrievalView->setFrame(panelFrame(false));
    QPointer<KPRetrievalViewController> self(this);
    platform::View::animate(kDragFade, 0, platform::AnimationNone, [self] { self->m_retrievalView->setAlpha(1); });
    // Lets the list settle back before it jumps to its place.
    platform::View::animate(kDragSettle, kDragSettleDelay, platform::AnimationNone, [] {}, [self](bool) {
        if (self)
            self->finishExpanding();
    });
}

// The common end of both ways to expand. It drops any content inset left on the list and sets the
// frame without animation, which is the only move the list gets after a drag. The flags are
// cleared even if the table is gone.
void KPRetrievalViewController::finishExpanding()
{
    if (m_retrievalTableView) {
        m_retrievalTableView->setContentInset(platform::EdgeInsets());
        platform::View::performWithoutAnimation([this] { m_retrievalTableView->setFrame(listFrame(false)); });
        m_retrievalTableView->setBHeader(true);
    }
    m_retrievalController->setIsHidingRetrievalView(false);
    m_retrievalController->setIsAnimating(false);
}

// Collapses the panel into the bar with two animations that start together. The panel's is the
// longer one, so the final list frame and the flag are settled in its completion.
void KPRetrievalViewController::hideRetrievalView()
{
    if (!m_retrievalView || !m_retrievalGroupView || !m_retrievalTableView)
        return;
    std::lock_guard lock(m_transitionLock);
    m_retrievalController->setIsAnimating(true);
    // Set at the start here but cleared only at the end of expanding, so the panel counts as
    // hidden during both transitions.
    m_retrievalController->setIsHidingRetrievalView(true);
    // Done before the bar fades in, since the selection may have changed while the panel covered
    // it.
    m_retrievalGroupView->layoutGroupView();
    QPointer<KPRetrievalViewController> self(this);
    // In the example at listFrame the list is 504 high during the move, reaching 40 below the
    // view, and the completion trims it to 464.
    const QRectF collapsed = listFrame(true);
    platform::View::animate(kCollapseList, 0, platform::AnimationNone, [self, collapsed] {
        // Taller by the bar's height for the move, so no gap opens at the foot.
        self->m_retrievalTableView->setFrame(collapsed.adjusted(0, 0, 0, kBarHeight));
    });
    platform::View::animate(
        kCollapsePanel, 0, platform::AnimationNone,
        [self] {
            self->m_retrievalView->setFrame(self->panelFrame(true));
            self->m_retrievalView->setAlpha(0);
            self->m_retrievalGroupView->setAlpha(kBarCollapsedAlpha);
        },
        [self](bool) {
            // Runs also when the animation was cut short: the gestures must not stay off.
            if (!self)
                return;
            if (self->m_retrievalTableView) {
                self->m_retrievalTableView->setContentInset(platform::EdgeInsets());
                self->m_retrievalTableView->setFrame(self->listFrame(true));
                self->m_retrievalTableView->setBHeader(false);
            }
            self->m_retrievalController->setIsAnimating(false);
        });
}

// Shows or removes the note as the table's background view. Calling it again with true while a
// note exists adds no second one, and without a table it does nothing.
void KPRetrievalViewController::showEmptyView(bool show)
{
    if (!m_retrievalTableView)
        return;
    if (!show) {
        if (m_emptyView)
            m_retrievalTableView->setBackgroundView(nullptr);
        return;
    }
    if (m_emptyView)
        return;
    auto* empty = new platform::View(QRectF(QPointF(), m_retrievalTableView->bounds().size()));
    empty->setBackgroundColor(retrievalstyle::kListBackground);
    // The parts are stacked by fixed offsets: the icon ends at 56.5, the title runs from 66 to 86
    // and the hint from 92 to 108.5. The texts are centred across the table's width at the time
    // the note is made.
    auto* icon = new platform::ImageView(QRectF(152, 40, 16.5, 16.5), empty);
    icon->setImage(KPUtility::imageWithName(QStringLiteral("no_result@2x")));
    icon->setContentMode(platform::ContentMode::ScaleAspectFill);
    auto* title = new platform::Label(QRectF(0, 66, empty->frame().width(), 20), empty);
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setFont(platform::Font::systemFont(15));
    title->setTextColor(QColor(93, 93, 93));
    title->setText(QStringLiteral("没有找到符合条件的影片"));
    auto* hint = new platform::Label(QRectF(0, 92, empty->frame().width(), 16.5), empty);
    hint->setTextAlignment(platform::TextAlignment::Center);
    hint->setFont(platform::Font::systemFont(12));
    hint->setTextColor(QColor(62, 62, 62));
    hint->setText(QStringLiteral("换个条件试试吧"));
    m_emptyView = empty;
    m_retrievalTableView->setBackgroundView(empty);
}

void KPRetrievalViewController::showListStatus(const platform::Error& error, std::function<void()> retry)
{
    // Starting at the list's corner leaves the panel or the bar above it uncovered, so another
    // value can still be picked. Without a table the status starts at the view's origin.
    const QPointF origin = m_retrievalTableView ? m_retrievalTableView->frame().topLeft() : QPointF();
    statusViewToView(view(), origin, error, std::move(retry));
}

void KPRetrievalViewController::didReceiveMemoryWarning()
{
    // Only a page that is loaded but not in a window gives up its views; one on screen keeps them.
    if (isViewLoaded() && !view()->window()) {
        if (m_retrievalTableView && m_recognizer)
            m_retrievalTableView->removeGestureRecognizer(m_recognizer);
        // The rows stay with the controller; the views are made again from them.
        for (platform::View* part : {static_cast<platform::View*>(m_retrievalTableView.data()),
                                     static_cast<platform::View*>(m_retrievalGroupView.data()),
                                     static_cast<platform::View*>(m_retrievalView.data())}) {
            if (part) {
                part->removeFromSuperview();
                part->deleteLater();
            }
        }
        // Cleared by hand because deleteLater destroys the views only later, and until then the
        // guards that test these pointers would take them for live ones. Clearing the note lets
        // showEmptyView make a new one for the next table.
        m_retrievalTableView = nullptr;
        m_retrievalGroupView = nullptr;
        m_retrievalView = nullptr;
        m_emptyView = nullptr;
    }
    KPViewController::didReceiveMemoryWarning();
}

void KPRetrievalViewController::leftButtonClicked(platform::Control* sender)
{
    if (m_isPresent)
        dismissViewController(true);
    else
        KPViewController::leftButtonClicked(sender);
}

int KPRetrievalViewController::numberOfRowsInSection(platform::TableView*, int)
{
    const std::optional<KPRetrievalTableModel>& rows = m_retrievalController->tableModel();
    // Before the first answer there is no model, and the table is simply empty.
    return rows ? int(rows->retrievalCellArray.size()) : 0;
}

platform::TableViewCell* KPRetrievalViewController::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                          const platform::IndexPath& indexPath)
{
    auto* cell = static_cast<KPRetrievalCell*>(tableView->dequeueReusableCell(QLatin1String(kCellIdentifier), indexPath));
    cell->setDelegate(this);
    const std::optional<KPRetrievalTableModel>& rows = m_retrievalController->tableModel();
    // An index outside the current rows still returns a cell, as the table needs one, but it is
    // not filled here.
    if (rows && indexPath.row >= 0 && indexPath.row < rows->retrievalCellArray.size())
        cell->updateData(rows->retrievalCellArray.at(indexPath.row));
    return cell;
}

void KPRetrievalViewController::tapAction(const KPRetrievalPosterModel& posterModel)
{
    KPRouter::openAlbumId(this, posterModel.album_id);
}

#include "moc_KPRetrievalViewController.cpp"

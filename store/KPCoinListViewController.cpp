/*
 * Shows the coin packages in a table whose footer carries the agreement and, once known, the
 * hotline. viewDidLoad builds the table before it requests the packages, and cells are then filled
 * from the controller's returnModel(). m_type works as a pending-refresh mark that viewWillAppear
 * consumes.
 */
#include "store/KPCoinListViewController.h"

#include "service/KPUser.h"
#include "store/KPCoinListController.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPCoinListViewController::KPCoinListViewController(int lunchType, QObject* parent)
    : KPStoreListViewController(lunchType, kPageName, parent), m_controller(new KPCoinListController(this))
{
    m_controller->setCoinListViewController(this);
}

KPCoinListViewController::~KPCoinListViewController() = default;

KPStoreListController* KPCoinListViewController::storeController() const
{
    return m_controller;
}

void KPCoinListViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("充值影币"));
    createLeftButton();
    createTableView();
    m_controller->requestCoinList();
}

void KPCoinListViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Values 1 and 3 ask for one refresh; the launch values 0, 2 and 4 pass through untouched.
    // Resetting to 0 keeps later plain appearances from rebuilding the footer again.
    if (m_type == 1 || m_type == 3) {
        refreshTableView();
        m_tableView->reloadData();
        m_type = 0;
    }
    beginPageView();
}

void KPCoinListViewController::createTableView()
{
    createTable();
    const double width = view()->bounds().width();
    // 32 high for the agreement alone, since the hotline is requested only after the table exists.
    auto* footer = new platform::View(QRectF(0, 0, width, 32));
    footer->addSubview(constructUnderLinedBtn());
    m_tableView->setTableFooterView(footer);
    view()->addSubview(m_tableView);
}

void KPCoinListViewController::refreshTableView()
{
    // The table is made in viewDidLoad; before that there is no footer to replace.
    if (!m_tableView)
        return;
    const bool hotline = m_controller->contactInfoModel().has_value();
    // A new footer replaces the whole old one, so links do not pile up over repeated refreshes. It
    // grows from 32 to 70 to make room for the hotline.
    auto* footer = new platform::View(QRectF(0, 0, view()->bounds().width(), hotline ? 70 : 32));
    footer->addSubview(constructUnderLinedBtn());
    if (hotline)
        footer->addSubview(constructContactBtn());
    m_tableView->setTableFooterView(footer);
}

KPUnderlinedButton* KPCoinListViewController::constructUnderLinedBtn()
{
    return makeAgreementBtn(10);
}

platform::TableViewCell* KPCoinListViewController::cellForRowAtIndexPath(platform::TableView*,
                                                                         const platform::IndexPath& indexPath)
{
    // Asked first, so a confirming cell takes precedence over the section and row tests below.
    if (platform::TableViewCell* confirming = confirmingCell(indexPath))
        return confirming;
    if (indexPath.section == 0)
        return new KPCoinListTitleCell();
    if (isRedeemRow(indexPath))
        return new KPCoinActivateCardCell();
    // Relies on the inherited row counts: returnModel() must hold a value and the row must lie
    // inside commodityArray, as at() does not tolerate an index out of range.
    const KPVIPCommodityModel& package = m_controller->returnModel()->commodityArray.at(indexPath.row);
    auto* cell = new KPCoinListContentCell(platform::TableViewCell::CellStyle::Default,
                                           QStringLiteral("CoinListContentCell"), indexPath.row);
    cell->title()->setText(package.name);
    cell->price()->setText(KPStorePage::priceText(package.price));
    // Shown only when positive: an original price of 3000 against 2500 passes 500 to KPYuanText,
    // while an equal or lower original price leaves the text empty.
    const qint64 saving = package.oriPrice - package.price;
    cell->priceDetail()->setText(saving > 0 ? QStringLiteral("省%1元").arg(KPYuanText(saving)) : QString());
    cell->payBtn()->setTitle(QStringLiteral("充值"));
    cell->setCoinListContentCellDelegate(m_controller);
    // The last package has no separator: with three packages, row 2 hides its line.
    cell->line()->setHidden(indexPath.row == packageCount() - 1);
    return cell;
}

#include "moc_KPCoinListViewController.cpp"

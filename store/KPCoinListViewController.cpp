#include "store/KPCoinListViewController.h"

#include "service/KPUser.h"
#include "store/KPCoinListController.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

KPCoinListViewController::KPCoinListViewController(int lunchType, QObject* parent)
    : KPViewController(parent), m_controller(new KPCoinListController(this)), m_type(lunchType)
{
    m_controller->setCoinListViewController(this);
}

KPCoinListViewController::~KPCoinListViewController() = default;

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
    if (m_type == 1 || m_type == 3) {
        refreshTableView();
        m_tableView->reloadData();
        m_type = 0;
    }
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPCoinListViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

void KPCoinListViewController::createTableView()
{
    m_tableView = KPStorePage::makeTable(this);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    const double width = view()->bounds().width();
    m_tableView->setTableHeaderView(KPStorePage::makePosterHeader(width));
    auto* footer = new platform::View(QRectF(0, 0, width, 32));
    footer->addSubview(constructUnderLinedBtn());
    m_tableView->setTableFooterView(footer);
    view()->addSubview(m_tableView);
}

void KPCoinListViewController::refreshTableView()
{
    if (!m_tableView)
        return;
    const bool hotline = m_controller->contactInfoModel().has_value();
    auto* footer = new platform::View(QRectF(0, 0, view()->bounds().width(), hotline ? 70 : 32));
    footer->addSubview(constructUnderLinedBtn());
    if (hotline)
        footer->addSubview(constructContactBtn());
    m_tableView->setTableFooterView(footer);
}

KPUnderlinedButton* KPCoinListViewController::constructUnderLinedBtn()
{
    KPUnderlinedButton* link = KPStorePage::makeAgreementLink(10);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->hyperlinksBtnAction(); }, this);
    m_underLinedBtn = link;
    return link;
}

KPUnderlinedButton* KPCoinListViewController::constructContactBtn()
{
    KPUnderlinedButton* link = KPStorePage::makeHotlineLink(*m_controller->contactInfoModel(),
                                                            m_underLinedBtn->frame().bottom() + 15);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->contactBtnAction(); }, this);
    m_contactBtn = link;
    return link;
}

int KPCoinListViewController::packageCount() const
{
    return m_controller->returnModel() ? int(m_controller->returnModel()->commodityArray.size()) : 0;
}

bool KPCoinListViewController::isRedeemRow(const platform::IndexPath& indexPath) const
{
    if (KPUser::shareInstance().isReviewStage())
        return false;
    return indexPath.section == (packageCount() > 0 ? 2 : 1);
}

int KPCoinListViewController::numberOfSectionsInTableView(platform::TableView*)
{
    const bool review = KPUser::shareInstance().isReviewStage();
    return (packageCount() > 0 ? 2 : 1) + (review ? 0 : 1);
}

int KPCoinListViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    if (section == 1 && packageCount() > 0)
        return packageCount();
    return 1;
}

platform::TableViewCell* KPCoinListViewController::cellForRowAtIndexPath(platform::TableView*,
                                                                         const platform::IndexPath& indexPath)
{
    if (indexPath.section == 0)
        return new KPCoinListTitleCell();
    if (isRedeemRow(indexPath))
        return new KPCoinActivateCardCell();
    const KPVIPCommodityModel& package = m_controller->returnModel()->commodityArray.at(indexPath.row);
    auto* cell = new KPCoinListContentCell(platform::TableViewCell::CellStyle::Default,
                                           QStringLiteral("CoinListContentCell"), indexPath.row);
    cell->title()->setText(package.name);
    cell->price()->setText(KPStorePage::priceText(package.price));
    const qint64 saving = package.oriPrice - package.price;
    cell->priceDetail()->setText(saving > 0 ? QStringLiteral("省%1元").arg(KPYuanText(saving)) : QString());
    cell->payBtn()->setTitle(QStringLiteral("充值"));
    cell->setCoinListContentCellDelegate(m_controller);
    cell->line()->setHidden(indexPath.row == packageCount() - 1);
    return cell;
}

platform::View* KPCoinListViewController::viewForHeaderInSection(platform::TableView*, int section)
{
    QString text;
    if (section == 0)
        text = KPStorePage::userTitle();
    else if (section == 1 && packageCount() > 0)
        text = QStringLiteral("会员套餐");
    else
        text = QStringLiteral("其他兑换方式");
    return KPStorePage::makeSectionHeader(view()->bounds().width(), text);
}

void KPCoinListViewController::willDisplayHeaderView(platform::TableView*, platform::View* header, int)
{
    KPStorePage::styleSectionHeader(header);
}

double KPCoinListViewController::heightForHeaderInSection(platform::TableView*, int)
{
    return KPStorePage::kHeaderHeight;
}

double KPCoinListViewController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath&)
{
    return KPStorePage::kRowHeight;
}

void KPCoinListViewController::didSelectRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    if (isRedeemRow(indexPath))
        m_controller->activateCardBtnAction();
}

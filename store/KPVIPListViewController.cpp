/*
 * Builds the membership screen around a controller that holds what the cells read: whether the
 * user is a member, the loaded packages and the hotline. Loading the view makes the table with a
 * first footer and then sends the request for the list. A change of user only sets m_type; the
 * next viewWillAppear copies the membership into the controller, rebuilds the footer and reloads
 * the rows. The footer helpers build on each other: the label's frame places the restore button,
 * whose frame places the agreement link.
 */
#include "store/KPVIPListViewController.h"

#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListController.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace {

const QColor kHintColour(145, 145, 145);

}  // namespace

KPVIPListViewController::KPVIPListViewController(int lunchType, QObject* parent)
    : KPStoreListViewController(lunchType, kPageName, parent), m_controller(new KPVIPListController(this))
{
    m_controller->setVIPListViewController(this);
    m_controller->setIsVIP(KPRights::isVIP());
    // The page is the connection's context, so Qt drops the lambda when the page is destroyed. A
    // pending 3 is overwritten by 1, which brings the same refresh.
    connect(&KPUser::shareInstance(), &KPUser::userInfoChanged, this, [this] { m_type = 1; });
}

KPVIPListViewController::~KPVIPListViewController() = default;

KPStoreListController* KPVIPListViewController::storeController() const
{
    return m_controller;
}

void KPVIPListViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("开通会员"));
    createLeftButton();
    createTableView();
    // Sent last, because refreshTableView does nothing until createTableView has made the table.
    m_controller->requestVIPList();
}

void KPVIPListViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // The launch values 0 and 2 pass without a refresh. Setting m_type back to 0 below makes one
    // change cost one refresh, however often the page comes back.
    if (m_type == 1 || m_type == 3) {
        // The title cell and the pay buttons read isVIP() from the controller, so its copy has to
        // be renewed before the rows are reloaded.
        m_controller->setIsVIP(KPRights::isVIP());
        refreshTableView();
        m_tableView->reloadData();
        m_type = 0;
    }
    beginPageView();
}

void KPVIPListViewController::createTableView()
{
    createTable();
    const double width = view()->bounds().width();

    auto* footer = new platform::View();
    if (KPUser::shareInstance().isReviewStage()) {
        footer->setFrame(QRectF(0, 0, width, 132));
        footer->addSubview(constructVIPLable());
        footer->addSubview(constructRestoreBtn());
        footer->addSubview(constructUnderLinedBtn());
    } else {
        footer->setFrame(QRectF(0, 0, width, 32));
        KPUnderlinedButton* link = constructUnderLinedBtn();
        // Replaces the top that constructUnderLinedBtn worked out, as no label or restore button
        // stands above the link here; the link keeps its own size.
        link->setFrame(QRectF(10, 10, link->frame().width(), link->frame().height()));
        footer->addSubview(link);
    }
    m_tableView->setTableFooterView(footer);
    view()->addSubview(m_tableView);
}

void KPVIPListViewController::refreshTableView()
{
    if (!m_tableView)
        return;
    const double width = view()->bounds().width();
    const bool hotline = m_controller->contactInfoModel().has_value();
    auto* footer = new platform::View();
    if (KPUser::shareInstance().isReviewStage()) {
        // The order of these three calls matters: the second reads the frame of m_vipLabel and the
        // third that of m_restoreBtn, both set by the call before.
        footer->addSubview(constructVIPLable());
        footer->addSubview(constructRestoreBtn());
        footer->addSubview(constructUnderLinedBtn());
        if (hotline)
            footer->addSubview(constructContactBtn());
        // The hotline adds 27 to this footer (122 to 149) and 38 to the plain one below (32 to
        // 70).
        footer->setFrame(QRectF(0, 0, width, hotline ? 149 : 122));
    } else {
        KPUnderlinedButton* link = constructUnderLinedBtn();
        link->setFrame(QRectF(10, 10, link->frame().width(), link->frame().height()));
        footer->addSubview(link);
        if (hotline)
            footer->addSubview(constructContactBtn());
        footer->setFrame(QRectF(0, 0, width, hotline ? 70 : 32));
    }
    m_tableView->setTableFooterView(footer);
}

platform::Label* KPVIPListViewController::constructVIPLable()
{
    auto* label = new platform::Label(QRectF(10, 5, 284, 22));
    label->setBackgroundColor(QColor());
    label->setText(QStringLiteral("登录后可跨设备恢复购买"));
    label->setTextColor(kHintColour);
    label->setFont(platform::Font::systemFont(13));
    m_vipLabel = label;
    return label;
}

platform::Button* KPVIPListViewController::constructRestoreBtn()
{
    // The label ends at 5 + 22 = 27, so the button starts at 32. The fallback gives the same place
    // when no label is alive.
    const double top = (m_vipLabel ? m_vipLabel->frame().bottom() : 27) + 5;
    auto* button = new platform::Button(QRectF(18, top, 284, 43));
    button->setTitle(QStringLiteral("取回购买"));
    button->setTitleColor(Qt::black);
    button->setTitleFont(platform::Font::systemFont(15));
    const platform::EdgeInsets caps(10, 5, 10, 5);
    button->setBackgroundImage(platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("com_btn_normal@2x")),
                                                        caps, platform::ImageResizingMode::Stretch});
    button->setBackgroundImage(platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("com_btn_tap@2x")), caps,
                                                        platform::ImageResizingMode::Stretch},
                               platform::ControlStateHighlighted);
    button->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->restoreBtnAction(); }, this);
    m_restoreBtn = button;
    return button;
}

KPUnderlinedButton* KPVIPListViewController::constructUnderLinedBtn()
{
    // A button at 32 and 43 high ends at 75, so the link starts at 90; the fallback again gives
    // the same place.
    const double top = (m_restoreBtn ? m_restoreBtn->frame().bottom() : 75) + 15;
    return makeAgreementBtn(top);
}

platform::TableViewCell* KPVIPListViewController::cellForRowAtIndexPath(platform::TableView*,
                                                                        const platform::IndexPath& indexPath)
{
    // A cell returned by confirmingCell replaces whatever the row would show, the title section
    // included.
    if (platform::TableViewCell* confirming = confirmingCell(indexPath))
        return confirming;
    if (indexPath.section == 0) {
        auto* cell = new KPVIPListTitleCell();
        cell->loadDataByVIP(m_controller->isVIP());
        return cell;
    }
    if (isRedeemRow(indexPath))
        return new KPVIPActivateCardCell();
    // Title and redeem rows have returned by now, so the row number is the package's index.
    // returnModel() must be set and its array must hold this row.
    const KPVIPCommodityModel& package = m_controller->returnModel()->commodityArray.at(indexPath.row);
    auto* cell = new KPVIPListContentCell(platform::TableViewCell::CellStyle::Default,
                                          QStringLiteral("VIPListContentCell"), indexPath.row);
    cell->title()->setText(package.name);
    cell->price()->setText(KPStorePage::priceText(package.price));
    cell->priceDetail()->setText(QStringLiteral("(%1元/月)").arg(package.priceForVIP()));
    cell->payBtn()->setTitle(m_controller->isVIP() ? QStringLiteral("续费") : QStringLiteral("开通"));
    cell->setVIPListContentCellDelegate(m_controller);
    // The last package shows no divider: with three packages, row 2 hides its line.
    cell->line()->setHidden(indexPath.row == packageCount() - 1);
    return cell;
}

#include "moc_KPVIPListViewController.cpp"

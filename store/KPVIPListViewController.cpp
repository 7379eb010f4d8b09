#include "store/KPVIPListViewController.h"

#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListController.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

const QColor kHintColour(145, 145, 145);

}  // namespace

KPVIPListViewController::KPVIPListViewController(int lunchType, QObject* parent)
    : KPViewController(parent), m_controller(new KPVIPListController(this)), m_type(lunchType)
{
    m_controller->setVIPListViewController(this);
    m_controller->setIsVIP(KPUser::shareInstance().isVIP());
    connect(&KPUser::shareInstance(), &KPUser::userInfoChanged, this, [this] { m_type = 1; });
}

KPVIPListViewController::~KPVIPListViewController() = default;

void KPVIPListViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("开通会员"));
    createLeftButton();
    createTableView();
    m_controller->requestVIPList();
}

void KPVIPListViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    if (m_type == 1 || m_type == 3) {
        m_controller->setIsVIP(KPUser::shareInstance().isVIP());
        refreshTableView();
        m_tableView->reloadData();
        m_type = 0;
    }
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPVIPListViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

void KPVIPListViewController::createTableView()
{
    m_tableView = KPStorePage::makeTable(this);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    const double width = view()->bounds().width();
    m_tableView->setTableHeaderView(KPStorePage::makePosterHeader(width));

    auto* footer = new platform::View();
    if (KPUser::shareInstance().isReviewStage()) {
        footer->setFrame(QRectF(0, 0, width, 132));
        footer->addSubview(constructVIPLable());
        footer->addSubview(constructRestoreBtn());
        footer->addSubview(constructUnderLinedBtn());
    } else {
        footer->setFrame(QRectF(0, 0, width, 32));
        KPUnderlinedButton* link = constructUnderLinedBtn();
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
        footer->addSubview(constructVIPLable());
        footer->addSubview(constructRestoreBtn());
        footer->addSubview(constructUnderLinedBtn());
        if (hotline)
            footer->addSubview(constructContactBtn());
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
    const double top = (m_restoreBtn ? m_restoreBtn->frame().bottom() : 75) + 15;
    KPUnderlinedButton* link = KPStorePage::makeAgreementLink(top);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->hyperlinksBtnAction(); }, this);
    m_underLinedBtn = link;
    return link;
}

KPUnderlinedButton* KPVIPListViewController::constructContactBtn()
{
    const double top = (m_underLinedBtn ? m_underLinedBtn->frame().bottom() : 32) + 15;
    KPUnderlinedButton* link = KPStorePage::makeHotlineLink(*m_controller->contactInfoModel(), top);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->contactBtnAction(); }, this);
    m_contactBtn = link;
    return link;
}

int KPVIPListViewController::packageCount() const
{
    return m_controller->returnModel() ? int(m_controller->returnModel()->commodityArray.size()) : 0;
}

bool KPVIPListViewController::isRedeemRow(const platform::IndexPath& indexPath) const
{
    if (KPUser::shareInstance().isReviewStage())
        return false;
    return indexPath.section == (packageCount() > 0 ? 2 : 1);
}

int KPVIPListViewController::numberOfSectionsInTableView(platform::TableView*)
{
    const bool review = KPUser::shareInstance().isReviewStage();
    return (packageCount() > 0 ? 2 : 1) + (review ? 0 : 1);
}

int KPVIPListViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    if (section == 1 && packageCount() > 0)
        return packageCount();
    return 1;
}

platform::TableViewCell* KPVIPListViewController::cellForRowAtIndexPath(platform::TableView*,
                                                                        const platform::IndexPath& indexPath)
{
    if (indexPath.section == 0) {
        auto* cell = new KPVIPListTitleCell();
        cell->loadDataByVIP(m_controller->isVIP());
        return cell;
    }
    if (isRedeemRow(indexPath))
        return new KPVIPActivateCardCell();
    const KPVIPCommodityModel& package = m_controller->returnModel()->commodityArray.at(indexPath.row);
    auto* cell = new KPVIPListContentCell(platform::TableViewCell::CellStyle::Default,
                                          QStringLiteral("VIPListContentCell"), indexPath.row);
    cell->title()->setText(package.name);
    cell->price()->setText(KPStorePage::priceText(package.price));
    cell->priceDetail()->setText(QStringLiteral("(%1元/月)").arg(package.priceForVIP()));
    cell->payBtn()->setTitle(m_controller->isVIP() ? QStringLiteral("续费") : QStringLiteral("开通"));
    cell->setVIPListContentCellDelegate(m_controller);
    cell->line()->setHidden(indexPath.row == packageCount() - 1);
    return cell;
}

platform::View* KPVIPListViewController::viewForHeaderInSection(platform::TableView*, int section)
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

void KPVIPListViewController::willDisplayHeaderView(platform::TableView*, platform::View* header, int)
{
    KPStorePage::styleSectionHeader(header);
}

double KPVIPListViewController::heightForHeaderInSection(platform::TableView*, int)
{
    return KPStorePage::kHeaderHeight;
}

double KPVIPListViewController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath&)
{
    return KPStorePage::kRowHeight;
}

void KPVIPListViewController::didSelectRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    if (isRedeemRow(indexPath))
        m_controller->activateCardBtnAction();
}

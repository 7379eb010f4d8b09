/*
 * Lays out one table for both store pages and answers its taps, with the section numbers worked
 * out on each call from the packages the controller holds and the review stage. Section 0 is the
 * user's, the packages follow when there are some, and the redeem section comes last outside the
 * review stage. Because nothing is cached, the table has to be reloaded whenever the packages
 * change, or a tap could be read against another layout than the one shown. Taps on links and on
 * the redeem row go straight to storeController(), which the page class supplies.
 */
#include "store/KPStoreListViewController.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "service/KPUser.h"
#include "store/KPStoreCells.h"
#include "store/KPStoreListController.h"
#include "store/KPStorePage.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/lists/TableView.h"

// Only the pointer pageName is stored and it is read again for every analytics call, so pass a
// string literal or something else that outlives the page.
KPStoreListViewController::KPStoreListViewController(int lunchType, const char* pageName, QObject* parent)
    : KPViewController(parent), m_type(lunchType), m_pageName(pageName)
{
}

KPStoreListViewController::~KPStoreListViewController() = default;

void KPStoreListViewController::beginPageView()
{
    platform::Analytics::shared().beginLogPageView(QLatin1String(m_pageName));
}

// Ends the page view logged under the same name by beginPageView(), which the page class has to
// call itself because nothing here does.
void KPStoreListViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(m_pageName));
}

void KPStoreListViewController::createTable()
{
    m_tableView = KPStorePage::makeTable(this);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableHeaderView(KPStorePage::makePosterHeader(view()->bounds().width()));
}

KPUnderlinedButton* KPStoreListViewController::makeAgreementBtn(double top)
{
    KPUnderlinedButton* link = KPStorePage::makeAgreementLink(top);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { storeController()->hyperlinksBtnAction(); },
        this);
    m_underLinedBtn = link;
    return link;
}

// The controller must already hold the hotline, since its optional is dereferenced unchecked.
KPUnderlinedButton* KPStoreListViewController::constructContactBtn()
{
    // An agreement link at 0 ends at 22, which puts the hotline at 37; with no agreement link
    // alive it goes to 32 + 15 = 47.
    const double top = (m_underLinedBtn ? m_underLinedBtn->frame().bottom() : 32) + 15;
    KPUnderlinedButton* link = KPStorePage::makeHotlineLink(*storeController()->contactInfoModel(), top);
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { storeController()->contactBtnAction(); }, this);
    m_contactBtn = link;
    return link;
}

int KPStoreListViewController::packageCount() const
{
    const auto& model = storeController()->returnModel();
    return model ? int(model->commodityArray.size()) : 0;
}

bool KPStoreListViewController::isRedeemRow(const platform::IndexPath& indexPath) const
{
    if (KPUser::shareInstance().isReviewStage())
        return false;
    // Without packages their section is left out altogether, so the redeem row moves up from
    // section 2 to section 1.
    return indexPath.section == (packageCount() > 0 ? 2 : 1);
}

int KPStoreListViewController::numberOfSectionsInTableView(platform::TableView*)
{
    const bool review = KPUser::shareInstance().isReviewStage();
    return (packageCount() > 0 ? 2 : 1) + (review ? 0 : 1);
}

int KPStoreListViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    if (section == 0)
        return KPPurchaseManager::shareInstance().receipts().isConfirmingPayment() ? 2 : 1;
    if (section == 1 && packageCount() > 0)
        return packageCount();
    return 1;
}

platform::TableViewCell* KPStoreListViewController::confirmingCell(const platform::IndexPath& indexPath) const
{
    // Row 1 of section 0 exists only while numberOfRowsInSection() reports a payment being
    // confirmed, so the position alone identifies it.
    if (indexPath.section != 0 || indexPath.row != 1)
        return nullptr;
    return new KPPaymentConfirmingCell();
}

platform::View* KPStoreListViewController::viewForHeaderInSection(platform::TableView*, int section)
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

void KPStoreListViewController::willDisplayHeaderView(platform::TableView*, platform::View* header, int)
{
    KPStorePage::styleSectionHeader(header);
}

double KPStoreListViewController::heightForHeaderInSection(platform::TableView*, int)
{
    return KPStorePage::kHeaderHeight;
}

double KPStoreListViewController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    return indexPath.section == 0 && indexPath.row == 1 ? KPPaymentConfirmingCell::kHeight : KPStorePage::kRowHeight;
}

void KPStoreListViewController::didSelectRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    if (isRedeemRow(indexPath))
        storeController()->activateCardBtnAction();
}

#include "moc_KPStoreListViewController.cpp"

/*
 * Shows the preferences as a keyed table and carries out what its rows ask for. One list of
 * sections, built once, answers the row counts, fills the cells and turns a tapped index path back
 * into a key, so the three cannot disagree. The cells write the switch preferences themselves; the
 * page compares the push preference on arrival and on leaving, and reports a difference to the
 * user object. Clearing the caches runs on a worker and comes back to the main thread for the
 * messages.
 */
#include "personal/KPSettingViewController.h"

#include "personal/KPBarInsets.h"
#include "service/KPAFDataSource.h"
#include "personal/KPSettingTableViewCell.h"
#include "service/KPAppSetting.h"
#include "service/KPCacheManage.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Label.h"

#include <QPointer>

namespace {

// Used both to ask the table for a spare cell and to name a new one; the two must match for reuse
// to work.
const QString kCellIdentifier = QStringLiteral("settingCellIdentifier");

}  // namespace

KPSettingViewController::KPSettingViewController(QObject* parent) : KPViewController(parent) {}

KPSettingViewController::~KPSettingViewController() = default;

const KPKeyedRows& KPSettingViewController::settingArray()
{
    if (!m_settingArray) {
        auto row = [](const char* key, const char* title) {
            return KPKeyedRow(QLatin1String(key), QString::fromUtf8(title));
        };
        // The last section has three rows, or two while isReviewStage() holds. Rating is then row
        // 0 instead of row 1, which is why rows are told apart by key and not by position.
        QList<KPKeyedRow> about;
        if (!KPUser::shareInstance().isReviewStage())
            about << row(kVersionUpdate, "版本更新");
        about << row(kRating, "为我打分") << row(kFeedback, "意见反馈");
        m_settingArray = KPKeyedRows{{row(kNetwork, "使用蜂窝网络时询问我"), row(kPush, "接收推送消息")},
                                     {row(kClearBuffer, "清除应用缓存")},
                                     about};
    }
    return *m_settingArray;
}

platform::TableView* KPSettingViewController::tableView()
{
    if (!m_tableView) {
        m_tableView = new platform::TableView(view()->bounds(), platform::TableView::Style::Plain);
        m_tableView->setDelegate(this);
        m_tableView->setDataSource(this);
        m_tableView->setBackgroundColor(QColor());
        m_tableView->setBackgroundView(nullptr);
        m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        m_tableView->setRowHeight(44);
        KPBarInsets::placeBelowBar(m_tableView);
    }
    return m_tableView;
}

void KPSettingViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    createLeftButton();
    view()->addSubview(tableView());
}

void KPSettingViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    m_isPush = KPAppSetting::isOpenPush();
}

void KPSettingViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    const bool now = KPAppSetting::isOpenPush();
    // Compares with the value noted in viewWillAppear, so a switch turned off and on again within
    // one visit reports nothing. The note is renewed before the report, and a second disappearance
    // does not repeat it.
    if (now != m_isPush) {
        m_isPush = now;
        KPUser::shareInstance().updateDeviceTokenWithPushIsOpen(now);
    }
}

void KPSettingViewController::didReceiveMemoryWarning()
{
    // Drops the table only while the page is loaded but in no window. The pointer is cleared at
    // once, so tableView() builds a new table when next asked, while deleteLater() leaves the old
    // one alive until control is back in the event loop.
    if (isViewLoaded() && !view()->window() && m_tableView) {
        m_tableView->removeFromSuperview();
        m_tableView->deleteLater();
        m_tableView = nullptr;
    }
    KPViewController::didReceiveMemoryWarning();
}

QUrl KPSettingViewController::feedbackUrl(const QString& passport)
{
    return QUrl(KPProxyProtocol::feedbackURL(passport));
}

void KPSettingViewController::openFeedback()
{
    // Checked before the web page is made, as without a navigation stack nothing would show it.
    if (!navigationController())
        return;
    KPWebViewController* web = KPWebViewController::initWithRequestHeaderWithURL(
        feedbackUrl(KPUser::shareInstance().userInfo()->passport).toString());
    web->setBLeftBtnShowed(true);
    web->setTitle(QStringLiteral("意见反馈"));
    navigationController()->pushViewController(web, true);
}

void KPSettingViewController::clearBufferWithIndexPath(const platform::IndexPath& indexPath)
{
    showLoadingView(QStringLiteral("正在清理"));
    // Both caches guard their files with their own locks; the disk work stays off the
    // main thread and the answer comes back to it.
    platform::ImageCache* images = &platform::ImageDownloader::shared().imageCache();
    platform::ResponseCache* replies = &platform::ResponseCache::shared();
    // The page may be closed while the worker runs: the caches are still cleared, and only the
    // messages and the row update are dropped.
    QPointer<KPSettingViewController> page(this);
    platform::Dispatch::globalAsync([page, images, replies, indexPath] {
        images->clearDisk();
        replies->removeAllCachedResponses();
        platform::Dispatch::mainAsync(page.data(), [page, indexPath] {
            if (!page)
                return;
            page->hideLoadingView();
            page->showTipMessage(QStringLiteral("清除完毕"));
            // Reads the member and not tableView(), which would build a table just to empty a
            // label. The row is looked up again because its cell may have gone or been reused
            // since the tap; the key check covers the second case.
            if (page->m_tableView) {
                if (auto* cell = qobject_cast<KPSettingTableViewCell*>(
                        page->m_tableView->cellForRowAtIndexPath(indexPath));
                    cell && cell->key() == QLatin1String(kClearBuffer))
                    cell->cellDesLabel()->setText(QString());
            }
        });
    });
}

int KPSettingViewController::numberOfSectionsInTableView(platform::TableView*)
{
    return int(settingArray().size());
}

int KPSettingViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    return KPKeyedRowCount(settingArray(), section);
}

platform::TableViewCell* KPSettingViewController::cellForRowAtIndexPath(platform::TableView* table,
                                                                        const platform::IndexPath& indexPath)
{
    auto* cell = qobject_cast<KPSettingTableViewCell*>(table->dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = new KPSettingTableViewCell(platform::TableViewCell::CellStyle::Subtitle, kCellIdentifier);
    cell->configurCellStyleWithIndexPath(indexPath, settingArray());
    return cell;
}

// The same 38 is the height of the gap view made in viewForHeaderInSection; change both together.
double KPSettingViewController::heightForHeaderInSection(platform::TableView*, int)
{
    return 38;
}

platform::View* KPSettingViewController::viewForHeaderInSection(platform::TableView*, int)
{
    return KPKeyedSectionGap(view()->bounds().width(), 38);
}

void KPSettingViewController::didSelectRowAtIndexPath(platform::TableView* table,
                                                      const platform::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    // The two switch rows have no branch below: a tap on them only deselects, and the switch does
    // the rest. The version row opens the store only when there is a new version, the rating row
    // at every tap.
    const QString key = KPKeyedRowKey(settingArray(), indexPath);
    if (key == QLatin1String(kClearBuffer))
        clearBufferWithIndexPath(indexPath);
    else if (key == QLatin1String(kVersionUpdate)) {
        if (KPAppSetting::isNewVersion())
            KPAppSetting::openAppStore();
    } else if (key == QLatin1String(kRating))
        KPAppSetting::openAppStore();
    else if (key == QLatin1String(kFeedback))
        openFeedback();
}

#include "moc_KPSettingViewController.cpp"

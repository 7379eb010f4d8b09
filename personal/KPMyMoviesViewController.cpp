#include "personal/KPMyMoviesViewController.h"

#include "common/KPPurchasedTableViewCell.h"
#include "personal/KPMyMoviesControl.h"
#include "personal/KPMyRecordsFollowCell.h"
#include "personal/KPProfileSegmentView.h"
#include "personal/KPWatchingRecordCell.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPVariantList.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPStatusView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/views/Label.h"

KPMyMoviesViewController::KPMyMoviesViewController(QObject* parent) : KPViewController(parent) {}

KPMyMoviesViewController::~KPMyMoviesViewController() = default;

KPMyMoviesControl* KPMyMoviesViewController::control()
{
    if (!m_control) {
        m_control = new KPMyMoviesControl(this);
        m_control->setVc(this);
    }
    return m_control;
}

KPPulledTableView* KPMyMoviesViewController::tableForList(int list) const
{
    return list >= 0 && list < 3 ? m_tables[list] : nullptr;
}

int KPMyMoviesViewController::listOfTable(const platform::TableView* table) const
{
    for (int i = 0; i < 3; ++i) {
        if (table && m_tables[i] == table)
            return i;
    }
    return -1;
}

KPPulledTableView* KPMyMoviesViewController::createTableViewWithFrame(const QRectF& frame)
{
    auto* table = new KPPulledTableView(frame);
    table->setDataSource(this);
    table->setPulledDelegate(control());
    table->setDelegate(control());
    table->setBackgroundColor(QColor(17, 17, 17));
    table->setRowHeight(77);
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table->setBFooter(false);
    view()->addSubview(table);
    return table;
}

void KPMyMoviesViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    createLeftButton();
    setTitle(QStringLiteral("我的片单"));
    const double width = view()->bounds().width();
    const double height = view()->bounds().height();
    const bool translucent = navigationController() && navigationController()->navigationBar()->isTranslucent();
    m_segmentView = new KPProfileSegmentView(QRectF(0, translucent ? 64 : 0, width, 44));
    m_segmentView->setDelegate(control());
    view()->addSubview(m_segmentView);
    const double top = m_segmentView->frame().bottom();
    for (auto*& table : m_tables)
        table = createTableViewWithFrame(QRectF(0, top, width, height - top));
    showOnly(KPMyMoviesControl::Watched);
    if (KPUser::shareInstance().isLogin())
        m_tables[0]->startPullToRefreshWithAnimated(true);
    else
        showEmptyViewStyle(KPMyMoviesControl::Watched);
}

void KPMyMoviesViewController::viewDidDisappear(bool animated)
{
    KPViewController::viewDidDisappear(animated);
    for (int list : {0, 1}) {
        if (m_tables[list])
            m_tables[list]->setEditing(false, false);
    }
}

void KPMyMoviesViewController::showOnly(int list)
{
    for (int i = 0; i < 3; ++i) {
        if (m_tables[i])
            m_tables[i]->setHidden(i != list);
    }
}

QString KPMyMoviesViewController::emptyText(int list, bool isLogin)
{
    static const char* const texts[3] = {"当前无播放记录", "当前无关注记录", "当前无购买记录"};
    if (list < 0 || list > 2)
        return QString();
    const QString text = QString::fromUtf8(texts[list]);
    return isLogin ? text : text + QStringLiteral("，登录后进行同步");
}

void KPMyMoviesViewController::showEmptyViewStyle(int list)
{
    KPPulledTableView* table = tableForList(list);
    if (!table)
        return;
    showOnly(list);
    const QSizeF screen = platform::DeviceProfile::current().screenSize * platform::DeviceProfile::current().scale;
    const double y = screen == QSizeF(640, 960) ? -35 : 0;
    QPointer<KPPulledTableView> target(table);
    KPStatusView* status = statusViewToView(table, QPointF(0, y), platform::Error(QString(), 6), [target] {
        if (target)
            target->startPullToRefreshWithAnimated(true);
    });
    if (status)
        status->labTitle()->setText(emptyText(list, KPUser::shareInstance().isLogin()));
}

int KPMyMoviesViewController::numberOfRowsInSection(platform::TableView* tableView, int)
{
    switch (listOfTable(tableView)) {
    case 0:
        return control()->watchedModel() ? int(control()->watchedModel()->videos.size()) : 0;
    case 1:
        return control()->followModel() ? int(control()->followModel()->videos.size()) : 0;
    case 2:
        return control()->purchasedReturnModel() ? int(control()->purchasedReturnModel()->contentArray.size()) : 0;
    default:
        return 0;
    }
}

platform::TableViewCell* KPMyMoviesViewController::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                         const platform::IndexPath& indexPath)
{
    const int list = listOfTable(tableView);
    if (list == 2) {
        auto* cell = new KPPurchasedTableViewCell(platform::TableViewCell::CellStyle::Default,
                                                  QStringLiteral("KPPurchasedTableViewCell"));
        const auto& model = control()->purchasedReturnModel();
        if (model && indexPath.row < model->contentArray.size())
            cell->updateWithModel(model->contentArray.at(indexPath.row));
        return cell;
    }
    KPMyRecordsFollowCell* cell = nullptr;
    const std::optional<KPMyRecordsModel>* model = nullptr;
    if (list == 1) {
        cell = new KPMyRecordsFollowCell(platform::TableViewCell::CellStyle::Default,
                                         QStringLiteral("attentionTableViewCell"));
        model = &control()->followModel();
    } else {
        cell = new KPWatchingRecordCell(platform::TableViewCell::CellStyle::Default,
                                        QStringLiteral("watchingRecordTableViewCell"));
        model = &control()->watchedModel();
    }
    if (*model && indexPath.row < (*model)->videos.size())
        cell->updateViewWithRecord((*model)->videos.at(indexPath.row));
    return cell;
}

bool KPMyMoviesViewController::canEditRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath&)
{
    const int list = listOfTable(tableView);
    return list == 0 || list == 1;
}

void KPMyMoviesViewController::commitEditingStyle(platform::TableView* tableView,
                                                  platform::TableViewCell::EditingStyle style,
                                                  const platform::IndexPath& indexPath)
{
    if (style != platform::TableViewCell::EditingStyle::Delete)
        return;
    const int list = listOfTable(tableView);
    if (list != 0 && list != 1)
        return;
    showLoadingView(list == 1 ? QStringLiteral("取消中...") : QStringLiteral("删除中..."));
    QPointer<KPMyMoviesViewController> self(this);
    QPointer<platform::TableView> table(tableView);
    control()->deleteRecordsWithType(list + 1, indexPath.row, [self, table, indexPath](bool done) {
        if (!self)
            return;
        self->hideLoadingView();
        if (done && table)
            table->deleteRows({indexPath}, platform::TableView::RowAnimation::Fade);
    });
}

#include "moc_KPMyMoviesViewController.cpp"

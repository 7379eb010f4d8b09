/*
 * Fills a table with hot words and passes taps and drag starts to a delegate. The view is its own
 * table's data source and delegate: a caller changes the list through listData() and then calls
 * refreshView(), since changing the list alone does not reload the table. The table then asks for
 * the row count and the cells, and a cell takes the model at its row index, so the order of the
 * list decides the ranks.
 */
#include "search/KPSearchHotWordView.h"

#include "service/KPUtility.h"

#include "platform/ui/lists/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPSearchHotCell::KPSearchHotCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
    // This label reaches x = 120, under the name that starts at 44, so a rank has 24 units to
    // itself.
    m_numLabel = new platform::Label(QRectF(20, 0, 100, 44), contentView());
    m_numLabel->setBackgroundColor(QColor());
    m_numLabel->setFont(platform::Font::italicSystemFont(16));
    m_nameLabel = new platform::Label(QRectF(44, 0, 245, 44), contentView());
    m_nameLabel->setBackgroundColor(QColor());
    m_nameLabel->setFont(platform::Font::systemFont(14));
    m_nameLabel->setTextColor(QColor(93, 93, 93));
    m_arrowView = new platform::ImageView(QRectF(295, 17, 9, 10), contentView());
    // The frame stays empty until layoutSubviews() knows the size of the cell.
    m_separator = new platform::View(QRectF(), contentView());
    m_separator->setBackgroundColor(QColor(37, 37, 37));
}

// A rank outside 1 to 3, 0 included, gets the grey the name label uses.
QColor KPSearchHotCell::rankColor(qint64 rank)
{
    switch (rank) {
    case 1: return QColor(195, 160, 96);
    case 2: return QColor(143, 121, 81);
    case 3: return QColor(126, 106, 72);
    default: return QColor(93, 93, 93);
    }
}

void KPSearchHotCell::updateData(const KPSearchHotModel& model)
{
    m_numLabel->setText(QString::number(model.rank));
    m_numLabel->setTextColor(rankColor(model.rank));
    m_nameLabel->setText(model.name);
    m_rise = model.trend;
    m_arrowView->setImage(KPUtility::imageWithName(m_rise ? QStringLiteral("trend_up@2x") : QStringLiteral("trend_down@2x")));
}

void KPSearchHotCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const QSizeF size = bounds().size();
    // A cell of 320 by 44 gets a line at x = 8, y = 43.5, 304 wide.
    m_separator->setFrame(QRectF(8, size.height() - 0.5, size.width() - 16, 0.5));
}

KPSearchHotWordView::KPSearchHotWordView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_tableList = new platform::TableView(bounds(), platform::TableView::Style::Plain, this);
    m_tableList->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_tableList->setBackgroundColor(QColor());
    m_tableList->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableList->setRowHeight(kRowHeight);
    // cellForRowAtIndexPath() dequeues by this identifier and casts to KPSearchHotCell without a
    // check, so identifier and class must stay paired here.
    m_tableList->registerClass<KPSearchHotCell>(QLatin1String(kCellIdentifier));
    m_tableList->setDataSource(this);
    m_tableList->setDelegate(this);
}

KPSearchHotWordView::~KPSearchHotWordView()
{
    m_listData.clear();
    // Both links are cut while the view is still whole, so the table cannot call back into members
    // that are already destroyed.
    m_tableList->setDataSource(nullptr);
    m_tableList->setDelegate(nullptr);
}

void KPSearchHotWordView::refreshView()
{
    m_tableList->reloadData();
}

int KPSearchHotWordView::numberOfRowsInSection(platform::TableView*, int)
{
    return int(m_listData.size());
}

platform::TableViewCell* KPSearchHotWordView::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                    const platform::IndexPath& indexPath)
{
    auto* cell = static_cast<KPSearchHotCell*>(tableView->dequeueReusableCell(QLatin1String(kCellIdentifier), indexPath));
    // For a row beyond the list the cell goes back unfilled, because the table still needs one.
    if (indexPath.row >= 0 && indexPath.row < m_listData.size()) {
        KPSearchHotModel& model = m_listData[indexPath.row];
        // The rank is written into the stored model before the cell reads it: row 0 becomes rank
        // 1, and row 3 becomes rank 4, the first grey one.
        model.rank = indexPath.row + 1;
        cell->updateData(model);
    }
    return cell;
}

void KPSearchHotWordView::didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    if (indexPath.row >= 0 && indexPath.row < m_listData.size()) {
        if (KPSearchHotWordViewDelegate* delegate = m_delegate.get())
            delegate->selectedHotWord(m_listData.at(indexPath.row).name);
    }
    // Runs even when no delegate is set or the row is out of range, so the row does not stay
    // selected.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void KPSearchHotWordView::scrollViewWillBeginDragging(platform::ScrollView* scrollView)
{
    if (KPSearchHotWordViewDelegate* delegate = m_delegate.get())
        delegate->scrollViewWillBegin(scrollView);
}

#include "moc_KPSearchHotWordView.cpp"

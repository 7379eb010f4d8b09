/*
 * Shows the history texts in a table for which the view is both data source and delegate.
 * reloadData() stores the texts and makes the table ask back for its row count and cells, so what
 * is drawn comes from m_listData. Row taps, drags and the clear button are passed to the delegate;
 * the view itself removes no text, and a cleared history shows after the next reloadData().
 */
#include "search/KPSearchHistroyView.h"

#include "service/KPUtility.h"

#include "platform/ui/lists/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace {
const QColor kText(93, 93, 93);
}  // namespace

KPSearchHistroyViewCell::KPSearchHistroyViewCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
    m_leftIconView = new platform::ImageView(QRectF(14, 16, 17, 16), contentView());
    m_leftIconView->setImage(KPUtility::imageWithName(QStringLiteral("search_history@2x")));
    // The label and the line start with empty frames; layoutSubviews() sets them from the row's
    // height.
    m_label = new platform::Label(QRectF(), contentView());
    m_label->setBackgroundColor(QColor());
    m_label->setFont(platform::Font::systemFont(16));
    m_label->setTextColor(kText);
    m_line = new platform::ImageView(QRectF(), contentView());
    m_line->setImage(KPUtility::imageWithName(QStringLiteral("vip_line@2x")));
}

void KPSearchHistroyViewCell::setHistoryText(const QString& text)
{
    m_historyText = text;
    m_label->setText(text);
}

void KPSearchHistroyViewCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // In a row 44 high the label runs from 3 to 47, its middle at 25 close to the icon's at 24,
    // and the line sits at 43, along the bottom edge.
    const double height = bounds().height();
    // The label is as tall as the row, a little low, so its text sits by the icon.
    m_label->setFrame(QRectF(42, 3, 200, height));
    m_line->setFrame(QRectF(10, height - 1, 300, 1));
}

KPSearchHistroyView::KPSearchHistroyView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_tableList = new platform::TableView(bounds(), platform::TableView::Style::Plain, this);
    m_tableList->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_tableList->setBackgroundColor(QColor());
    m_tableList->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableList->setRowHeight(kRowHeight);
    // cellForRowAtIndexPath() casts what it dequeues to this class without a check, so the
    // identifier must stay registered to it.
    m_tableList->registerClass<KPSearchHistroyViewCell>(QLatin1String(kCellIdentifier));
    m_tableList->setDataSource(this);
    m_tableList->setDelegate(this);
    m_tableList->setHidden(true);

    // Made once and without a superview, as the table fetches it through viewForFooterInSection();
    // the parent set next ties its lifetime to this view.
    m_footer = new platform::View(QRectF(0, 0, 320, kRowHeight));
    m_footer->setParent(this);
    m_clearButton = new platform::Button(QRectF(14, 0, 292, kRowHeight), m_footer);
    m_clearButton->setTitle(QStringLiteral("清空搜索记录"));
    m_clearButton->setTitleColor(kText);
    m_clearButton->setTitleFont(platform::Font::systemFont(18));
    const platform::EdgeInsets caps(10, 5, 10, 5);
    m_clearButton->setBackgroundImage(
        platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("com_btn_cancel_normal@2x")), caps,
                                 platform::ImageResizingMode::Stretch});
    m_clearButton->setBackgroundImage(
        platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("com_btn_cancel_tap@2x")), caps,
                                 platform::ImageResizingMode::Stretch},
        platform::ControlStateHighlighted);
    m_clearButton->addTarget(
        platform::ControlEventTouchUpInside,
        [this](platform::Control*) {
            if (KPSearchHistroyViewDelegate* delegate = m_delegate.get())
                delegate->cleanSearchHistory();
        },
        this);
}

KPSearchHistroyView::~KPSearchHistroyView()
{
    // The table, a child view, outlives this destructor's body and must not call back into an
    // object whose members and overrides are gone.
    m_tableList->setDataSource(nullptr);
    m_tableList->setDelegate(nullptr);
}

void KPSearchHistroyView::reloadData(const QStringList& listData)
{
    // Stored before the table reloads, since the row callbacks read it.
    m_listData = listData;
    m_tableList->reloadData();
    m_tableList->setHidden(m_listData.isEmpty());
}

int KPSearchHistroyView::numberOfRowsInSection(platform::TableView*, int)
{
    return int(m_listData.size());
}

platform::TableViewCell* KPSearchHistroyView::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                    const platform::IndexPath& indexPath)
{
    auto* cell = static_cast<KPSearchHistroyViewCell*>(
        tableView->dequeueReusableCell(QLatin1String(kCellIdentifier), indexPath));
    cell->setHistoryText(m_listData.value(indexPath.row));
    // Set for every row, since a reused cell keeps its last state: of 3 rows, row 2 has no line,
    // but its cell may later serve row 0 and need it back.
    cell->line()->setHidden(indexPath.row == m_listData.size() - 1);
    return cell;
}

double KPSearchHistroyView::heightForFooterInSection(platform::TableView*, int)
{
    return kRowHeight;
}

platform::View* KPSearchHistroyView::viewForFooterInSection(platform::TableView*, int)
{
    return m_footer;
}

void KPSearchHistroyView::didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    // value() returns a copy, so the text holds even if the delegate's answer replaces m_listData;
    // a row out of range gives an empty text.
    if (KPSearchHistroyViewDelegate* delegate = m_delegate.get())
        delegate->selectedHistroyText(m_listData.value(indexPath.row));
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void KPSearchHistroyView::scrollViewWillBeginDragging(platform::ScrollView* scrollView)
{
    // KPSearchController answers this by dropping the keyboard, as it does for a drag on the
    // result list.
    if (KPSearchHistroyViewDelegate* delegate = m_delegate.get())
        delegate->scrollViewWillBegin(scrollView);
}

#include "moc_KPSearchHistroyView.cpp"

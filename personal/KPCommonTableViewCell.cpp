/*
 * Looks up rows in keyed tables and builds the cell that shows one of them. Construction has two
 * stages: the deferred constructor sets only colours and separator inset, then setUp() calls the
 * virtual initialization() and adds the hairline on top. After that, each use of the cell goes
 * through configurCellStyleWithIndexPath(), which fills it from the table, and layoutSubviews(),
 * which places the parts from the current bounds. Lookups outside the table give empty results
 * instead of reading past a list.
 */
#include "personal/KPCommonTableViewCell.h"

#include "service/KPAFDataSource.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

int KPKeyedRowCount(const KPKeyedRows& rows, int section)
{
    return section >= 0 && section < rows.size() ? int(rows.at(section).size()) : 0;
}

QString KPKeyedRowKey(const KPKeyedRows& rows, const platform::IndexPath& indexPath)
{
    // A bad section counts as 0 rows, so this one test covers both indexes before at() is reached.
    // With 2 rows in section 1, row 2 fails as 2 >= 2 and the key is "".
    if (indexPath.row < 0 || indexPath.row >= KPKeyedRowCount(rows, indexPath.section))
        return QString();
    return rows.at(indexPath.section).at(indexPath.row).first;
}

platform::View* KPKeyedSectionGap(double width, double height)
{
    auto* gap = new platform::View(QRectF(0, 0, width, height));
    gap->setBackgroundColor(QColor());
    return gap;
}

namespace {

const QColor kRowColour(34, 34, 34);
const QColor kSelectedColour(28, 28, 28);
const QColor kSeparatorColour(44, 44, 44);
const QColor kTitleColour(203, 203, 203);
const QColor kDetailColour(100, 100, 100);

}  // namespace

// For plain rows only: a virtual call made during construction reaches this class's
// initialization(), not an override. Subclasses therefore take the deferred constructor and call
// setUp() from their own.
KPCommonTableViewCell::KPCommonTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPCommonTableViewCell(style, reuseIdentifier, Deferred{})
{
    setUp();
}

KPCommonTableViewCell::KPCommonTableViewCell(CellStyle style, const QString& reuseIdentifier, Deferred)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(kRowColour);
    contentView()->setBackgroundColor(kRowColour);
    auto* selected = new platform::View(frame());
    selected->setBackgroundColor(kSelectedColour);
    setSelectedBackgroundView(selected);
    // A left inset of 10000 pushes the table's own separator out of sight; the hairline made in
    // setUp() stands in for it.
    setSeparatorInset(platform::EdgeInsets(0, 10000, 0, 0));
}

void KPCommonTableViewCell::setUp()
{
    initialization();
    // Last, so that it lies above everything the subclass added.
    m_separatorStyleView = new platform::View(QRectF());
    m_separatorStyleView->setBackgroundColor(kSeparatorColour);
    contentView()->addSubview(m_separatorStyleView);
}

void KPCommonTableViewCell::initialization()
{
    m_arrowImageView = new platform::ImageView(KPUtility::imageWithName(QStringLiteral("arrow_right_icon@2x")));
    contentView()->addSubview(m_arrowImageView);
    m_cellTitleLabel = createLabel();
    m_cellTitleLabel->setTextColor(kTitleColour);
    m_cellTitleLabel->setFont(platform::Font::systemFont(15));
    contentView()->addSubview(m_cellTitleLabel);
    m_cellDesLabel = createLabel();
    m_cellDesLabel->setTextColor(kDetailColour);
    m_cellDesLabel->setFont(platform::Font::systemFont(12));
    m_cellDesLabel->setTextAlignment(platform::TextAlignment::Right);
    contentView()->addSubview(m_cellDesLabel);
}

platform::Label* KPCommonTableViewCell::createLabel()
{
    auto* label = new platform::Label(QRectF());
    label->setBackgroundColor(QColor());
    return label;
}

QColor KPCommonTableViewCell::detailColour()
{
    return kDetailColour;
}

double KPCommonTableViewCell::arrowWidth() const
{
    return m_arrowImageView->image().isNull() ? 0 : platform::imageSizeInPoints(m_arrowImageView->image()).width();
}

void KPCommonTableViewCell::configurCellStyleWithIndexPath(const platform::IndexPath& indexPath,
                                                           const KPKeyedRows& rows)
{
    // Key and title are cleared first, so an index outside the table leaves a blank row, not the
    // previous row's content.
    m_key.clear();
    m_cellTitleLabel->setText(QString());
    if (indexPath.section >= 0 && indexPath.section < rows.size()) {
        const QList<KPKeyedRow>& section = rows.at(indexPath.section);
        if (indexPath.row >= 0 && indexPath.row < section.size()) {
            m_key = section.at(indexPath.row).first;
            m_cellTitleLabel->setText(section.at(indexPath.row).second);
        }
        // In a section of 3, row 1 keeps its hairline (2 < 3) and row 2 hides it (3 >= 3); a
        // single row has none.
        m_separatorStyleView->setHidden(indexPath.row + 1 >= section.size());
    } else {
        m_separatorStyleView->setHidden(true);
    }
    m_arrowImageView->setHidden(false);
    m_cellDesLabel->setText(QString());
    m_cellDesLabel->setTextColor(kDetailColour);
    setNeedsLayout();
}

void KPCommonTableViewCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // A layout pass may come between the deferred constructor and setUp(). The hairline is created
    // last, so once it exists the arrow and labels used below exist too.
    if (!m_separatorStyleView)
        return;
    const double w = bounds().width();
    const double h = bounds().height();
    const QSizeF arrow = m_arrowImageView->image().isNull() ? QSizeF()
                                                            : platform::imageSizeInPoints(m_arrowImageView->image());
    // In a row 320 by 44, an arrow of 8 by 14 lands at x = 320 - 13 - 8 = 299 and y = (44 - 14) /
    // 2 = 15.
    m_arrowImageView->setFrame(QRectF(w - kRightMargin - arrow.width(), (h - arrow.height()) / 2, arrow.width(),
                                      arrow.height()));
    m_cellTitleLabel->setFrame(QRectF(kTitleX, 0, 150, h));
    m_cellDesLabel->setFrame(QRectF(w - kRightMargin - 125, 0, 125, h));
    // Half a point high on the bottom edge (y = 43.5 in a row of 44), starting level with the
    // title and running to the right edge.
    m_separatorStyleView->setFrame(QRectF(kTitleX, h - 0.5, w - kTitleX, 0.5));
    // Raised again on each layout, since views added to the content after setUp() would lie over
    // it.
    contentView()->bringSubviewToFront(m_separatorStyleView);
}

#include "moc_KPCommonTableViewCell.cpp"

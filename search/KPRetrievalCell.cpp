/*
 * Lays out two equal posters in a reused list row and passes their taps on. The cell is the
 * delegate of both poster views, so either tap arrives in tapAction with the poster's own model.
 */
#include "search/KPRetrievalCell.h"

#include "search/KPRetrievalTableModel.h"

namespace {
// Bottom edge 10 + 226 = 236, which is kRowHeight; a change here needs one there.
const QRectF kLeftPoster(8, 10, 148, 226);
constexpr double kPosterGap = 8;
}  // namespace

KPRetrievalCell::KPRetrievalCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
    m_leftView = new KPRetrievalPosterView(kLeftPoster, contentView());
    m_leftView->setDelegate(this);
    m_rightView = new KPRetrievalPosterView(kLeftPoster.translated(kLeftPoster.width() + kPosterGap, 0), contentView());
    m_rightView->setDelegate(this);
    m_rightView->setHidden(true);
}

void KPRetrievalCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_leftView->setFrame(kLeftPoster);
    const QRectF left = m_leftView->frame();
    // Derived from the left frame: x = 8 + 148 + 8 = 164.
    m_rightView->setFrame(QRectF(left.right() + kPosterGap, left.top(), left.width(), left.height()));
}

void KPRetrievalCell::updateData(const KPRetrievalCellModel& model)
{
    m_leftView->updateData(model.leftModel);
    if (model.rightModel) {
        m_rightView->updateData(*model.rightModel);
        // A reused cell may have hidden this view for an earlier single-poster row, so it is shown
        // again explicitly.
        m_rightView->setHidden(false);
    } else {
        m_rightView->setHidden(true);
    }
}

void KPRetrievalCell::tapAction(const KPRetrievalPosterModel& posterModel)
{
    if (KPRetrievalCellDelegate* delegate = m_delegate.get())
        delegate->tapAction(posterModel);
}

#include "moc_KPRetrievalCell.cpp"

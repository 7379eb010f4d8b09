/*
 * Stacks one row view per recommendation, sets the section's height from the last row and draws a
 * hairline along its bottom edge. The rows are found among the subviews, not kept in a separate
 * list.
 */
#include "album/KPEditorRecommendsView.h"

#include "album/KPEditorRecommendView.h"
#include "common/KPEditorRecommend.h"

#include <QPainter>

KPEditorRecommendsView::KPEditorRecommendsView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
}

void KPEditorRecommendsView::configViewWithDataSource(const QList<KPEditorRecommend>& recommends)
{
    if (recommends.isEmpty())
        return;
    // Detaching takes old rows out of the subviews at once, while their deletion waits for the
    // event loop.
    for (KPEditorRecommendView* row : rows()) {
        row->removeFromSuperview();
        row->deleteLater();
    }
    const double rowWidth = bounds().width() - 7 - 18;
    double y = 0;
    double bottom = 0;
    for (const KPEditorRecommend& recommend : recommends) {
        auto* row = new KPEditorRecommendView(QRectF(7, y, rowWidth, 25.5), this);
        row->configViewWithDataSource(recommend);
        bottom = row->frame().bottom();
        y = bottom + 8;
    }
    QRectF frame = this->frame();
    // Two rows 25.5 high end at 59, so the section becomes 74 high.
    frame.setHeight(bottom + 15);
    setFrame(frame);
    // The hairline follows the bottom edge, so a new height needs a repaint.
    setNeedsDisplay();
}

QList<KPEditorRecommendView*> KPEditorRecommendsView::rows() const
{
    QList<KPEditorRecommendView*> out;
    for (platform::View* view : subviews()) {
        if (auto* row = qobject_cast<KPEditorRecommendView*>(view))
            out.append(row);
    }
    return out;
}

void KPEditorRecommendsView::drawRect(QPainter* painter, const QRectF&)
{
    painter->fillRect(QRectF(0, bounds().height() - 0.5, bounds().width(), 0.5), QColor(98, 86, 58));
}

#include "moc_KPEditorRecommendsView.cpp"

/*
 * Builds the summary bar in three steps: summaryTexts picks the texts from the manager's slots,
 * summaryLayout computes frames from their widths alone, and layoutGroupView creates the views.
 * The bar keeps no copy of the selection, so layoutGroupView has to be called again after a change
 * or after a tap has emptied it.
 */
#include "search/KPRetrievalGroupView.h"

#include "search/KPRetrievalLabel.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalStyle.h"
#include "service/KPJson.h"
#include "service/KPUtility.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/ImageView.h"

#include <cmath>

namespace {
constexpr double kGap = 20;
constexpr double kLastGap = 25;
const QRectF kSeparator(0, 16, 20, 8);  // x follows the label before it
const QRectF kPull(9, 15.5, 17, 9);     // x is after the last label
}  // namespace

KPRetrievalGroupView::KPRetrievalGroupView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(retrievalstyle::kDarkBackground);
    addGestureRecognizer(new platform::TapGestureRecognizer([this](platform::GestureRecognizer* recognizer) {
        if (recognizer->state() == platform::GestureRecognizer::Recognized)
            groupViewTouched();
    }));
}

QStringList KPRetrievalGroupView::summaryTexts()
{
    QStringList texts;
    for (const KPRetrievalSelModel& slot : KPRetrievalManager::shareInstance().retrievalLableArray()) {
        const bool shown = KPJson::intValue(slot.itemID) != 0 || slot.listKey == QLatin1String("order_by");
        if (shown && !slot.text.isEmpty())
            texts.append(slot.text);
    }
    return texts;
}

// Widths 30 and 40.5 give labels at x 0 and 50, a separator frame from 30 to 50, the pull hint at
// 90.5 + 9 = 99.5, and a line width of floor(50 + 40.5 + 25) = 115. No widths give no frames and
// width 0.
KPRetrievalGroupView::SummaryLayout KPRetrievalGroupView::summaryLayout(const QList<double>& textWidths)
{
    SummaryLayout layout;
    double x = 0;
    double total = 0;
    for (qsizetype k = 0; k < textWidths.size(); ++k) {
        const double w = textWidths.at(k);
        const QRectF label(x + kGap * double(k), 0, w, kHeight);
        layout.labels.append(label);
        const bool last = k + 1 == textWidths.size();
        if (last)
            layout.pull = kPull.translated(label.right(), 0);
        else
            layout.separators.append(kSeparator.translated(label.right(), 0));
        // x sums the text widths only; the gaps come in through kGap * k above. Rounding down
        // starts the next label on a whole point.
        x = std::floor(x + w);
        total = std::floor(total + w + (last ? kLastGap : kGap));
    }
    layout.width = total;
    return layout;
}

void KPRetrievalGroupView::layoutGroupView()
{
    // Subviews are rebuilt from nothing, so repeated calls do not stack one line on another.
    removeAllSubviews();
    const QStringList texts = summaryTexts();
    QList<double> widths;
    for (const QString& text : texts)
        widths.append(retrievalstyle::textWidth(text));
    const SummaryLayout layout = summaryLayout(widths);

    auto* line = new platform::View(QRectF(0, 0, layout.width, kHeight), this);
    for (qsizetype k = 0; k < texts.size(); ++k) {
        auto* label = new KPRetrievalLabel(layout.labels.at(k), platform::EdgeInsets(), line);
        label->setTextColor(retrievalstyle::kGreyText);
        label->setNumberOfLines(1);
        label->setFont(retrievalstyle::labelFont());
        label->setText(texts.at(k));
    }
    for (const QRectF& frame : layout.separators) {
        auto* mark = new platform::ImageView(frame, line);
        mark->setImage(KPUtility::imageWithName(QStringLiteral("retrieval_sep@2x")));
    }
    // With no texts the layout leaves pull as an empty rectangle, so no hint is made.
    if (!texts.isEmpty()) {
        auto* pull = new platform::ImageView(layout.pull, line);
        pull->setImage(KPUtility::imageWithName(QStringLiteral("retrieval_pull@2x")));
    }
    // Centring uses the bar's current width: a line of 115 in a bar of 320 starts at 102.5. The
    // line does not follow later width changes by itself.
    line->setCenter(QPointF(bounds().width() / 2, kHeight / 2));
}

void KPRetrievalGroupView::groupViewTouched()
{
    // Emptied before the delegate is told, so a summary the delegate might rebuild during the call
    // would not be removed again.
    removeAllSubviews();
    if (KPRetrievalGroupViewDelegate* delegate = m_delegate.get())
        delegate->retrievalGroupViewTouched();
}

#include "moc_KPRetrievalGroupView.cpp"

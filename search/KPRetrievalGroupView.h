#pragma once
// The summary bar of the collapsed filter panel: the names of the selected values in
// one centred line, separated by small marks and followed by a pull-down hint; values
// of id 0 ("all") are left out, except the ordering, which always shows. A tap empties
// it and asks its delegate for the panel. Owned by the filter page's view; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

#include <QList>
#include <QRectF>

class KPRetrievalGroupViewDelegate {
public:
    virtual ~KPRetrievalGroupViewDelegate() = default;
    virtual void retrievalGroupViewTouched() {}
};

class KPRetrievalGroupView : public platform::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 40;

    explicit KPRetrievalGroupView(const QRectF& frame, platform::View* superview = nullptr);

    [[nodiscard]] KPRetrievalGroupViewDelegate* retrievalGroupViewDelegate() const { return m_delegate.get(); }
    void setRetrievalGroupViewDelegate(KPRetrievalGroupViewDelegate* delegate) { m_delegate.reset(delegate); }

    // Rebuilds the summary from the manager's slots.
    void layoutGroupView();
    // The bar's tap.
    void groupViewTouched();

    // The texts the summary shows, in slot order.
    [[nodiscard]] static QStringList summaryTexts();

    // Where the summary's parts go for the widths of its texts: the labels, the marks
    // between them, the hint after the last, and the width of the whole line.
    struct SummaryLayout {
        QList<QRectF> labels;
        QList<QRectF> separators;
        QRectF pull;
        double width = 0;
    };
    [[nodiscard]] static SummaryLayout summaryLayout(const QList<double>& textWidths);

private:
    KPWeakDelegate<KPRetrievalGroupViewDelegate> m_delegate;
};

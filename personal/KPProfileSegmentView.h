#pragma once
// The three-tab bar of the my-films page: watch records, follows and bought films
// (titled "已购买" while the review stage is reported when the bar is made, else
// "计时单片"). A tap selects its tab and tells the delegate, also when the tab was
// already selected. Owned by its superview; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

class KPSegmentButton;

class KPProfileSegmentViewDelegate {
public:
    virtual ~KPProfileSegmentViewDelegate() = default;
    virtual void segmentViewSelected(int index) = 0;
};

class KPProfileSegmentView final : public platform::View {
    Q_OBJECT
public:
    explicit KPProfileSegmentView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] KPProfileSegmentViewDelegate* delegate() const;
    void setDelegate(KPProfileSegmentViewDelegate* delegate);
    [[nodiscard]] KPSegmentButton* watchingRecordBtn() const { return m_buttons[0]; }
    [[nodiscard]] KPSegmentButton* attentionBtn() const { return m_buttons[1]; }
    [[nodiscard]] KPSegmentButton* purchasedBtn() const { return m_buttons[2]; }
    [[nodiscard]] int selectedIndex() const { return m_selected; }

    // The taps of the three buttons.
    void selectedWatchingRecord() { select(0); }
    void selectedAttention() { select(1); }
    void selectedPurchased() { select(2); }

    void drawRect(QPainter* painter, const QRectF& rect) override;
    void layoutSubviews() override;

private:
    void select(int index);
    void restyle();

    KPWeakDelegate<KPProfileSegmentViewDelegate> m_delegate;
    KPSegmentButton* m_buttons[3] = {};
    QString m_purchasedTitle;
    int m_selected = 0;
};

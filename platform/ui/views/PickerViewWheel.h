#pragma once
// One turning wheel of a PickerView: a vertical scroll view of rows whose selected row
// rests in the middle band. A drag turns it with the finger, a flick carries on with
// momentum and always comes to rest on a row; a tap on a row above or below the band
// turns it there. The picker makes, owns and lays out its wheels; the wheel draws the
// titles the picker's delegate gives and places its row views. Main thread only.

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"

#include <QHash>

namespace platform {

class PickerView;

class PickerViewWheel : public ScrollView, public ScrollViewDelegate {
    Q_OBJECT
public:
    PickerViewWheel(PickerView* picker, int component);

    [[nodiscard]] int component() const { return m_component; }
    [[nodiscard]] int numberOfRows() const { return m_rows; }
    [[nodiscard]] double rowHeight() const { return m_rowHeight; }
    // The row under the middle band now (while turning too), clamped to the rows.
    [[nodiscard]] int rowInBand() const;
    // The delegate's view for row, or null when it draws titles.
    [[nodiscard]] View* rowView(int row) const { return m_rowViews.value(row); }

    // Takes the rows again from the picker's data source and delegate (count, height,
    // row views) and rests on row. A wheel that is turning keeps turning.
    void reload(int row);
    // Turns to row: at once, or scrolling there. The picker hears when it rests.
    void scrollToRow(int row, bool animated);

    void setFrame(const QRectF& frame) override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

    void scrollViewWillEndDragging(ScrollView* scrollView, QPointF velocity, QPointF* targetContentOffset) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) override;

private:
    [[nodiscard]] double offsetForRow(int row) const;
    [[nodiscard]] int rowAtOffset(double y) const;
    void applyInsets();
    void placeRowViews();
    void cameToRest();

    PickerView* m_picker;
    int m_component;
    int m_rows = 0;
    double m_rowHeight = 44;
    QHash<int, View*> m_rowViews;
};

}  // namespace platform

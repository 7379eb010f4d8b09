#pragma once
// A wheel of rows in components, drawn simply: the selected row in the middle band
// with its neighbours above and below; a drag turns it by a row per row height.

#include "platform/ui/View.h"

#include <QHash>
#include <QList>

namespace platform {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView* picker) = 0;
    virtual int numberOfRowsInComponent(PickerView* picker, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Default: empty (no text).
    virtual QString titleForRow(PickerView* picker, int row, int component);
    // Default null: the title is drawn. A returned view is owned by the picker.
    virtual View* viewForRow(PickerView* picker, int row, int component, View* reusingView);
    // Default 44; the width defaults to an equal share.
    virtual double rowHeightForComponent(PickerView* picker, int component);
    virtual double widthForComponent(PickerView* picker, int component);
    virtual void didSelectRow(PickerView* picker, int row, int component);
};

class PickerView : public View {
    Q_OBJECT
public:
    explicit PickerView(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] PickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource* dataSource);
    [[nodiscard]] PickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate* delegate);
    [[nodiscard]] bool showsSelectionIndicator() const { return m_showsSelectionIndicator; }
    void setShowsSelectionIndicator(bool on) { m_showsSelectionIndicator = on; }

    [[nodiscard]] int numberOfComponents() const;
    [[nodiscard]] int numberOfRowsInComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // -1 when the component has no rows. Tells no delegate.
    [[nodiscard]] int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated = false);
    // The view shown for a row, when the delegate gives views.
    [[nodiscard]] View* viewForRow(int row, int component) const;
    // What a turn by the user does: moves and tells the delegate.
    void turnBy(int rows, int component);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    [[nodiscard]] QRectF componentRect(int component) const;
    [[nodiscard]] double rowHeight(int component) const;

    PickerViewDataSource* m_dataSource = nullptr;
    PickerViewDelegate* m_delegate = nullptr;
    bool m_showsSelectionIndicator = false;
    QList<int> m_selected;
    QHash<quint64, View*> m_rowViews;
    int m_trackComponent = -1;
    double m_trackY = 0;
};

}  // namespace platform

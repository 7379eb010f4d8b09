#pragma once
// A set of wheels side by side, one per component, each turning on its own: a drag
// turns a wheel with the finger, a flick carries on with momentum and comes to rest on
// a row, a tap on a row above or below the middle band turns the wheel there. The
// delegate hears a row chosen once its wheel has come to rest. Main thread only.

#include "platform/ui/views/View.h"

#include <QColor>
#include <QList>

namespace platform {

class PickerView;
class PickerViewWheel;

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
    // Default: invalid, the picker's own colours (dark in the band, grey around it).
    virtual QColor titleColorForRow(PickerView* picker, int row, int component);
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
    // Asks for the component's rows again; the selection stays (within the new count).
    void reloadComponent(int component);
    // Draws the titles again, for titles or colours that changed without their count.
    void redrawRows();
    // -1 when the component has no rows. Tells no delegate.
    [[nodiscard]] int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated = false);
    // The view shown for a row, when the delegate gives views.
    [[nodiscard]] View* viewForRow(int row, int component) const;
    // What a turn by the user does: moves and tells the delegate.
    void turnBy(int rows, int component);
    // The wheel of a component (null when there is none), for a finger to turn.
    [[nodiscard]] PickerViewWheel* wheelForComponent(int component) const;

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    friend class PickerViewWheel;
    [[nodiscard]] QRectF componentRect(int component) const;
    [[nodiscard]] double rowHeight(int component) const;
    // A wheel came to rest on row after the user turned it.
    void wheelCameToRest(int component, int row);

    PickerViewDataSource* m_dataSource = nullptr;
    PickerViewDelegate* m_delegate = nullptr;
    bool m_showsSelectionIndicator = false;
    QList<int> m_selected;
    QList<PickerViewWheel*> m_wheels;
};

}  // namespace platform

#pragma once
// The storyline page's quick-select popup: a gold bar with "取消" and "确定" over a
// wheel of episode numbers ("第01集" ...), sliding up from the bottom of the covered
// view. Confirming tells the listener the row on the wheel; either button, or a tap
// outside, closes it. It is its own popup data source and delegate and its wheel's.
// Lives in the covered view's tree while shown; the listener is held weakly. Main
// thread.

#include "ui/KPPopupMenuBaseView.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/PickerView.h"

#include <QPointer>

class KPStoryLinePickerDelegate {
public:
    virtual ~KPStoryLinePickerDelegate() = default;
    // row from 0.
    virtual void storyLinePickerAction(qint64 row) = 0;
    // The popup has closed. Default: nothing.
    virtual void hidePopupMenu() {}
};

class KPStoryLinePicker final : public KPPopupMenuBaseView,
                                public KPPopupMenuBaseDataSource,
                                public KPPopupMenuBaseDelegate,
                                public platform::PickerViewDataSource,
                                public platform::PickerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kOverlayHeight = 223;
    static constexpr double kRowHeight = 44;
    static constexpr char kConfirmTitle[] = "确定";
    static constexpr char kCancelTitle[] = "取消";

    KPStoryLinePicker(platform::View* superView, qint64 count, int orientation);
    ~KPStoryLinePicker() override;

    // "第01集" to "第09集", then "第10集" ...
    [[nodiscard]] static QString rowTitle(qint64 row);

    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] platform::PickerView* pickView() const { return m_pickView; }
    [[nodiscard]] KPStoryLinePickerDelegate* storyLinePickerDelegate() const { return m_listener.get(); }
    void setStoryLinePickerDelegate(KPStoryLinePickerDelegate* delegate) { m_listener.reset(delegate); }

    void confirmBtnAction();
    void cancelBtnAction();

    // KPPopupMenuBaseDataSource
    [[nodiscard]] int caluOverlayHeight() override;
    void createPopupMenuContent() override;
    // KPPopupMenuBaseDelegate
    void hidePopupMenu() override;
    // Picker
    int numberOfComponentsInPickerView(platform::PickerView* picker) override;
    int numberOfRowsInComponent(platform::PickerView* picker, int component) override;
    platform::View* viewForRow(platform::PickerView* picker, int row, int component,
                               platform::View* reusingView) override;
    double rowHeightForComponent(platform::PickerView* picker, int component) override;
    void didSelectRow(platform::PickerView* picker, int row, int component) override;

private:
    [[nodiscard]] double popupWidth() const;

    qint64 m_count = 0;
    QPointer<platform::PickerView> m_pickView;
    KPWeakDelegate<KPStoryLinePickerDelegate> m_listener;
};

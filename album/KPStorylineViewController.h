#pragma once
// The page "分集详情": the plot of every feature video of an album, one card per
// episode stacked in a vertical list 10 points apart, and the bottom button
// "快速选集" that opens a wheel of episode numbers to jump to an episode's card. The
// jump never scrolls past the end of the list or above its top. Pushed by the album
// page's logic object with the album's video lists (a copy); main thread.

#include "album/KPStoryLinePicker.h"
#include "common/KPVideoListModel.h"
#include "ui/KPViewController.h"

#include <QList>
#include <QPointer>

namespace platform {
class Button;
class ScrollView;
}  // namespace platform

class KPStorylineViewController : public KPViewController, public KPStoryLinePickerDelegate {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "分集详情";
    static constexpr char kButtonTitle[] = "快速选集";
    static constexpr double kBottomButtonHeight = 44;

    explicit KPStorylineViewController(const KPVideoListModel& videoListModel, QObject* parent = nullptr);

    [[nodiscard]] const KPVideoListModel& videoListModel() const { return m_videoListModel; }
    [[nodiscard]] platform::ScrollView* scrollView() const { return m_scrollView; }
    // The top of each card in the list's content, one per feature video.
    [[nodiscard]] const QList<float>& postionArray() const { return m_postionArray; }
    [[nodiscard]] platform::Button* bottomButton() const { return m_bottomButton; }
    // The popup while it is shown.
    [[nodiscard]] KPStoryLinePicker* picker() const { return m_picker; }

    void viewDidLoad() override;
    void btnAction();
    // Scrolls (animated) to the card of row, within the list's ends.
    void storyLinePickerAction(qint64 row) override;

private:
    void createButtomBtn();

    KPVideoListModel m_videoListModel;
    platform::ScrollView* m_scrollView = nullptr;
    platform::Button* m_bottomButton = nullptr;
    QList<float> m_postionArray;
    QPointer<KPStoryLinePicker> m_picker;
};

#pragma once
// One card of the storyline page: an episode's title in bold over its plot, on dark
// grey with a thin border. The card sets its own frame (x 8, y 10, the key window's
// width less 16, as high as the plot needs plus 49); its owner only moves it. Owned
// by its superview; main thread.

#include "album/KPStorylineModel.h"

#include "platform/ui/views/View.h"

namespace platform {
class Label;
}  // namespace platform

class KPStorylineView : public platform::View {
    Q_OBJECT
public:
    // The plot label is cut at this height.
    static constexpr double kMaxPlotHeight = 3000;

    explicit KPStorylineView(const KPStorylineModel& model, platform::View* superview = nullptr);

    void createStorylineView();

    [[nodiscard]] const KPStorylineModel& storylineModel() const { return m_storylineModel; }
    void setStorylineModel(const KPStorylineModel& model) { m_storylineModel = model; }
    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] platform::Label* plotLabel() const { return m_plotLabel; }

private:
    KPStorylineModel m_storylineModel;
    platform::Label* m_titleLabel = nullptr;
    platform::Label* m_plotLabel = nullptr;
};

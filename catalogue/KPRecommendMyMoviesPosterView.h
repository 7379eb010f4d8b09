#pragma once
// The poster of the my-films shelf: the home poster whose picture is tappable, with a
// play button in its middle and a detail button at its bottom right, reporting taps
// to a delegate. Owned by its superview; the delegate is held weakly; main thread.

#include "common/KPRecommendPosterView.h"

#include "ui/KPWeakDelegate.h"

namespace platform {
class Button;
class GestureRecognizer;
}  // namespace platform

// Both messages are optional: the defaults do nothing.
class KPRecommendMyMoviesPosterViewDelegate {
public:
    virtual ~KPRecommendMyMoviesPosterViewDelegate() = default;
    // The picture or the detail button was tapped.
    virtual void tapImageViewAction();
    // The play button was tapped.
    virtual void tapPlayButtonAction();
};

class KPRecommendMyMoviesPosterView : public KPRecommendPosterView {
    Q_OBJECT
public:
    explicit KPRecommendMyMoviesPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::Button* playButton() const { return m_playButton; }
    [[nodiscard]] platform::Button* detailButton() const { return m_detailButton; }
    [[nodiscard]] KPRecommendMyMoviesPosterViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPRecommendMyMoviesPosterViewDelegate* delegate) { m_delegate.reset(delegate); }

    void tapPlayButtonAction();
    void tapDetailButtonAction();
    void tapImageViewAction(platform::GestureRecognizer* recognizer);

    void layoutSubviews() override;

private:
    platform::Button* m_playButton = nullptr;
    platform::Button* m_detailButton = nullptr;
    KPWeakDelegate<KPRecommendMyMoviesPosterViewDelegate> m_delegate;
};

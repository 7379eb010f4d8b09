#pragma once
// The scroll view the auth forms sit in: its content is at least as tall as the view,
// and while it follows the keyboard it keeps the field being edited in sight (this
// machine has no on-screen keyboard, so only the scrolling to the edited field
// remains). Owned by its screen's view; main thread.

#include "platform/ui/lists/ScrollView.h"

class KPKeyboardAvoidingScrollView final : public platform::ScrollView {
    Q_OBJECT
public:
    explicit KPKeyboardAvoidingScrollView(const QRectF& frame);

    // Starts and stops following the keyboard (the screen's appearance calls).
    void setupObserving();
    void removeObserving();
    [[nodiscard]] bool isObserving() const { return m_observing; }
    // The content grows to the lowest subview, and never below the view's height.
    void contentSizeToFit();
    // Scrolls the edited field into sight.
    void scrollToActiveTextField();

    void layoutSubviews() override;

private:
    bool m_observing = false;
};

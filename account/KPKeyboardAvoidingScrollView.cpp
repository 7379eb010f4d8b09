/*
 * Sizes the scrollable content to its subviews and scrolls to the field being edited. The size is
 * worked out when following starts and again on every layout pass, while the scrolling works only
 * between setupObserving() and removeObserving().
 */
#include "account/KPKeyboardAvoidingScrollView.h"

#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Responder.h"

#include <algorithm>

KPKeyboardAvoidingScrollView::KPKeyboardAvoidingScrollView(const QRectF& frame)
    : platform::ScrollView(frame)
{
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
}

void KPKeyboardAvoidingScrollView::setupObserving()
{
    m_observing = true;
    contentSizeToFit();
}

void KPKeyboardAvoidingScrollView::removeObserving()
{
    m_observing = false;
}

void KPKeyboardAvoidingScrollView::contentSizeToFit()
{
    // Starting from the view's own height sets the minimum: with a height of 480, subviews ending
    // at 300 and 620 give 620, and with none it stays 480.
    double bottom = frame().height();
    for (platform::View* view : subviews())
        bottom = std::max(bottom, view->frame().bottom());
    if (contentSize() != QSizeF(frame().width(), bottom))
        setContentSize(QSizeF(frame().width(), bottom));
}

void KPKeyboardAvoidingScrollView::scrollToActiveTextField()
{
    auto* field = dynamic_cast<platform::TextField*>(platform::Responder::firstResponder());
    // The cast also gives null when nothing has the focus or the focus is not in a text field.
    if (!m_observing || !field || !field->isDescendantOfView(this))
        return;
    scrollRectToVisible(field->convertRectToView(field->bounds(), this), true);
}

void KPKeyboardAvoidingScrollView::layoutSubviews()
{
    platform::ScrollView::layoutSubviews();
    contentSizeToFit();
}

#include "moc_KPKeyboardAvoidingScrollView.cpp"

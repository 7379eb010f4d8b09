/*
 * Declares a cell whose selected and highlighted flags share one visible effect: both setters are
 * virtual, and the private updateLook turns the flags into showing or hiding the selected
 * background.
 */
#pragma once
// An item of a collection view: a content view over optional background and
// selected-background views, with selected and highlighted states.

#include "platform/ui/lists/CollectionReusableView.h"

namespace platform {

class CollectionView;

class CollectionViewCell : public CollectionReusableView {
    Q_OBJECT
public:
    explicit CollectionViewCell(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] View* contentView() const { return m_contentView; }
    [[nodiscard]] View* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(View* view);
    [[nodiscard]] View* selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(View* view);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // An override has to call this body, or the flag and the selected background stay as they
    // were.
    virtual void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    [[nodiscard]] CollectionView* collectionView() const;

    void layoutSubviews() override;

private:
    void updateLook();
    View* m_contentView = nullptr;
    // These pointers turn null when their view is destroyed elsewhere, so the null tests in the
    // cell's methods cover that case too.
    QPointer<View> m_backgroundView;
    QPointer<View> m_selectedBackgroundView;
    bool m_selected = false;
    bool m_highlighted = false;
};

}  // namespace platform

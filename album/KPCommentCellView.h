#pragma once
// A review entry: a star icon inside the leading spaces of a review text. Built for
// the review section, which nothing fills yet. Owned by its superview; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPCommentCellView : public platform::View {
    Q_OBJECT
public:
    explicit KPCommentCellView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows the sample review (the argument is not read) and takes the height it needs.
    void updateViewWithModel(const QVariant& model = {});

    [[nodiscard]] platform::ImageView* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] platform::Label* contentLabel() const { return m_contentLabel; }
    [[nodiscard]] float top() const { return m_top; }
    [[nodiscard]] float left() const { return m_left; }
    [[nodiscard]] float bottom() const { return m_bottom; }

private:
    platform::ImageView* m_iconImageView = nullptr;
    platform::Label* m_contentLabel = nullptr;
    float m_top = 9;
    float m_left = 15;
    float m_bottom = 9;
};

#pragma once
// A catalogue item drawn as a picture with a shade over it and a line of text: the
// root of the poster views. Its owner (a row or a cell) fills the labels and binds the
// picture. Subclasses add views and adjust this layout after it has run. Owned by its
// superview; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPPosterView : public platform::View {
    Q_OBJECT
public:
    explicit KPPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* imageView() const { return m_imageView; }
    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::ImageView* shadeImageView() const { return m_shadeImageView; }

    void layoutSubviews() override;

protected:
    // The shade's picture size in points (zero without a picture).
    [[nodiscard]] QSizeF shadeSize() const;

private:
    platform::ImageView* m_imageView = nullptr;
    platform::ImageView* m_shadeImageView = nullptr;
    platform::Label* m_title = nullptr;
};

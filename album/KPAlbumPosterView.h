#pragma once
// The poster inside the cells of the album page's strips: a picture, a title under
// it and, over the picture's foot, a shade with a subtitle (the IMDb score). The
// body lets touches on it through to the strips. Owned by its cell; main thread.

#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPAlbumPosterView : public platform::View {
    Q_OBJECT
public:
    // Height of the title line under the picture.
    static constexpr double kTitleHeight = 22;

    explicit KPAlbumPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* imageView() const { return m_imageView; }
    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::Label* subTitle() const { return m_subTitle; }
    [[nodiscard]] platform::ImageView* shadeImageView() const { return m_shadeImageView; }
    // Without a title line the picture fills the poster (the stills' squares).
    void setShowsTitle(bool shows);

    void layoutSubviews() override;

private:
    platform::ImageView* m_imageView = nullptr;
    platform::ImageView* m_shadeImageView = nullptr;
    platform::Label* m_subTitle = nullptr;
    platform::Label* m_title = nullptr;
    bool m_showsTitle = true;
};

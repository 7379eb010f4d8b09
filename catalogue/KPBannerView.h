#pragma once
// The carousel at the top of the home page: pictures that wrap around, a shade along
// the bottom edge and the current item's title written over it in gold. Owned by the
// home screen's table (as its header); main thread.

#include "ui/KPPageView.h"

namespace platform {
class Label;
}

class KPBannerView : public KPPageView {
    Q_OBJECT
public:
    explicit KPBannerView(const QRectF& frame, platform::View* superview = nullptr);

    // The title over the shade; a null text clears it.
    void setBannerTitle(const QString& title);

    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] platform::ImageView* maskImageView() const { return m_maskImageView; }

    void layoutSubviews() override;

private:
    void placeShadeAndTitle();

    platform::Label* m_titleLabel = nullptr;
    platform::ImageView* m_maskImageView = nullptr;
};

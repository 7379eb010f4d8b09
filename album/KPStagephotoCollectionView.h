#pragma once
// The stills section of the album page's body: the title "剧照", a strip of 93-point
// squares and the button "更多>" at the title's right, which leads to every still.
// 0 high, title and button hidden, until it gets a non-empty list. Owned by the body;
// main thread.

#include "album/KPAlbumCollectionView.h"

namespace platform {
class Button;
class Control;
}  // namespace platform

class KPStagephotoCollectionView : public KPAlbumCollectionView {
    Q_OBJECT
public:
    KPStagephotoCollectionView(const QRectF& frame, const QString& cellClassString, const QString& titleName,
                               KPAlbumCommonViewDelegate* delegate, platform::View* superview = nullptr);

    void updateViewWithModel(const QVariantList& items) override;
    // The more button: tapMoreAction to the strip's delegate.
    void tapMoreAction(platform::Control* sender = nullptr);

    [[nodiscard]] platform::Button* moreBtn() const { return m_moreBtn; }

private:
    platform::Button* m_moreBtn = nullptr;
};

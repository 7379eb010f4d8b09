#pragma once
// The review section at the foot of the album page's body: a hidden title "豆瓣影评";
// nothing fills it, so it keeps height 0 and the body skips it. Owned by the body;
// main thread.

#include "platform/ui/views/View.h"

namespace platform {
class Label;
}  // namespace platform

class KPAlbumCommentView : public platform::View {
    Q_OBJECT
public:
    explicit KPAlbumCommentView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }

private:
    platform::Label* m_titleLabel = nullptr;
};

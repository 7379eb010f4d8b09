#pragma once
// One editor's recommendation line of the album page: a small remote icon beside a
// text of at most two lines. Owned by the recommendations section; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

struct KPEditorRecommend;

class KPEditorRecommendView : public platform::View {
    Q_OBJECT
public:
    explicit KPEditorRecommendView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Binds the icon, sets the text and lays the row out: a text that fits one line
    // stands 10 below the row's top, one that wraps starts 2 above it.
    void configViewWithDataSource(const KPEditorRecommend& recommend);

    [[nodiscard]] platform::ImageView* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] platform::Label* descLabel() const { return m_descLabel; }

private:
    platform::ImageView* m_iconImageView = nullptr;
    platform::Label* m_descLabel = nullptr;
};

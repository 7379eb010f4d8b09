#pragma once
// The bar over the bottom of a page of the photo browser: the album's name, a details
// button "详情>" reported to a delegate, a thin gold line and up to two lines of the
// still's introduction, over a shade. Made at 320 x 100 points; it keeps that height
// whatever size it is offered and follows its container's width. Owned by the view it
// is added to (the browser's paging scroll view); main thread.

#include "album/photos/YqPhoto.h"

#include "platform/ui/views/View.h"

#include <QPointer>

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

class YqCaptionView;

class YqCaptionViewDelegate {
public:
    virtual ~YqCaptionViewDelegate() = default;
    virtual void YqCaptionView_didTapActionBtn(YqCaptionView* captionView, platform::Button* button) = 0;
};

class YqCaptionView : public platform::View {
    Q_OBJECT
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 100;
    static constexpr char kPlaceholderTitle[] = "地心历险记2：神秘岛";
    static constexpr char kActionTitle[] = "详情>";

    explicit YqCaptionView(const std::shared_ptr<YqPhoto>& photo, platform::View* superview = nullptr);

    void setupCaption();
    [[nodiscard]] const std::shared_ptr<YqPhoto>& photo() const { return m_photo; }
    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] platform::Label* contentLabel() const { return m_contentLabel; }
    [[nodiscard]] platform::Button* actionBtn() const { return m_actionBtn; }
    [[nodiscard]] platform::View* spaceLineView() const { return m_spaceLineView; }
    [[nodiscard]] platform::ImageView* shadeImageView() const { return m_shadeImageView; }
    // Weak.
    [[nodiscard]] YqCaptionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(YqCaptionViewDelegate* delegate);
    void actionBtn(platform::Button* button);

    // Always the bar's own size.
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<YqPhoto> m_photo;
    platform::Label* m_contentLabel = nullptr;
    platform::Label* m_titleLabel = nullptr;
    platform::Button* m_actionBtn = nullptr;
    platform::View* m_spaceLineView = nullptr;
    platform::ImageView* m_shadeImageView = nullptr;
    YqCaptionViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateTracked = false;
};

#pragma once
// The top section of the album page's body: the album's name, its IMDb score on the
// badge, and the trailer (tag 0) and feature (tag 1) buttons, whose taps go to the
// delegate by tag; the view decides nothing about playing. Owned by the body; main
// thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

#include <QColor>

namespace platform {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace platform

struct KPAlbumModel;
class KPAlbumDetailsTitleView;

class KPAlbumDetailsTitleViewDelegate {
public:
    virtual ~KPAlbumDetailsTitleViewDelegate() = default;
    // tag 0 asks for the trailer, 1 for the feature.
    virtual void DetailsTitleView(KPAlbumDetailsTitleView* titleView, qint64 tag);
};

class KPAlbumDetailsTitleView : public platform::View {
    Q_OBJECT
public:
    static constexpr int kTrailerTag = 0;
    static constexpr int kFeatureTag = 1;

    explicit KPAlbumDetailsTitleView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows the name and score and lays the view out; its height ends 11 below the badge.
    void configViewWithDataSource(const KPAlbumModel& album);
    // Reports the button's tag to the delegate.
    void playVideo(platform::Control* sender);
    // Enables or disables both buttons.
    void playBtnIsEnbale(bool enabled);

    [[nodiscard]] static platform::Label* createLabelWithTitle(const QString& title);
    [[nodiscard]] static platform::Button* createButtonWithTitle(const QString& title, const QString& normalImage,
                                                                 const QString& selectedImage);

    [[nodiscard]] KPAlbumDetailsTitleViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPAlbumDetailsTitleViewDelegate* delegate) { m_delegate.reset(delegate); }
    [[nodiscard]] platform::Button* issuePlayBtn() const { return m_issuePlayBtn; }
    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] platform::ImageView* IMDbImageVierw() const { return m_IMDbImageVierw; }
    [[nodiscard]] platform::Label* imdbLabel() const { return m_imdbLabel; }
    [[nodiscard]] platform::Button* trailerPlayBtn() const { return m_trailerPlayBtn; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

    static const QColor kLightGrey;
    static const QColor kDarkGrey;
    static const QColor kGold;
    static const QColor kDarkGold;
    static const QColor kHairline;

private:
    KPWeakDelegate<KPAlbumDetailsTitleViewDelegate> m_delegate;
    platform::Label* m_titleLabel = nullptr;
    platform::ImageView* m_IMDbImageVierw = nullptr;
    platform::Label* m_imdbLabel = nullptr;
    platform::Button* m_trailerPlayBtn = nullptr;
    platform::Button* m_issuePlayBtn = nullptr;
};

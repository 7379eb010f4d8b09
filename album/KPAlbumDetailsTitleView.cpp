/*
 * Shows an album's name and score beside two play buttons and passes taps on the buttons to a
 * delegate. The constructor makes the subviews and gives each button its tag; feeding a record
 * then fills the texts, places everything from the view's current width and sets the view's
 * height. Both buttons share one tap handler, which tells them apart only by tag. Button heights
 * come from the background picture chosen at creation, while their widths are fixed here.
 */
#include "album/KPAlbumDetailsTitleView.h"

#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <cmath>

const QColor KPAlbumDetailsTitleView::kLightGrey(203, 203, 203);
const QColor KPAlbumDetailsTitleView::kDarkGrey(90, 90, 90);
const QColor KPAlbumDetailsTitleView::kGold(195, 160, 96);
const QColor KPAlbumDetailsTitleView::kDarkGold(143, 121, 81);
const QColor KPAlbumDetailsTitleView::kHairline(98, 86, 58);

// Does nothing by default, so a delegate that has no use for the taps need not override it.
void KPAlbumDetailsTitleViewDelegate::DetailsTitleView(KPAlbumDetailsTitleView*, qint64) {}

namespace {

// Button widths in points. They replace the natural width of the background picture when the view
// is laid out.
constexpr double kTrailerWidth = 86;
constexpr double kFeatureWidth = 99;

}  // namespace

KPAlbumDetailsTitleView::KPAlbumDetailsTitleView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    setAlpha(1);

    m_titleLabel = createLabelWithTitle(QString());
    m_titleLabel->setFont(platform::Font::systemFont(14));
    addSubview(m_titleLabel);

    m_IMDbImageVierw = new platform::ImageView(KPCatalogueLook::imageWithName(QStringLiteral("IMDb@2x")));
    addSubview(m_IMDbImageVierw);

    // This text is only a placeholder: configViewWithDataSource replaces it with the score, drawn
    // over the right half of the badge.
    m_imdbLabel = createLabelWithTitle(QStringLiteral("IMDb"));
    m_imdbLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(m_imdbLabel);

    m_trailerPlayBtn = createButtonWithTitle(QStringLiteral("预告片"), QStringLiteral("trailer_nor_icon@2x"),
                                             QStringLiteral("trailer_selected_icon@2x"));
    // The tag is the only thing playVideo reports, so it must stay in step with what the delegate
    // expects for each button.
    m_trailerPlayBtn->setTag(kTrailerTag);
    m_trailerPlayBtn->setTitleColor(kLightGrey, platform::ControlStateNormal);
    m_trailerPlayBtn->setTitleColor(kDarkGrey, platform::ControlStateHighlighted);
    m_trailerPlayBtn->setImageEdgeInsets({0, -9, 0, 0});
    m_trailerPlayBtn->setTitleEdgeInsets({1, 10, 0, 0});
    m_trailerPlayBtn->addTarget(platform::ControlEventTouchUpInside,
                                [this](platform::Control* sender) { playVideo(sender); }, this);
    addSubview(m_trailerPlayBtn);

    m_issuePlayBtn = createButtonWithTitle(QStringLiteral("正片播放"), QStringLiteral("issue_nor_icon@2x"),
                                           QStringLiteral("issue_selected_icon@2x"));
    m_issuePlayBtn->setTag(kFeatureTag);
    m_issuePlayBtn->setTitleColor(kGold, platform::ControlStateNormal);
    m_issuePlayBtn->setTitleColor(kDarkGold, platform::ControlStateHighlighted);
    m_issuePlayBtn->setImageEdgeInsets({0, -11, 0, 0});
    m_issuePlayBtn->setTitleEdgeInsets({1, 8, 0, 0});
    m_issuePlayBtn->addTarget(platform::ControlEventTouchUpInside,
                              [this](platform::Control* sender) { playVideo(sender); }, this);
    addSubview(m_issuePlayBtn);
}

platform::Label* KPAlbumDetailsTitleView::createLabelWithTitle(const QString& title)
{
    auto* label = new platform::Label(QRectF());
    label->setBackgroundColor(QColor());
    label->setText(title);
    label->setFont(platform::Font::systemFont(12));
    label->setTextColor(kLightGrey);
    return label;
}

// selectedImage is shown while the button is pressed: it is set for the highlighted state, not for
// a selected one.
platform::Button* KPAlbumDetailsTitleView::createButtonWithTitle(const QString& title, const QString& normalImage,
                                                                 const QString& selectedImage)
{
    auto* button = new platform::Button(platform::Button::Type::Custom);
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleFont(platform::Font::systemFont(13));
    button->setImage(KPCatalogueLook::imageWithName(normalImage), platform::ControlStateNormal);
    button->setImage(KPCatalogueLook::imageWithName(selectedImage), platform::ControlStateHighlighted);
    const QImage normalBackground = KPCatalogueLook::imageWithName(QStringLiteral("play_button_bg_normal@2x"));
    // The caps keep the picture's borders at their own size while the middle stretches, since the
    // buttons are laid out at widths other than the picture's.
    const platform::EdgeInsets caps(10, 5, 10, 5);
    button->setBackgroundImage(platform::ResizableImage{normalBackground, caps, platform::ImageResizingMode::Stretch},
                               platform::ControlStateNormal);
    button->setBackgroundImage(
        platform::ResizableImage{KPCatalogueLook::imageWithName(QStringLiteral("play_button_bg_selected@2x")), caps,
                                 platform::ImageResizingMode::Stretch},
        platform::ControlStateHighlighted);
    // Gives the button the picture's size in points. The layout later keeps this height and
    // overrides only the position and width, so without this line the buttons would be laid out
    // with no height of their own.
    button->setFrame(QRectF(QPointF(0, 0), platform::imageSizeInPoints(normalBackground)));
    return button;
}

void KPAlbumDetailsTitleView::configViewWithDataSource(const KPAlbumModel& album)
{
    const double width = bounds().width();
    m_titleLabel->setText(album.name);
    KPCatalogueLook::setAttributedText(m_imdbLabel, KPUtility::scoreString(album.imdb_score));

    m_titleLabel->setFrame(QRectF(0, 6, width, 20));
    const QSizeF badge = platform::imageSizeInPoints(m_IMDbImageVierw->image());
    // The title ends at 26, so the badge starts at 41.
    const double badgeTop = m_titleLabel->frame().bottom() + 11 + 4;
    m_IMDbImageVierw->setFrame(QRectF(0, badgeTop, badge.width(), badge.height()));
    // The label covers just the right half of the badge, with the score centred in it: on a badge
    // 60 wide it runs from 30 to 60.
    m_imdbLabel->setFrame(QRectF(badge.width() * 0.5, badgeTop, badge.width() * 0.5, badge.height()));

    // Works back from the right edge: a margin of 16, the feature button, a gap of 10, then the
    // trailer button. At width 320 the trailer runs from 109 to 195 and the feature from 205 to
    // 304. Rounding up keeps the left edge on a whole point, at the cost of less than a point of
    // the margin.
    const double trailerLeft = std::ceil(width - 16 - kFeatureWidth - kTrailerWidth - 10);
    m_trailerPlayBtn->setFrame(QRectF(trailerLeft, 30, kTrailerWidth, m_trailerPlayBtn->frame().height()));
    m_issuePlayBtn->setFrame(QRectF(m_trailerPlayBtn->frame().right() + 10, 30, kFeatureWidth,
                                    m_issuePlayBtn->frame().height()));

    QRectF frame = this->frame();
    // The badge's height plus 52 in all: a badge 20 high ends at 61 and the view at 72. The
    // buttons do not count towards the height.
    frame.setHeight(m_imdbLabel->frame().bottom() + 15 - 4);
    setFrame(frame);
    setNeedsDisplay();
}

// Without a delegate the tap is dropped. A null sender is reported as -1, which matches neither
// button's tag.
void KPAlbumDetailsTitleView::playVideo(platform::Control* sender)
{
    if (KPAlbumDetailsTitleViewDelegate* delegate = m_delegate.get())
        delegate->DetailsTitleView(this, sender ? sender->tag() : -1);
}

void KPAlbumDetailsTitleView::playBtnIsEnbale(bool enabled)
{
    m_trailerPlayBtn->setEnabled(enabled);
    m_issuePlayBtn->setEnabled(enabled);
}

void KPAlbumDetailsTitleView::drawRect(QPainter* painter, const QRectF&)
{
    // The line lies in the last half point of the view, so its place depends on the height; that
    // is why configViewWithDataSource asks for a redraw after changing the frame.
    painter->fillRect(QRectF(0, bounds().height() - 0.5, bounds().width(), 0.5), kHairline);
}

#include "moc_KPAlbumDetailsTitleView.cpp"

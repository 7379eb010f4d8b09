// The two profile store buttons share their background and label style.

#include "store/KPProfileMovieCoinsButton.h"
#include "store/KPProfileVipButton.h"

#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

namespace {

// Both states use the same caps and stretch mode, so the picture keeps its shape when a press
// swaps one image for the other. A change of caps has to suit both pictures.
void setBackground(platform::Button* button)
{
    const platform::EdgeInsets caps(0, 5, 0, 5);
    button->setBackgroundImage(platform::ResizableImage{
        KPUtility::imageWithName(QStringLiteral("profile_resizable_bg_normal@2x")), caps,
        platform::ImageResizingMode::Stretch});
    button->setBackgroundImage(platform::ResizableImage{KPUtility::imageWithName(
                                                            QStringLiteral("profile_resizable_bg_tap@2x")),
                                                        caps, platform::ImageResizingMode::Stretch},
                               platform::ControlStateHighlighted);
}

// The parent given here takes the label as a subview. The one grey value fills all three channels
// and must lie within 0 to 255, since QColor turns invalid outside that range.
platform::Label* makeLabel(const QRectF& frame, double size, int grey, platform::View* parent)
{
    auto* label = new platform::Label(frame, parent);
    label->setBackgroundColor(QColor());
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(QColor(grey, grey, grey));
    return label;
}

}  // namespace

// The parts are placed from the frame passed in, and nothing in this class moves them later, so
// the button should be built with its final size.
KPProfileVipButton::KPProfileVipButton(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
    setBackground(this);
    const double w = frame.width();
    const double h = frame.height();
    // Rounding comes before halving, so the top may fall on a half point: a height of 44 gives
    // ceil(32.5) / 2 = 16.5.
    m_vipIconView = new platform::ImageView(QRectF(10, std::ceil(h - 11.5) / 2, 18.5, 11.5), this);
    m_vipIconView->setImage(KPUtility::imageWithName(QStringLiteral("vip_small@2x")));
    // The membership state is not known yet; the first setVip shows the icon.
    m_vipIconView->setHidden(true);
    // The icon ends at 10 + 18.5 = 28.5, so this label starts at 36.5.
    m_vipTagLabel = makeLabel(QRectF(m_vipIconView->frame().right() + 8, std::ceil((h - 20) / 2), 40, 20), 12, 203, this);
    m_vipExpiresTimeLabel = makeLabel(QRectF(w - 90, std::ceil((h - 20) / 2), 84, 20), 10, 93, this);
    m_vipExpiresTimeLabel->setTextAlignment(platform::TextAlignment::Right);
}

// Sets icon, tag and expiry together so that they cannot disagree. The expiry is shown as given,
// without formatting, and is ignored when isVip is false.
void KPProfileVipButton::setVip(bool isVip, const QString& expires)
{
    m_vipIconView->setHidden(false);
    m_vipExpiresTimeLabel->setHidden(false);
    m_vipIconView->setImage(
        KPUtility::imageWithName(isVip ? QStringLiteral("vip_small@2x") : QStringLiteral("vip_small_n@2x")));
    m_vipTagLabel->setText(isVip ? QStringLiteral("会员") : QStringLiteral("非会员"));
    m_vipExpiresTimeLabel->setText(isVip ? expires : QStringLiteral("未开通"));
}

KPProfileMovieCoinsButton::KPProfileMovieCoinsButton(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
    setBackground(this);
    const double w = frame.width();
    const double h = frame.height();
    m_coinsIconView = new platform::ImageView(QRectF(10, std::ceil(h - 14) / 2, 14, 14), this);
    m_coinsIconView->setImage(KPUtility::imageWithName(QStringLiteral("profile_coins_icon@2x")));
    // No member keeps this label because its text stays fixed; it lives as a subview of the
    // button. It starts at 10 + 14 + 8 = 32.
    platform::Label* name =
        makeLabel(QRectF(m_coinsIconView->frame().right() + 8, std::ceil(h - 20) / 2, 24, 20), 12, 203, this);
    name->setText(QStringLiteral("影币"));
    // The right edge is w - 66 + 62 = w - 4, and right alignment lets longer numbers grow to the
    // left.
    m_coinsCountLabel = makeLabel(QRectF(w - 66, std::ceil(h - 20) / 2, 62, 20), 10, 93, this);
    m_coinsCountLabel->setTextAlignment(platform::TextAlignment::Right);
    m_coinsCountLabel->setText(QStringLiteral("金额：30"));
}

// Replaces the whole text, prefix included. The count is not range-checked, so a negative one
// shows its sign.
void KPProfileMovieCoinsButton::setMovieCoinsCount(int count)
{
    m_coinsCountLabel->setText(QStringLiteral("金额：%1").arg(count));
}

#include "moc_KPProfileVipButton.cpp"
#include "moc_KPProfileMovieCoinsButton.cpp"

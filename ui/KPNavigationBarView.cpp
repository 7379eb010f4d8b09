/*
 * Builds the bar once, in the constructor, from a look chosen by system version, and afterwards
 * only adjusts it. Taps travel from a button's touch-up event to a handler such as
 * leftButtonClicked, and from there to the delegate if one is still alive. Owners steer the rest:
 * updateBtnStatus and displayOnlyBack act on the share button, and didChangeBackgroundAlpha on the
 * colour behind the shadow picture.
 */
#include "ui/KPNavigationBarView.h"

#include "ui/KPSystemVersion.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

namespace {

// Filled by position in barLook, so the order of the fields must match the braces there.
struct BarLook {
    double height;
    QString shadow;
    // Turns a reported picture size into points; it must change at the same system version as
    // reportedSize.
    double divisor;
    // Points by which the back picture moves down inside its button.
    double backShift;
};

// The first match wins, so the older system must be tested first: 6.1 is also below 8.0 and would
// otherwise get the taller look. 7.1 falls to the second case, 8.0 itself to the last.
BarLook barLook()
{
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        return {44, QStringLiteral("movie_nav_top_shadow_6@2x"), 2, 0};
    if (KPSystemVersion::compareWith(QStringLiteral("8.0")) < 0)
        return {64, QStringLiteral("movie_nav_top_shadow_7@2x"), 2, 10};
    return {64, QStringLiteral("movie_nav_top_shadow_7@2x"), 1, 10};
}

// The size a picture reports: before system 8 a picture named with "@2x" reported its
// pixels, which the divisor of the look makes up for; from 8 on, its points.
QSizeF reportedSize(const QImage& image, const QString& name)
{
    if (name.contains(QLatin1String("@2x")) && KPSystemVersion::compareWith(QStringLiteral("8.0")) < 0)
        return QSizeF(image.size());
    return platform::imageSizeInPoints(image);
}

}  // namespace

void KPNavigationBarViewDelegate::navigationBarViewDidPop(KPNavigationBarView*) {}
void KPNavigationBarViewDelegate::navigationBarViewDidShare(KPNavigationBarView*) {}
void KPNavigationBarViewDelegate::navigationBarViewDidCollect(KPNavigationBarView*) {}
void KPNavigationBarViewDelegate::navigationBarViewDidDownload(KPNavigationBarView*) {}

double KPNavigationBarView::barHeight()
{
    return barLook().height;
}

KPNavigationBarView::KPNavigationBarView(const QRectF& frame, KPNavigationBarViewDelegate* delegate,
                                         platform::View* superview)
    : platform::View(QRectF(), superview)
    , m_delegate(delegate)
{
    const BarLook look = barLook();
    setFrame(QRectF(frame.x(), frame.y(), frame.width(), look.height));
    const double w = frame.width();
    const double b = look.height;

    m_bgImageView = new platform::ImageView(QRectF(0, 0, w, b));
    m_bgImageView->setImage(platform::Bundle::image(look.shadow));
    // Index 0 keeps the shadow beneath the buttons added later.
    insertSubview(m_bgImageView, 0);
    setBackgroundColor(QColor(0, 0, 0, 0));

    const QString backName = QStringLiteral("navi_back_normal@2x");
    const QImage back = platform::Bundle::image(backName);
    m_backButton = new platform::Button(platform::Button::Type::Custom);
    m_backButton->setFrame(QRectF(0, 0, b, b));
    m_backButton->setImage(back, platform::ControlStateNormal);
    m_backButton->setImage(platform::Bundle::image(QStringLiteral("navi_back_tap")), platform::ControlStateHighlighted);
    const QSizeF reported = reportedSize(back, backName);
    // Half the height the picture leaves free: in a bar of 64, a picture reported as 40 with
    // divisor 2 takes 20 points, so v is (64 - 20) / 2 = 22.
    const float v = (float(b) - float(reported.height()) / float(look.divisor)) * 0.5f;
    const float u = (float(b) - float(reported.width()) / float(look.divisor)) * 0.5f;
    // The side insets add up to 2u and the upright ones to 2v, so the area left is exactly the
    // size of the picture. With v = 22 and a shift of 10 they are 32 above and 12 below: the
    // picture moves down without being stretched.
    m_backButton->setContentEdgeInsets(
        platform::EdgeInsets(double(v) + look.backShift, 15, double(v) - look.backShift, 2 * double(u) - 15));
    m_backButton->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control* sender) { leftButtonClicked(sender); }, this);
    addSubview(m_backButton);

    auto* share = new platform::Button(platform::Button::Type::Custom);
    share->setFrame(QRectF(w - 48, 0, 48, b));
    share->setImageEdgeInsets(platform::EdgeInsets(15 / look.divisor, 0, 0, 0));
    share->setImage(platform::Bundle::image(QStringLiteral("share_btn@2x")), platform::ControlStateNormal);
    share->setImage(platform::Bundle::image(QStringLiteral("share_btn_selected@2x")),
                    platform::ControlStateHighlighted);
    share->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control* sender) { shareMovie(sender); }, this);
    addSubview(share);
    m_shareBtn = share;
    share->setEnabled(false);
}

void KPNavigationBarView::updateBtnStatus(bool enabled)
{
    // The QPointer turns null once the button is deleted.
    if (m_shareBtn)
        m_shareBtn->setEnabled(enabled);
}

void KPNavigationBarView::displayOnlyBack()
{
    if (m_shareBtn)
        m_shareBtn->setHidden(true);
}

// Alpha must lie within 0 to 1; QColor::fromRgbF answers anything else with an invalid colour.
void KPNavigationBarView::didChangeBackgroundAlpha(float alpha)
{
    setBackgroundColor(QColor::fromRgbF(0, 0, 0, alpha));
}

void KPNavigationBarView::leftButtonClicked(platform::Control*)
{
    if (KPNavigationBarViewDelegate* target = m_delegate.get())
        target->navigationBarViewDidPop(this);
}

void KPNavigationBarView::shareMovie(platform::Control*)
{
    if (KPNavigationBarViewDelegate* target = m_delegate.get())
        target->navigationBarViewDidShare(this);
}

void KPNavigationBarView::addMovie(platform::Control*)
{
    if (KPNavigationBarViewDelegate* target = m_delegate.get())
        target->navigationBarViewDidCollect(this);
}

// Swaps the pointer only. The view tree stays as it was, so placing the new view is up to the
// caller.
void KPNavigationBarView::setBgImageView(platform::ImageView* view)
{
    m_bgImageView = view;
}

#include "moc_KPNavigationBarView.cpp"

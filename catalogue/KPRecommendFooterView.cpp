/*
 * Draws a dimmed caption between two short lines and stretches them in step with how far a list is
 * pulled past its end. A pull becomes a progress from 0 to almost 1, which sets the caption's
 * scale and the lines' left edges, while the caption's brightness fades on its own timing. The
 * constructor works out the rest positions from the frame it is given, and resumeView returns to
 * them.
 */
#include "catalogue/KPRecommendFooterView.h"

#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QPointer>
#include <QTransform>

#include <cmath>

namespace {

constexpr double kRestAlpha = 0.3;
constexpr double kLineLeft = 46;
constexpr double kLineWidth = 75;

}  // namespace

KPRecommendFooterView::KPRecommendFooterView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    const double width = frame.width();
    const double height = frame.height();

    m_titleLabel = new platform::Label(QRectF(), this);
    m_titleLabel->setText(QStringLiteral("更多影片"));
    m_titleLabel->setFont(platform::Font::systemFont(13));
    m_titleLabel->setTextColor(KPCatalogueLook::rgb(203, 203, 203));
    m_titleLabel->setAlpha(kRestAlpha);
    m_titleLabel->setBackgroundColor(QColor());
    m_titleLabel->sizeToFit();
    const QSizeF text = m_titleLabel->frame().size();
    // The size comes from sizeToFit, so text and font must be set before it. Rounding up keeps the
    // origin on whole points.
    m_titleLabel->setFrame(QRectF(std::ceil(float((width - text.width()) * 0.5 + 2)),
                                  std::ceil(float((height - text.height()) * 0.5)), text.width(), text.height()));

    const double lineY = height * 0.5 + 0.5;
    m_leftLineView = new platform::View(QRectF(kLineLeft, lineY, kLineWidth, 0.5), this);
    // Mirrors the left line: a 320-point width gives 320 - 46 - 75 = 199. Kept because later pulls
    // and resumeView measure from it.
    m_rightLineLeft = width - kLineLeft - kLineWidth;
    m_rightLineView = new platform::View(QRectF(m_rightLineLeft, lineY, kLineWidth, 0.5), this);
    for (platform::View* line : {m_leftLineView, m_rightLineView}) {
        line->setBackgroundColor(m_titleLabel->textColor());
        line->setAlpha(m_titleLabel->alpha());
    }
}

bool KPRecommendFooterView::updateUIWithOffHeight(double offHeight)
{
    const bool reached = offHeight >= kThreshold;
    if (!m_isAnimation) {
        m_isAnimation = true;
        // The fade can outlive the view, so its completion checks a weak pointer before it clears
        // the flag.
        QPointer<KPRecommendFooterView> self(this);
        platform::View::animate(
            0.3, [this, reached] { m_titleLabel->setAlpha(reached ? 1.0 : kRestAlpha); },
            [self](bool) {
                if (self)
                    self->m_isAnimation = false;
            });
    }
    const float progress = std::fmod(float(reached ? 74.5 : offHeight), float(kThreshold)) / float(kThreshold);
    const double scale = 1 + 0.4 * progress;
    m_titleLabel->setTransform(QTransform::fromScale(scale, scale));
    Additions::setLeft(m_leftLineView, kLineLeft - kLineLeft * progress);
    Additions::setLeft(m_rightLineView, m_rightLineLeft + kLineLeft * progress);
    return reached;
}

void KPRecommendFooterView::resumeView()
{
    platform::View::performWithoutAnimation([this] { m_titleLabel->setAlpha(kRestAlpha); });
    m_titleLabel->setTransform(QTransform());
    Additions::setLeft(m_leftLineView, kLineLeft);
    Additions::setLeft(m_rightLineView, m_rightLineLeft);
}

#include "moc_KPRecommendFooterView.cpp"

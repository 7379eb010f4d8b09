/*
 * Styles an episode button through its colours and an optional badge, with the current state kept
 * beside the colours that show it.
 */
#include "album/KPEpisodeBtn.h"
#include "common/KPCatalogueLook.h"


#include "platform/ui/views/ImageView.h"

const QColor KPEpisodeBtn::kNormalBackground(55, 57, 59);
const QColor KPEpisodeBtn::kGold(195, 160, 96);

namespace {

constexpr double kBadgeSide = 18;

}  // namespace

KPEpisodeBtn::KPEpisodeBtn(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
    setBorderColor(kGold);
    setBorderWidth(0.5);
    disableBtn(false);
}

void KPEpisodeBtn::updateBtnState(bool isFree)
{
    // An existing badge is kept, so repeated calls don't stack badges.
    if (!isFree || m_freeBadge)
        return;
    // Placed from the present width, so the button needs its size first: 50 wide puts it at 32.
    m_freeBadge = new platform::ImageView(QRectF(bounds().width() - kBadgeSide, 0, kBadgeSide, kBadgeSide), this);
    m_freeBadge->setImage(KPCatalogueLook::imageWithName(QStringLiteral("vido_free@2x")));
}

void KPEpisodeBtn::disableBtn(bool current)
{
    m_current = current;
    setBackgroundColor(current ? kGold : kNormalBackground);
    setTitleColor(current ? QColor(Qt::black) : kGold, platform::ControlStateNormal);
}

#include "moc_KPEpisodeBtn.cpp"

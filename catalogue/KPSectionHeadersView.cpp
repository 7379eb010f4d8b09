/*
 * Keeps a fixed set of group headers over a scrolling shelf of posters. setSectionDictionary sets
 * the titles and works out each group's resting position and width from its film count.
 * scrollViewDidScroll then derives the header frames from those stored numbers and the current
 * offset, so they must be set before scrolling can place anything.
 */
#include "catalogue/KPSectionHeadersView.h"

#include "catalogue/KPSectionHeaderView.h"
#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"

namespace {

// Where the first poster of the shelf starts at rest, and the gap between headers.
constexpr float kFirstLeft = 11;
constexpr float kHeaderGap = 7.5f;

}  // namespace

KPSectionHeadersView::KPSectionHeadersView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    for (int k = 0; k < kHeaders; ++k) {
        auto* header = new KPSectionHeaderView(frame, this);
        header->setHidden(k > 0);
        m_headers.append(header);
    }
}

void KPSectionHeadersView::setSectionDictionary(const KPMyMoviesDic& groups)
{
    QStringList keys;
    for (const KPMyMovieGroup& group : groups)
        keys.append(group.key);
    setTitlesArray(keys);
    // Stored before the call below, which reads the film counts from it.
    m_sectionDictionary = groups;
    setHeaderViewsFrame();
}

void KPSectionHeadersView::setTitlesArray(const QStringList& keys)
{
    m_titlesArray = keys;
    const qsizetype count = keys.size();
    if (count < 1 || count > kHeaders)
        return;
    const QColor colour = KPCatalogueLook::rgb(102, 102, 102);
    const QFont font = platform::Font::systemFont(13);
    for (int k = 0; k < kHeaders; ++k) {
        if (k < count)
            m_headers.at(k)->setTitle(keys.at(k), colour, font);
        m_headers.at(k)->setHidden(k >= count);
    }
}

float KPSectionHeadersView::getHeaderViewWidth(qsizetype count)
{
    // An empty group shows no poster and takes no room.
    if (count < 1)
        return 0;
    // Posters 93 wide with gaps of 7 between them: three films take 3 * 93 + 2 * 7 = 293.
    return float(count) * 93 + float(count - 1) * 7;
}

void KPSectionHeadersView::setHeaderViewsFrame()
{
    const qsizetype groups = std::min<qsizetype>(m_sectionDictionary.size(), kHeaders);
    for (int k = 0; k < groups; ++k) {
        // Uses the frame just given to the header before it, so the loop must run in order. With
        // 293 for the first group, its header spans 11 to 304 and the next starts at 311.5.
        m_orginx[k] = k == 0 ? kFirstLeft : float(Additions::right(m_headers.at(k - 1))) + kHeaderGap;
        m_headerWidth[k] = getHeaderViewWidth(m_sectionDictionary.at(k).films.size());
        m_headers.at(k)->setFrame(QRectF(m_orginx[k], 0, m_headerWidth[k], 20));
    }
}

void KPSectionHeadersView::layoutSubviews()
{
    platform::View::layoutSubviews();
    // Once the flag is cleared, later layout passes leave the frames alone; placing them again
    // would undo what scrolling has set.
    if (m_isInit) {
        setHeaderViewsFrame();
        m_isInit = false;
    }
}

void KPSectionHeadersView::scrollViewDidScroll(platform::ScrollView* scrollView)
{
    const float o = float(scrollView->contentOffset().x());
    const float b = float(bounds().width());
    float groupsWidth = 0;
    for (int k = 0; k < kHeaders; ++k) {
        KPSectionHeaderView* header = m_headers.at(k);
        const float g = m_headerWidth[k];
        groupsWidth += g;
        // s and r are the group's left and right edges as seen on screen. The header follows s but
        // stops at 11, so it stays in view while its posters pass beneath.
        const float s = m_orginx[k] - o;
        const float r = s + g;
        float x = s - kHeaderGap;
        if (x < kFirstLeft)
            x = kFirstLeft;
        const QRectF frame = header->frame();
        if (g <= 0) {
            // An empty group has no posters to stand over.
            header->setFrame(QRectF(x, frame.y(), 0, frame.height()));
            continue;
        }
        float w = 0;
        if (r >= b) {
            w = (k == 0 && o >= 0) ? g - s : g;
        } else if (r > 0) {
            // The width shrinks so that a header stopped at 11 ends 7.5 before its group: 18.5 is
            // 11 + 7.5. For a first group of 293 at offset 100, r is 204, w is 185.5 and the
            // header ends at 196.5.
            if (o < 0)
                w = g;
            else
                w = k == 0 ? g - o - kHeaderGap : r - 18.5f;
        } else if (r < 0) {
            w = r - 11;
        }
        if (w > g)
            w = k == 0 ? g - 11 : g;
        else if (w < 0)
            w = 0;
        const float titleWidth = float(header->titleSize().width());
        if (w <= titleWidth) {
            // Too narrow for the title: the header leaves with its group's end.
            w = titleWidth + kHeaderGap;
            // Sets the header's right edge by the group's end. For a first group of 293 at offset
            // 270 with a title of 26, w becomes 33.5 and x is 11 + 293 - 270 - 33.5 = 0.5, so it
            // ends at 34, just where the group does.
            x = x + groupsWidth + 7 * float(k) - o - w;
        }
        header->setFrame(QRectF(x, frame.y(), w, frame.height()));
        // The hairline's length depends on the header's width, so a new frame needs a new drawing.
        header->setNeedsDisplay();
    }
}

#include "moc_KPSectionHeadersView.cpp"

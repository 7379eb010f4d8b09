/*
 * Keeps a page count and a current page, and paints one picture per page in a row. Changing the
 * count also settles visibility and frame, while changing the page or a picture only asks for a
 * redraw. The width comes from the lit picture but drawing steps by the unlit one, so the two
 * pictures should be equally wide.
 */
#include "ui/KPPageControl.h"

#include "service/KPUtility.h"

#include "platform/ui/views/Geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

KPPageControl::KPPageControl(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
}

KPPageControl* KPPageControl::carouselDots()
{
    // Pictures and the hiding rule are set before the count, because setNumberOfPages measures the
    // lit picture and applies that rule.
    auto* dots = new KPPageControl(QRectF());
    dots->setCurrentPage(0);
    dots->setHidesForSinglePage(true);
    dots->setDotImage(KPUtility::imageWithName(QStringLiteral("pagecontrol_dot_normal@2x")));
    dots->setCurrentDotImage(KPUtility::imageWithName(QStringLiteral("pagecontrol_dot_select@2x")));
    dots->setNumberOfPages(1);
    dots->setSpacingBetweenDot(6);
    return dots;
}

void KPPageControl::setCurrentPage(int currentPage)
{
    // The lower bound is applied last: without pages the upper bound is -1, and max brings it back
    // to 0. Page 5 of 3 becomes 2.
    m_currentPage = std::max(0, std::min(currentPage, m_numberOfPages - 1));
    setNeedsDisplay();
}

void KPPageControl::setNumberOfPages(int numberOfPages)
{
    m_numberOfPages = std::max(numberOfPages, 0);
    // A shrinking count pulls the current page along: page 4 of 5 becomes page 2 when 3 remain.
    m_currentPage = std::max(0, std::min(m_currentPage, m_numberOfPages - 1));
    // Overwrites whatever visibility the owner had set, so an owner that wants the bar hidden must
    // hide it again afterwards.
    setHidden(m_hidesForSinglePage && m_numberOfPages < 2);
    updateCurrentPageDisplay();
}

void KPPageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    if (hides && m_numberOfPages < 2)
        setHidden(true);
}

void KPPageControl::setSpacingBetweenDot(float spacing)
{
    m_spacingBetweenDot = spacing;
    setBounds(QRectF(0, 0, std::max(0.0, double(m_numberOfPages - 1) * spacing), 20));
}

void KPPageControl::setDotImage(const QImage& image)
{
    m_dotImage = image;
    setNeedsDisplay();
}

// Does not resize: the frame still fits the former picture until updateCurrentPageDisplay runs.
void KPPageControl::setCurrentDotImage(const QImage& image)
{
    m_currentDotImage = image;
    setNeedsDisplay();
}

// Three dots 8 wide with gaps of 6 give 2 x 6 + 3 x 8 = 36.
void KPPageControl::updateCurrentPageDisplay()
{
    const QSizeF dot = platform::imageSizeInPoints(m_currentDotImage);
    const int n = m_numberOfPages;
    // No dots means no width, not a negative gap.
    const double width = n > 0 ? (n - 1) * double(m_spacingBetweenDot) + n * dot.width() : 0.0;
    setFrame(QRectF(0, 0, width, dot.height()));
    setNeedsDisplay();
}

void KPPageControl::drawRect(QPainter* painter, const QRectF& rect)
{
    if (m_numberOfPages <= 0)
        return;
    const QSizeF dot = platform::imageSizeInPoints(m_dotImage);
    painter->save();
    for (int i = 0; i < m_numberOfPages; ++i) {
        // With dots 8 wide and gaps of 6, dot 2 starts at 28.
        const float x = i == 0 ? 0.0f : float(i * (dot.width() + double(m_spacingBetweenDot)));
        const float y = std::ceil(float((rect.height() - dot.height()) / 2));
        const QImage& picture = i == m_currentPage ? m_currentDotImage : m_dotImage;
        // A missing picture leaves its slot empty; the other dots keep their places.
        if (!picture.isNull())
            platform::drawImage(painter, QRectF(x, y, dot.width(), rect.height()), picture);
    }
    painter->restore();
}

#include "moc_KPPageControl.cpp"

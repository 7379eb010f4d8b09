#pragma once
// A row of page dots drawn from two pictures, one for the lit dot and one for the
// others. Owned by the carousel or pager that shows it, which places it again after
// every change of the number of dots (the bar then goes back to the origin). Main
// thread only.

#include "platform/ui/views/View.h"

#include <QImage>

class KPPageControl : public platform::View {
    Q_OBJECT
public:
    explicit KPPageControl(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    // The dots of the carousels: the app's two dot pictures, 6 points apart, one page,
    // hidden while there is a single page. Not yet in a superview.
    [[nodiscard]] static KPPageControl* carouselDots();

    // Never below 0. Hides the bar when hidesForSinglePage is on and there are fewer than
    // two dots, shows it otherwise, and resizes it (updateCurrentPageDisplay).
    [[nodiscard]] int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int numberOfPages);
    // Kept within 0 .. numberOfPages - 1 (0 without dots).
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    void setCurrentPage(int currentPage);
    // Points between two dots. Also sets the bounds to ((numberOfPages - 1) x spacing, 20).
    [[nodiscard]] float spacingBetweenDot() const { return m_spacingBetweenDot; }
    void setSpacingBetweenDot(float spacing);
    // On: hides the bar while it has fewer than two dots. Off never shows a hidden bar.
    [[nodiscard]] bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    [[nodiscard]] QImage dotImage() const { return m_dotImage; }
    void setDotImage(const QImage& image);
    [[nodiscard]] QImage currentDotImage() const { return m_currentDotImage; }
    void setCurrentDotImage(const QImage& image);

    // Sizes the bar to its dots, at the origin: n lit-dot widths plus n - 1 gaps wide,
    // one lit dot high; then redraws.
    void updateCurrentPageDisplay();

    // Dot i sits at i x (dot width + spacing), centred vertically; the lit dot is drawn
    // from currentDotImage in the slot of an unlit one.
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    int m_numberOfPages = 0;
    int m_currentPage = 0;
    float m_spacingBetweenDot = 0;
    bool m_hidesForSinglePage = false;
    QImage m_dotImage;
    QImage m_currentDotImage;
};

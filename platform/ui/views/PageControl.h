#pragma once
// A row of page dots; a tap left or right of the lit dot moves one page and sends
// ValueChanged.

#include "platform/ui/views/Control.h"

namespace platform {

class PageControl : public Control {
    Q_OBJECT
public:
    explicit PageControl(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    // Kept within 0 .. numberOfPages - 1.
    [[nodiscard]] int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    [[nodiscard]] bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool on);
    [[nodiscard]] QColor pageIndicatorTintColor() const { return m_tint; }
    void setPageIndicatorTintColor(const QColor& color);
    [[nodiscard]] QColor currentPageIndicatorTintColor() const { return m_currentTint; }
    void setCurrentPageIndicatorTintColor(const QColor& color);
    [[nodiscard]] bool defersCurrentPageDisplay() const { return m_defers; }
    void setDefersCurrentPageDisplay(bool on) { m_defers = on; }
    void updateCurrentPageDisplay();
    // The size the dots of pageCount pages need.
    [[nodiscard]] QSizeF sizeForNumberOfPages(int pageCount) const;

    void endTracking(const Touch& touch) override;
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;

private:
    void updateVisibility();
    int m_pages = 0;
    int m_current = 0;
    int m_displayed = 0;
    bool m_hidesForSinglePage = false;
    bool m_defers = false;
    QColor m_tint = QColor(255, 255, 255, 128);
    QColor m_currentTint = Qt::white;
};

}  // namespace platform

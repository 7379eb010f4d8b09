#pragma once
// One group header of the my-films shelf: the group's title at its left edge and a
// hairline from just after the title to its right edge. Owned by the headers view;
// main thread.

#include "platform/ui/views/View.h"

#include <QColor>
#include <QFont>

class KPSectionHeaderView : public platform::View {
    Q_OBJECT
public:
    explicit KPSectionHeaderView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // The title of a group key ("继续观看", "待看", "推荐"; none for another key),
    // measured on one line in font.
    void setTitle(const QString& key, const QColor& color, const QFont& font);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QFont& titleFont() const { return m_titleFont; }
    [[nodiscard]] const QColor& titleColor() const { return m_titleColor; }
    [[nodiscard]] QSizeF titleSize() const { return m_titleSize; }

    // The title's text for a group key (null for an unknown key).
    [[nodiscard]] static QString titleForKey(const QString& key);

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    QFont m_titleFont;
    QColor m_titleColor;
    QString m_title;
    QSizeF m_titleSize;
};

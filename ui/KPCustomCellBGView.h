#pragma once
// Drawn backgrounds of table cells: a shape chosen by the row's place in its section
// (rounded outer corners in grouped lists, straight edges in plain ones), a border in
// the line colour and the body in the fill colour inside it. Only a style change asks
// for a redraw; owners changing colours, widths or insets ask for one themselves.
// Main thread only.

#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/View.h"

class QPainterPath;

class KPCustomCellBGView : public platform::View {
    Q_OBJECT
public:
    // Place styles: 0 none; grouped 1 first, 2 middle, 3 last, 4 only row; plain 5
    // first, 6 middle, 7 last, 8 only row.
    explicit KPCustomCellBGView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] static int groupStyleWithIndex(qint64 index, qint64 count);
    [[nodiscard]] static int plainStyleWithIndex(qint64 index, qint64 count);

    [[nodiscard]] int bgStyle() const { return m_bgStyle; }
    void setBgStyle(int style);
    // The body's corner radius; the border's is one more.
    [[nodiscard]] virtual float lineRadius() const;
    void setLineRadius(float radius) { m_lineRadius = radius; }
    [[nodiscard]] bool isDrawingLine() const { return m_isDrawingLine; }
    [[nodiscard]] float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float width) { m_lineWidth = width; }
    // Without a line colour no border is drawn; without a fill colour no body.
    [[nodiscard]] QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color) { m_lineColor = color; }
    [[nodiscard]] QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color) { m_fillColor = color; }
    [[nodiscard]] platform::EdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(const platform::EdgeInsets& insets) { m_contentInsets = insets; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

    // One layer each: the border over the whole shape, the body inset by the style.
    virtual void fillLineWithContext(QPainter* painter, const QRectF& rect);
    virtual void fillBGWithContext(QPainter* painter, const QRectF& rect);
    void fillRectWithContext(QPainter* painter, const QRectF& rect, const QColor& color, bool isDrawingLine);

    // The outline of a style over a rectangle with a corner radius (empty for style 0).
    [[nodiscard]] static QPainterPath pathForStyle(int style, const QRectF& rect, double radius);

protected:
    void fillPath(QPainter* painter, const QRectF& rect, const QColor& color);
    float m_lineRadius = 3.0f;
    float m_lineWidth = 0.5f;

private:
    int m_bgStyle = 4;
    bool m_isDrawingLine = false;
    QColor m_lineColor;
    QColor m_fillColor = QColor(253, 253, 253);
    platform::EdgeInsets m_contentInsets;
};

// The variant with an inner shadow band under the top border and a drop shadow band
// under the bottom border; by itself it draws only its body, one point beyond its
// drawing rectangle at the top and the bottom.
class KPCustomCellShadowBGView : public KPCustomCellBGView {
    Q_OBJECT
public:
    enum class FillType { Line = 0, Body = 1, InnerShadow = 2, DropShadow = 3 };

    explicit KPCustomCellShadowBGView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] int currentFillType() const { return m_currentFillType; }
    [[nodiscard]] float innerShadowWidth() const { return m_innerShadowWidth; }
    void setInnerShadowWidth(float width) { m_innerShadowWidth = width; }
    [[nodiscard]] float dropShadowWidth() const { return m_dropShadowWidth; }
    void setDropShadowWidth(float width) { m_dropShadowWidth = width; }
    [[nodiscard]] QColor innerShadowColor() const { return m_innerShadowColor; }
    void setInnerShadowColor(const QColor& color) { m_innerShadowColor = color; }
    [[nodiscard]] QColor dropShadowColor() const { return m_dropShadowColor; }
    void setDropShadowColor(const QColor& color) { m_dropShadowColor = color; }

    // The stored radius for the body, one more for every other layer.
    [[nodiscard]] float lineRadius() const override;

    void drawRect(QPainter* painter, const QRectF& rect) override;
    void fillLineWithContext(QPainter* painter, const QRectF& rect) override;
    void fillBGWithContext(QPainter* painter, const QRectF& rect) override;
    void fillInnerShadowWithContext(QPainter* painter, const QRectF& rect);
    void fillDropShadowWithContext(QPainter* painter, const QRectF& rect);
    void fillRectWithContext(QPainter* painter, const QRectF& rect, const QColor& color, FillType type);

    // The rectangle of a layer for a style (empty when the style has no such band).
    [[nodiscard]] QRectF layerRect(int style, FillType type, const QRectF& rect) const;

private:
    int m_currentFillType = 0;
    float m_innerShadowWidth = 0;
    float m_dropShadowWidth = 0;
    QColor m_innerShadowColor;
    QColor m_dropShadowColor;
};

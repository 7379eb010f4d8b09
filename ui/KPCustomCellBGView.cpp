/*
 * Paints a table row's background so that neighbouring rows join into one block. A style from 1 to
 * 8 carries the row's place: 1 to 4 for grouped rows with rounded ends, 5 to 8 for plain square
 * ones. The base view fills the shape with the line colour and then a smaller one with the fill
 * colour, so the border is what the second fill leaves uncovered. In both classes
 * fillRectWithContext records the layer being painted before fillPath asks lineRadius for the
 * corner.
 */
#include "ui/KPCustomCellBGView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Rounds up in single precision, which first drops a tiny excess: 22.000000001 gives 22, not 23.
double ceilf32(double value)
{
    return double(std::ceil(float(value)));
}

// A tangent arc from the current point: a line towards the corner p1, bent round it
// with radius r so that it leaves towards p2.
void addArcToPoint(QPainterPath& path, const QPointF& p1, const QPointF& p2, double r)
{
    const QPointF p0 = path.currentPosition();
    QPointF v1 = p0 - p1;
    QPointF v2 = p2 - p1;
    const double l1 = std::hypot(v1.x(), v1.y());
    const double l2 = std::hypot(v2.x(), v2.y());
    // With no radius, or with the path already standing on the corner, there is nothing to bend,
    // so the corner stays square.
    if (r <= 0 || l1 == 0 || l2 == 0) {
        path.lineTo(p1);
        return;
    }
    v1 /= l1;
    v2 /= l2;
    const double cosine = std::clamp(v1.x() * v2.x() + v1.y() * v2.y(), -1.0, 1.0);
    const double angle = std::acos(cosine);
    // Edges that fold back or run straight on have no corner to round, and the divisions below
    // would break down.
    if (angle < 1e-9 || std::fabs(angle - M_PI) < 1e-9) {
        path.lineTo(p1);
        return;
    }
    // With radius 10 at the corner (100, 0), coming from (50, 0) towards (100, 44), the arc
    // touches at (90, 0) and (100, 10) round the centre (90, 10).
    const double tangentDistance = r / std::tan(angle / 2);
    const QPointF t1 = p1 + v1 * tangentDistance;
    const QPointF t2 = p1 + v2 * tangentDistance;
    QPointF bisector = v1 + v2;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = p1 + bisector * (r / std::sin(angle / 2));

    path.lineTo(t1);
    // Qt counts angles anticlockwise with y pointing up.
    const double start = std::atan2(-(t1.y() - centre.y()), t1.x() - centre.x()) * 180 / M_PI;
    const double end = std::atan2(-(t2.y() - centre.y()), t2.x() - centre.x()) * 180 / M_PI;
    // The arc takes the short way round. A start of -180 and an end of 90 differ by 270, which
    // becomes -90, clockwise on screen.
    double sweep = end - start;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, sweep);
}

}  // namespace

KPCustomCellBGView::KPCustomCellBGView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
}

// Three rows get 1, 2 and 3, a lone row 4 and an empty section 0. An index outside the section
// counts as a middle row.
int KPCustomCellBGView::groupStyleWithIndex(qint64 index, qint64 count)
{
    if (count < 1)
        return 0;
    if (count == 1)
        return 4;
    if (index == 0)
        return 1;
    return index == count - 1 ? 3 : 2;
}

// The same places moved up by four; an empty section still gives 0.
int KPCustomCellBGView::plainStyleWithIndex(qint64 index, qint64 count)
{
    if (count < 1)
        return 0;
    if (count == 1)
        return 8;
    if (index == 0)
        return 5;
    return index == count - 1 ? 7 : 6;
}

void KPCustomCellBGView::setBgStyle(int style)
{
    m_bgStyle = style;
    setNeedsDisplay();
}

// The line shape surrounds the fill, so its corner is one point rounder.
float KPCustomCellBGView::lineRadius() const
{
    return m_isDrawingLine ? m_lineRadius + 1 : m_lineRadius;
}

void KPCustomCellBGView::drawRect(QPainter* painter, const QRectF& rect)
{
    // The line must go first: painted second, the larger shape would cover the fill.
    const QRectF shape = m_contentInsets.inset(rect);
    fillLineWithContext(painter, shape);
    fillBGWithContext(painter, shape);
}

void KPCustomCellBGView::fillLineWithContext(QPainter* painter, const QRectF& rect)
{
    fillRectWithContext(painter, rect, m_lineColor, true);
}

void KPCustomCellBGView::fillBGWithContext(QPainter* painter, const QRectF& rect)
{
    fillRectWithContext(painter, rect, m_fillColor, false);
}

void KPCustomCellBGView::fillRectWithContext(QPainter* painter, const QRectF& rect, const QColor& color,
                                             bool isDrawingLine)
{
    m_isDrawingLine = isDrawingLine;
    if (!color.isValid())
        return;
    QRectF r = rect;
    if (!isDrawingLine) {
        const double lw = m_lineWidth;
        const double x = rect.x();
        const double y = rect.y();
        const double w = rect.width();
        const double h = rect.height();
        // The sides left uncovered show the line. With width 1 in a 320 x 44 row, style 1 fills
        // 318 x 42 with a line all round; style 2 fills 318 x 43 from the top edge, because the
        // row above closes with its own bottom line.
        switch (m_bgStyle) {
        case 1:
        case 4:
            r = QRectF(x + lw, y + lw, w - 2 * lw, h - 2 * lw);
            break;
        case 2:
        case 3:
            r = QRectF(x + lw, y, w - 2 * lw, h - lw);
            break;
        case 5:
        case 6:
            r = QRectF(x, y + lw, w, h - lw);
            break;
        case 7:
            r = QRectF(x, y + lw, w, h - 2 * lw);
            break;
        case 8:
            r = QRectF(x, y + 2 * lw, w, h - 2 * lw);
            break;
        default:
            break;
        }
    }
    fillPath(painter, r, color);
}

void KPCustomCellBGView::fillPath(QPainter* painter, const QRectF& rect, const QColor& color)
{
    const QPainterPath path = pathForStyle(m_bgStyle, rect, lineRadius());
    if (path.isEmpty())
        return;
    painter->save();
    // An outline would spread past the rectangle, so the shape is filled without a pen.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPath(path);
    painter->restore();
}

QPainterPath KPCustomCellBGView::pathForStyle(int style, const QRectF& rect, double r)
{
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath path;
    switch (style) {
    case 1:
        // Starting in mid-edge gives the first corner a straight run to bend from; starting on the
        // corner would leave it square.
        path.moveTo(ceilf32(x + w / 2), y);
        addArcToPoint(path, QPointF(x + w, y), QPointF(x + w, y + h), r);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        path.lineTo(x, ceilf32(y + h / 2));
        addArcToPoint(path, QPointF(x, y), QPointF(ceilf32(x + w / 4), y), r);
        break;
    case 2:
        path.moveTo(x, y);
        path.lineTo(x, y + h);
        path.lineTo(x + w, y + h);
        path.lineTo(x + w, y);
        break;
    case 3:
        path.moveTo(x, y);
        // The second point only gives a direction: the path stops where the arc ends, and the next
        // call draws on from there.
        addArcToPoint(path, QPointF(x, y + h), QPointF(ceilf32(x + w / 2), y + h), r);
        addArcToPoint(path, QPointF(x + w, y + h), QPointF(x + w, ceilf32(y + h / 2)), r);
        path.lineTo(x + w, y);
        break;
    case 4:
        path.moveTo(ceilf32(x + w / 2), y);
        addArcToPoint(path, QPointF(x + w, y), QPointF(x + w, ceilf32(y + h / 2)), r);
        addArcToPoint(path, QPointF(x + w, y + h), QPointF(ceilf32(x + w / 2), y + h), r);
        addArcToPoint(path, QPointF(x, y + h), QPointF(x, ceilf32(y + h / 2)), r);
        addArcToPoint(path, QPointF(x, y), QPointF(ceilf32(x + w / 4), y), r);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        path.moveTo(x, y);
        path.lineTo(x + w, y);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        break;
    default:
        // An unknown style, 0 included, yields an empty path, and fillPath then paints nothing.
        return path;
    }
    path.closeSubpath();
    return path;
}

KPCustomCellShadowBGView::KPCustomCellShadowBGView(const QRectF& frame, platform::View* superview)
    : KPCustomCellBGView(frame, superview)
{
    m_lineWidth = 0;
}

float KPCustomCellShadowBGView::lineRadius() const
{
    // Layers other than the body take a corner one point rounder.
    return m_currentFillType == int(FillType::Body) ? m_lineRadius : m_lineRadius + 1;
}

void KPCustomCellShadowBGView::drawRect(QPainter* painter, const QRectF& rect)
{
    const platform::EdgeInsets insets = contentInsets();
    // Reaches one point above and one below the given rect: without insets, a height of 44 becomes
    // 46, starting at -1.
    const QRectF shape(rect.x() + insets.left, rect.y() - 1 + insets.top, rect.width() - insets.left - insets.right,
                       rect.height() + 2 - insets.top - insets.bottom);
    fillBGWithContext(painter, shape);
}

void KPCustomCellShadowBGView::fillLineWithContext(QPainter* painter, const QRectF& rect)
{
    fillRectWithContext(painter, rect, lineColor(), FillType::Line);
}

void KPCustomCellShadowBGView::fillBGWithContext(QPainter* painter, const QRectF& rect)
{
    fillRectWithContext(painter, rect, fillColor(), FillType::Body);
}

void KPCustomCellShadowBGView::fillInnerShadowWithContext(QPainter* painter, const QRectF& rect)
{
    if (m_innerShadowColor.isValid())
        fillRectWithContext(painter, rect, m_innerShadowColor, FillType::InnerShadow);
}

void KPCustomCellShadowBGView::fillDropShadowWithContext(QPainter* painter, const QRectF& rect)
{
    if (m_dropShadowColor.isValid())
        fillRectWithContext(painter, rect, m_dropShadowColor, FillType::DropShadow);
}

void KPCustomCellShadowBGView::fillRectWithContext(QPainter* painter, const QRectF& rect, const QColor& color,
                                                   FillType type)
{
    m_currentFillType = int(type);
    if (!color.isValid())
        return;
    const QRectF r = layerRect(bgStyle(), type, rect);
    // Catches a row too small for its insets, and an open row asked for a drop shadow.
    if (r.isEmpty())
        return;
    fillPath(painter, r, color);
}

QRectF KPCustomCellShadowBGView::layerRect(int style, FillType type, const QRectF& rect) const
{
    const double lw = m_lineWidth;
    const double iw = m_innerShadowWidth;
    const double dw = m_dropShadowWidth;
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    const bool grouped = style >= 1 && style <= 4;
    // Only a last or lone row keeps room for a bottom line and drop shadow; the others run their
    // body to the lower edge, where the next row joins on.
    const bool closesBottom = style == 3 || style == 4 || style == 7 || style == 8;
    if (style < 1 || style > 8)
        return {};
    const double side = grouped ? lw : 0;  // grouped rows carry side borders
    switch (type) {
    case FillType::Line:
        return QRectF(x, y, w, closesBottom ? h - dw : h);
    case FillType::Body:
        if (closesBottom)
            return QRectF(x + side, y + lw + iw, w - 2 * side, h - 2 * lw - iw - dw);
        return QRectF(x + side, y + lw + iw, w - 2 * side, h - lw - iw);
    case FillType::InnerShadow:
        if (closesBottom)
            return QRectF(x + side, y + lw, w - 2 * side, h - 2 * lw - dw);
        return QRectF(x + side, y + lw, w - 2 * side, h - lw);
    case FillType::DropShadow:
        return closesBottom ? QRectF(x, y, w, h) : QRectF();
    }
    return {};
}

#include "moc_KPCustomCellBGView.cpp"

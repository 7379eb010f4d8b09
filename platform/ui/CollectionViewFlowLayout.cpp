#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

CollectionViewFlowLayout::CollectionViewFlowLayout(QObject* parent) : QObject(parent) {}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_direction = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const QSizeF& size)
{
    m_headerSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const QSizeF& size)
{
    m_footerSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::invalidateLayout()
{
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    m_attributes.clear();
    m_maxEndUpTo.clear();
    m_minStartFrom.clear();
    m_firstItem.clear();
    m_itemCount.clear();
    m_header.clear();
    m_footer.clear();
    m_valid = true;
    CollectionView* cv = m_collectionView;
    if (!cv || !cv->dataSource()) {
        m_contentSize = QSizeF(0, 0);
        return;
    }
    CollectionViewDelegate* d = cv->delegate();
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const QSizeF viewSize = cv->bounds().size();
    const EdgeInsets ci = cv->contentInset();
    // The length lines may fill across the scroll direction.
    const double across = vertical ? viewSize.width() - ci.left - ci.right : viewSize.height() - ci.top - ci.bottom;
    double pos = 0;  // along the scroll direction
    double maxAcross = 0;
    const int sections = cv->numberOfSections();
    m_firstItem.resize(sections);
    m_itemCount.resize(sections);
    m_header.fill(-1, sections);
    m_footer.fill(-1, sections);
    for (int s = 0; s < sections; ++s) {
        const EdgeInsets in = (d ? d->insetForSectionAtIndex(cv, s) : std::nullopt).value_or(m_sectionInset);
        const double line = (d ? d->minimumLineSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_lineSpacing);
        const double inter =
            (d ? d->minimumInteritemSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_interitemSpacing);
        const QSizeF headerSize = (d ? d->referenceSizeForHeaderInSection(cv, s) : std::nullopt).value_or(m_headerSize);
        const QSizeF footerSize = (d ? d->referenceSizeForFooterInSection(cv, s) : std::nullopt).value_or(m_footerSize);
        const double headerLen = vertical ? headerSize.height() : headerSize.width();
        if (headerLen > 0) {
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Header;
            a.indexPath = IndexPath(0, s);
            a.frame = vertical ? QRectF(0, pos, viewSize.width(), headerLen) : QRectF(pos, 0, headerLen, viewSize.height());
            m_header[s] = int(m_attributes.size());
            m_attributes.append(a);
            pos += headerLen;
        }
        pos += vertical ? in.top : in.left;
        const double start = vertical ? in.left : in.top;
        const double limit = across - (vertical ? in.right : in.bottom);
        const int items = cv->numberOfItemsInSection(s);
        m_firstItem[s] = int(m_attributes.size());
        m_itemCount[s] = items;
        m_attributes.reserve(m_attributes.size() + items);
        double lineStart = pos;
        double lineThickness = 0;
        double cursor = start;
        bool lineEmpty = true;
        for (int i = 0; i < items; ++i) {
            const IndexPath ip(i, s);
            const QSizeF size = (d ? d->sizeForItemAtIndexPath(cv, ip) : std::nullopt).value_or(m_itemSize);
            const double len = vertical ? size.width() : size.height();
            const double thick = vertical ? size.height() : size.width();
            if (!lineEmpty && cursor + inter + len > limit + 0.001) {
                lineStart += lineThickness + line;
                lineThickness = 0;
                cursor = start;
                lineEmpty = true;
            }
            if (!lineEmpty)
                cursor += inter;
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Cell;
            a.indexPath = ip;
            a.frame = vertical ? QRectF(cursor, lineStart, size.width(), size.height())
                               : QRectF(lineStart, cursor, size.width(), size.height());
            m_attributes.append(a);
            cursor += len;
            maxAcross = std::max(maxAcross, cursor + (vertical ? in.right : in.bottom));
            lineThickness = std::max(lineThickness, thick);
            lineEmpty = false;
        }
        pos = items > 0 ? lineStart + lineThickness : pos;
        pos += vertical ? in.bottom : in.right;
        const double footerLen = vertical ? footerSize.height() : footerSize.width();
        if (footerLen > 0) {
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Footer;
            a.indexPath = IndexPath(0, s);
            a.frame = vertical ? QRectF(0, pos, viewSize.width(), footerLen) : QRectF(pos, 0, footerLen, viewSize.height());
            m_footer[s] = int(m_attributes.size());
            m_attributes.append(a);
            pos += footerLen;
        }
    }
    const int count = int(m_attributes.size());
    m_maxEndUpTo.resize(count);
    m_minStartFrom.resize(count);
    double maxEnd = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        const QRectF& f = m_attributes[i].frame;
        maxEnd = std::max(maxEnd, vertical ? f.bottom() : f.right());
        m_maxEndUpTo[i] = maxEnd;
    }
    double minStart = std::numeric_limits<double>::infinity();
    for (int i = count - 1; i >= 0; --i) {
        const QRectF& f = m_attributes[i].frame;
        minStart = std::min(minStart, vertical ? f.top() : f.left());
        m_minStartFrom[i] = minStart;
    }
    m_contentSize = vertical ? QSizeF(std::max(across, 0.0), pos) : QSizeF(pos, std::max(across, 0.0));
    Q_UNUSED(maxAcross);
}

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) const
{
    QList<CollectionViewLayoutAttributes> out;
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const double from = vertical ? rect.top() : rect.left();
    const double to = vertical ? rect.bottom() : rect.right();
    // Bounds are inclusive: an empty element on the rect's edge still counts.
    const auto first = std::partition_point(m_maxEndUpTo.cbegin(), m_maxEndUpTo.cend(),
                                            [from](double end) { return end < from; });
    for (auto i = first - m_maxEndUpTo.cbegin(); i < m_attributes.size() && m_minStartFrom[i] <= to; ++i) {
        const auto& a = m_attributes[i];
        if (a.frame.intersects(rect) || (a.frame.isEmpty() && rect.contains(a.frame.topLeft())))
            out.append(a);
    }
    return out;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    const int s = indexPath.section;
    if (s < 0 || s >= m_firstItem.size() || indexPath.row < 0 || indexPath.row >= m_itemCount[s])
        return std::nullopt;
    return m_attributes[m_firstItem[s] + indexPath.row];
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                               int section) const
{
    if (section < 0 || section >= m_header.size() || kind == CollectionViewLayoutAttributes::Kind::Cell)
        return std::nullopt;
    const int index = kind == CollectionViewLayoutAttributes::Kind::Header ? m_header[section] : m_footer[section];
    if (index < 0)
        return std::nullopt;
    return m_attributes[index];
}

}  // namespace platform

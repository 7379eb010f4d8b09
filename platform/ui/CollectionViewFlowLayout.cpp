#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"

#include <algorithm>
#include <cmath>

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
    m_itemIndex.clear();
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
            m_attributes.append(a);
            pos += headerLen;
        }
        pos += vertical ? in.top : in.left;
        const double start = vertical ? in.left : in.top;
        const double limit = across - (vertical ? in.right : in.bottom);
        const int items = cv->numberOfItemsInSection(s);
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
            m_itemIndex.insert(ip, int(m_attributes.size()));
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
            m_attributes.append(a);
            pos += footerLen;
        }
    }
    m_contentSize = vertical ? QSizeF(std::max(across, 0.0), pos) : QSizeF(pos, std::max(across, 0.0));
    Q_UNUSED(maxAcross);
}

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) const
{
    QList<CollectionViewLayoutAttributes> out;
    for (const auto& a : m_attributes)
        if (a.frame.intersects(rect) || (a.frame.isEmpty() && rect.contains(a.frame.topLeft())))
            out.append(a);
    return out;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    auto it = m_itemIndex.find(indexPath);
    if (it == m_itemIndex.end())
        return std::nullopt;
    return m_attributes[*it];
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                               int section) const
{
    for (const auto& a : m_attributes)
        if (a.kind == kind && a.indexPath.section == section)
            return a;
    return std::nullopt;
}

}  // namespace platform

#pragma once
// The flow layout: items in lines (rows when scrolling vertically, columns when
// scrolling horizontally), sections one after the other along the scroll direction,
// each with its insets and optional header and footer. Sizes come from the layout's
// properties unless the collection view's delegate answers for an item or section.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/views/Geometry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

namespace platform {

class CollectionView;

struct CollectionViewLayoutAttributes {
    enum class Kind { Cell, Header, Footer };
    Kind kind = Kind::Cell;
    IndexPath indexPath;
    QRectF frame;
};

class CollectionViewFlowLayout : public QObject {
    Q_OBJECT
public:
    enum class ScrollDirection { Vertical, Horizontal };

    explicit CollectionViewFlowLayout(QObject* parent = nullptr);

    [[nodiscard]] ScrollDirection scrollDirection() const { return m_direction; }
    void setScrollDirection(ScrollDirection direction);
    [[nodiscard]] QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF& size);
    [[nodiscard]] double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double spacing);
    [[nodiscard]] double minimumInteritemSpacing() const { return m_interitemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    [[nodiscard]] EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& inset);
    // Only the height counts when vertical, the width when horizontal.
    [[nodiscard]] QSizeF headerReferenceSize() const { return m_headerSize; }
    void setHeaderReferenceSize(const QSizeF& size);
    [[nodiscard]] QSizeF footerReferenceSize() const { return m_footerSize; }
    void setFooterReferenceSize(const QSizeF& size);
    // When not empty and the delegate answers item sizes, the layout asks only the
    // items from the start down to the far edge of the visible area and places the
    // rest at this size until they scroll into view; empty (the default) asks every
    // item. Sections with a negative line spacing are always asked in full.
    [[nodiscard]] QSizeF estimatedItemSize() const { return m_estimatedItemSize; }
    void setEstimatedItemSize(const QSizeF& size);

    [[nodiscard]] CollectionView* collectionView() const;

    // Computes every frame from the collection view's data and delegate (with an
    // estimated item size, the frames of the items not asked yet are estimates).
    virtual void prepareLayout();
    [[nodiscard]] virtual QSizeF collectionViewContentSize() const { return m_contentSize; }
    [[nodiscard]] QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryView(CollectionViewLayoutAttributes::Kind kind, int section) const;
    // Marks the layout stale; the collection view prepares it again at its next layout.
    void invalidateLayout();
    [[nodiscard]] bool isValid() const { return m_valid; }

    // Used by the collection view.
    void setCollectionView(CollectionView* view);
    // Whether some items still stand at the estimated size.
    [[nodiscard]] bool hasEstimatedItems() const { return m_firstEstimated < int(m_sections.size()); }
    // Asks the sizes left to the estimate of the items that may start at or before
    // along (in the scroll direction) and of the items up to through; false when the
    // delegate invalidated the layout meanwhile.
    bool measureItemsThrough(double along, const IndexPath& through = IndexPath(-1, -1));

private:
    ScrollDirection m_direction = ScrollDirection::Vertical;
    QSizeF m_itemSize{50, 50};
    double m_lineSpacing = 10;
    double m_interitemSpacing = 10;
    EdgeInsets m_sectionInset;
    QSizeF m_headerSize;
    QSizeF m_footerSize;
    QPointer<CollectionView> m_collectionView;
    // One section's elements along the scroll direction. A section whose items all take
    // the layout's item size keeps one line of positions and computes the rest, so a
    // long section lays out in constant time; other sections keep every item's frame and
    // their lines, with what a range query needs for a binary search over the lines:
    // the running maximum of their ends and the minimum of the starts from each one on.
    struct Line {
        int first = 0;  // its first item
        double start = 0;
        double end = 0;
    };
    // With an estimated item size, a section's first `measured` items are asked and
    // placed in lines; the items after them stand in lines of the estimated size,
    // like a uniform section's, from the line after the last measured one. Every
    // section before the first one with items left to ask is complete, so measured
    // frames never move.
    struct Section {
        double start = 0;  // along the scroll direction: the header's start
        double end = 0;    // the footer's end
        std::optional<CollectionViewLayoutAttributes> header;
        std::optional<CollectionViewLayoutAttributes> footer;
        int items = 0;
        bool uniform = false;
        bool estimated = false;
        int measured = 0;       // items with a measured frame (all of them unless estimated)
        QSizeF itemSize;        // uniform: every item's size; estimated: the estimate
        double firstLine = 0;   // uniform: where the first line starts; estimated: the first estimated line
        double linePitch = 0;   // uniform or estimated: from one line's start to the next one's
        QList<double> lineSlots;  // uniform or estimated: the across position of each item in a line
        // Estimated: what placing the next measured item needs.
        std::optional<QSizeF> firstSize;  // the first item's answer, kept from prepareLayout
        double headerLen = 0;
        double footerLen = 0;
        double insetBefore = 0;
        double insetAfter = 0;
        double acrossStart = 0;
        double acrossLimit = 0;
        double interitem = 0;
        double lineSpacing = 0;
        double next = 0;           // across: where the next item would go on the last line
        double lineThickness = 0;  // of the last line
        std::vector<QRectF> frames;  // measured
        std::vector<Line> lines;     // measured
        std::vector<double> maxEndUpTo;    // per line
        std::vector<double> minStartFrom;  // per line
    };
    // Items on lines of one size: every item of a uniform section, the estimated ones of
    // an estimated section.
    [[nodiscard]] CollectionViewLayoutAttributes uniformItem(const Section& section, int sectionIndex, int item) const;
    // Builds every section; false when it met a section an estimate cannot serve.
    bool prepareSections(bool estimate);
    // Places the next item of an estimated section at size.
    void placeMeasuredItem(Section& section, const QSizeF& size);
    // Places the sections from first on after the ones before them.
    void placeSectionsFrom(int first);
    void updateContentSize();
    [[nodiscard]] static CollectionViewLayoutAttributes measuredItem(const Section& section, int sectionIndex, int item);
    // Asks every item's size and places the items in lines from along; returns the end
    // of the last line.
    double measureItems(Section& section, int sectionIndex, const std::optional<QSizeF>& firstSize, double along,
                        double start, double limit, double inter, double line);
    void appendItemsInRect(const Section& section, int sectionIndex, const QRectF& rect, double from, double to,
                           QList<CollectionViewLayoutAttributes>& out) const;
    static void appendMeasuredItemsInRect(const Section& section, int sectionIndex, const QRectF& rect, double from,
                                          double to, QList<CollectionViewLayoutAttributes>& out);

    std::vector<Section> m_sections;
    QSizeF m_estimatedItemSize;
    int m_firstEstimated = 0;  // the first section with items left to ask
    quint64 m_generation = 0;
    QSizeF m_contentSize;
    bool m_valid = false;
};

}  // namespace platform

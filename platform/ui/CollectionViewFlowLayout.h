#pragma once
// The flow layout: items in lines (rows when scrolling vertically, columns when
// scrolling horizontally), sections one after the other along the scroll direction,
// each with its insets and optional header and footer. Sizes come from the layout's
// properties unless the collection view's delegate answers for an item or section.

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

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

    [[nodiscard]] CollectionView* collectionView() const { return m_collectionView; }

    // Computes every frame from the collection view's data and delegate.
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
    void setCollectionView(CollectionView* view) { m_collectionView = view; }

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
    struct Section {
        double start = 0;  // along the scroll direction: the header's start
        double end = 0;    // the footer's end
        std::optional<CollectionViewLayoutAttributes> header;
        std::optional<CollectionViewLayoutAttributes> footer;
        int items = 0;
        bool uniform = false;
        QSizeF itemSize;        // uniform: every item's size
        double firstLine = 0;   // uniform: where the first line starts
        double linePitch = 0;   // uniform: from one line's start to the next one's
        QList<double> lineSlots;  // uniform: the across position of each item in a line
        std::vector<QRectF> frames;  // measured
        std::vector<Line> lines;     // measured
        std::vector<double> maxEndUpTo;    // per line
        std::vector<double> minStartFrom;  // per line
    };
    [[nodiscard]] CollectionViewLayoutAttributes uniformItem(const Section& section, int sectionIndex, int item) const;
    [[nodiscard]] static CollectionViewLayoutAttributes measuredItem(const Section& section, int sectionIndex, int item);
    // Asks every item's size and places the items in lines from along; returns the end
    // of the last line.
    double measureItems(Section& section, int sectionIndex, const std::optional<QSizeF>& firstSize, double along,
                        double start, double limit, double inter, double line);
    void appendItemsInRect(const Section& section, int sectionIndex, const QRectF& rect, double from, double to,
                           QList<CollectionViewLayoutAttributes>& out) const;

    std::vector<Section> m_sections;
    QSizeF m_contentSize;
    bool m_valid = false;
};

}  // namespace platform

#pragma once
// The base row of the personal pages' keyed menus: a dark row with a title, a
// right-aligned detail, a disclosure arrow and a hairline under every row but the
// last of its section. It carries the key of the row it shows, from which the
// subclass and the owning screen decide what it shows and does. Owned by its table;
// main thread.
//
// A keyed row table is a list of sections, each a list of rows, each row one
// key -> title pair, in screen order.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/TableViewCell.h"

#include <QList>
#include <QPair>
#include <QString>

namespace platform {
class ImageView;
class Label;
}  // namespace platform

using KPKeyedRow = QPair<QString, QString>;  // key, title
using KPKeyedRows = QList<QList<KPKeyedRow>>;

// How many rows section holds; 0 for a section outside the table.
[[nodiscard]] int KPKeyedRowCount(const KPKeyedRows& rows, int section);
// The key of the row at indexPath; "" outside the table.
[[nodiscard]] QString KPKeyedRowKey(const KPKeyedRows& rows, const platform::IndexPath& indexPath);
// The clear gap, width by height, above a section of a keyed table.
platform::View* KPKeyedSectionGap(double width, double height);

class KPCommonTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr double kRightMargin = 13;
    static constexpr double kTitleX = 18;

    explicit KPCommonTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::Label* cellTitleLabel() const { return m_cellTitleLabel; }
    [[nodiscard]] platform::Label* cellDesLabel() const { return m_cellDesLabel; }
    [[nodiscard]] platform::ImageView* arrowImageView() const { return m_arrowImageView; }
    [[nodiscard]] platform::View* separatorStyleView() const { return m_separatorStyleView; }
    [[nodiscard]] const QString& key() const { return m_key; }

    // Takes the row's key and title; shows the arrow; the hairline only when a row
    // follows in the section. The detail goes back to empty in the base colour, so a
    // reused cell never shows what its earlier row set.
    virtual void configurCellStyleWithIndexPath(const platform::IndexPath& indexPath, const KPKeyedRows& rows);

    void layoutSubviews() override;

    [[nodiscard]] static QColor detailColour();

protected:
    struct Deferred {};
    // For subclasses: builds nothing; the subclass's constructor calls setUp(), so
    // that its own initialization() runs.
    KPCommonTableViewCell(CellStyle style, const QString& reuseIdentifier, Deferred);
    void setUp();
    // Builds the arrow, title and detail; subclasses add theirs after calling it.
    virtual void initialization();
    [[nodiscard]] static platform::Label* createLabel();
    // The arrow's width, or 0 when it has no picture.
    [[nodiscard]] double arrowWidth() const;

private:
    platform::Label* m_cellTitleLabel = nullptr;
    platform::Label* m_cellDesLabel = nullptr;
    platform::ImageView* m_arrowImageView = nullptr;
    platform::View* m_separatorStyleView = nullptr;
    QString m_key;
};

/*
 * Builds a table cell whose two background slots hold self-drawing views, and hands those views
 * back by their own type.
 */
#include "ui/KPCustomBGCell.h"

#include "ui/KPCustomCellBGView.h"

KPCustomBGCell::KPCustomBGCell(CellStyle style, const QString& reuseIdentifier, platform::View* superview)
    : platform::TableViewCell(style, reuseIdentifier, superview)
{
    setBackgroundColor(QColor());
    setAccessoryType(AccessoryType::Checkmark);
    setBackgroundView(new KPCustomCellBGView(QRectF()));
    setSelectedBackgroundView(new KPCustomCellBGView(QRectF()));
}

KPCustomCellBGView* KPCustomBGCell::customBackgroundView() const
{
    // The slot can hold another kind of view; the cast then gives null, so callers must check.
    return qobject_cast<KPCustomCellBGView*>(backgroundView());
}

KPCustomCellBGView* KPCustomBGCell::customSelectedBackgroundView() const
{
    return qobject_cast<KPCustomCellBGView*>(selectedBackgroundView());
}

#include "moc_KPCustomBGCell.cpp"

/*
 * Base row with clear backgrounds and no selection style, which records where each touch begins
 * and leaves filling to its subclasses.
 */
#include "common/KPColumnTableViewCell.h"

#include "platform/ui/views/Touch.h"

void KPColumnTableViewCellDelegate::didTapSelectedView(const QVariant&) {}

KPColumnTableViewCell::KPColumnTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
}

void KPColumnTableViewCell::updateViewWithModel(const QVariant&) {}

void KPColumnTableViewCell::touchesBegan(const platform::Touch& touch)
{
    // Stored before the base class handles the touch, so anything that handling sets off already
    // sees the new location.
    m_location = touch.locationInView(this);
    platform::TableViewCell::touchesBegan(touch);
}

#include "moc_KPColumnTableViewCell.cpp"

/*
 * Holds what the bar shows for one screen and announces edits through one changed signal, which
 * also relays that of the button items it is given. Items and the title view sit in QPointers, so
 * one deleted elsewhere reads as absent instead of dangling. The single-item accessors go through
 * the lists, where the first live entry counts.
 */
#include "platform/ui/controllers/NavigationItem.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/views/View.h"

namespace platform {

NavigationItem::NavigationItem(const QString& title, QObject* parent) : QObject(parent), m_title(title) {}

void NavigationItem::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::setPrompt(const QString& prompt)
{
    // Unlike setTitle, this emits even when the text is the same.
    m_prompt = prompt;
    emit changed();
}

void NavigationItem::setTitleView(View* view)
{
    if (m_titleView == view)
        return;
    // The old view must leave the screen before the pointer is replaced, as nothing here reaches
    // it afterwards.
    if (m_titleView && m_titleView->superview())
        m_titleView->removeFromSuperview();
    m_titleView = view;
    if (view && !view->parent())
        view->setParent(this);
    emit changed();
}

void NavigationItem::adopt(const QList<BarButtonItem*>& items)
{
    for (BarButtonItem* item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        // The unique connection keeps an item set again, or used on both sides, from relaying one
        // edit twice.
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
    }
}

BarButtonItem* NavigationItem::leftBarButtonItem() const
{
    const auto items = leftBarButtonItems();
    return items.isEmpty() ? nullptr : items.first();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item, bool animated)
{
    // Null becomes an empty list, which clears the whole side.
    setLeftBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{}, animated);
}

QList<BarButtonItem*> NavigationItem::leftBarButtonItems() const
{
    // Null and deleted entries are skipped: from a deleted first and a live second, only the
    // second is returned.
    QList<BarButtonItem*> out;
    for (const auto& i : m_left)
        if (i)
            out.append(i);
    return out;
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem*>& items, bool)
{
    m_left.clear();
    for (BarButtonItem* i : items)
        m_left.append(i);
    adopt(items);
    // Emitted once the list is filled and adopted, so a listener reading it back sees the complete
    // new side.
    emit changed();
}

BarButtonItem* NavigationItem::rightBarButtonItem() const
{
    const auto items = rightBarButtonItems();
    return items.isEmpty() ? nullptr : items.first();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item, bool animated)
{
    setRightBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{}, animated);
}

QList<BarButtonItem*> NavigationItem::rightBarButtonItems() const
{
    QList<BarButtonItem*> out;
    for (const auto& i : m_right)
        if (i)
            out.append(i);
    return out;
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem*>& items, bool)
{
    m_right.clear();
    for (BarButtonItem* i : items)
        m_right.append(i);
    adopt(items);
    emit changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItem* item)
{
    m_backItem = item;
    if (item)
        adopt({item});
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    // The animated argument is ignored, and listeners hear even an unchanged value.
    m_hidesBackButton = hides;
    emit changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool on)
{
    m_supplementBack = on;
    emit changed();
}

}  // namespace platform

#include "moc_NavigationItem.cpp"

#pragma once
// What the navigation bar shows for one screen: title or title view, bar button items
// on each side and the back item. Owned by its controller.

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/views/View.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(const QString& title = {}, QObject* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    // Shown in place of the title; the bar owns it while shown.
    [[nodiscard]] View* titleView() const { return m_titleView; }
    void setTitleView(View* view);

    // Items take this navigation item as their QObject parent when they have none.
    [[nodiscard]] BarButtonItem* leftBarButtonItem() const;
    void setLeftBarButtonItem(BarButtonItem* item, bool animated = false);
    [[nodiscard]] QList<BarButtonItem*> leftBarButtonItems() const;
    void setLeftBarButtonItems(const QList<BarButtonItem*>& items, bool animated = false);
    [[nodiscard]] BarButtonItem* rightBarButtonItem() const;
    void setRightBarButtonItem(BarButtonItem* item, bool animated = false);
    [[nodiscard]] QList<BarButtonItem*> rightBarButtonItems() const;
    void setRightBarButtonItems(const QList<BarButtonItem*>& items, bool animated = false);
    // The item the next screen's back button shows for this one.
    [[nodiscard]] BarButtonItem* backBarButtonItem() const { return m_backItem; }
    void setBackBarButtonItem(BarButtonItem* item);
    [[nodiscard]] bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    [[nodiscard]] bool leftItemsSupplementBackButton() const { return m_supplementBack; }
    void setLeftItemsSupplementBackButton(bool on);

signals:
    // Anything shown changed.
    void changed();

private:
    void adopt(const QList<BarButtonItem*>& items);

    QString m_title;
    QString m_prompt;
    QPointer<View> m_titleView;
    QList<QPointer<BarButtonItem>> m_left;
    QList<QPointer<BarButtonItem>> m_right;
    QPointer<BarButtonItem> m_backItem;
    bool m_hidesBackButton = false;
    bool m_supplementBack = false;
};

}  // namespace platform

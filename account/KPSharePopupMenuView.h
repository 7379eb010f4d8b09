#pragma once
// The bottom share sheet: a title bar "分享", one row of entries ("微信好友" and
// "微信朋友圈") and a cancel button, over a dimmed screen. It is its own popup data
// source and delegate and tells its listener which entry was tapped (0 WeChat
// friend, 1 WeChat moments) or that it closed without a choice. Lives in the covered
// view's tree while shown; main thread.

#include "ui/KPPopupMenuBaseView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

class KPSharePopupMenuContentItem {
public:
    QString title;
    QImage image;
};

class KPSharePopupMenuItem {
public:
    KPSharePopupMenuItem() = default;
    explicit KPSharePopupMenuItem(QString sheetTitle)
        : title(std::move(sheetTitle))
    {
    }
    QString title;
    QList<KPSharePopupMenuContentItem> contentItemArray;
};

class KPSharePopupMenuDelegate {
public:
    virtual ~KPSharePopupMenuDelegate() = default;
    virtual void sharePopupMenuBtnAction(qint64 tag) = 0;
    // Closed without a choice. Default: nothing.
    virtual void hideSharePopupMenu() {}
};

class KPSharePopupMenuView final : public KPPopupMenuBaseView,
                                   public KPPopupMenuBaseDataSource,
                                   public KPPopupMenuBaseDelegate {
    Q_OBJECT
public:
    static constexpr double kItemSize = 116;

    // The sheet with the two WeChat entries.
    KPSharePopupMenuView(platform::View* superView, int orientation);
    KPSharePopupMenuView(platform::View* superView, const KPSharePopupMenuItem& item, int orientation);
    ~KPSharePopupMenuView() override;

    [[nodiscard]] const KPSharePopupMenuItem& sharePopupMenuItem() const { return m_item; }
    // Weak.
    [[nodiscard]] KPSharePopupMenuDelegate* sharePopupMenuDelegate() const { return m_listener; }
    void setSharePopupMenuDelegate(KPSharePopupMenuDelegate* delegate) { m_listener = delegate; }

    [[nodiscard]] int caluOverlayHeight() override;
    void createPopupMenuContent() override;
    void hidePopupMenu() override;
    void cancelBtnAction();
    void contentBtnAction(platform::View* button);

    [[nodiscard]] const QList<platform::View*>& entryButtons() const { return m_entries; }
    [[nodiscard]] platform::View* cancelButton() const { return m_cancel; }
    [[nodiscard]] platform::View* titleLabel() const { return m_title; }

    [[nodiscard]] static KPSharePopupMenuItem defaultItem();

protected:
    void createPopupMenuOverlay() override;

private:
    [[nodiscard]] double sheetWidth() const;

    KPSharePopupMenuItem m_item;
    KPSharePopupMenuDelegate* m_listener = nullptr;
    QList<platform::View*> m_entries;
    platform::View* m_cancel = nullptr;
    platform::View* m_title = nullptr;
    bool m_closing = false;
};

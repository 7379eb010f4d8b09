#pragma once
// The search history on the search page: one row per text (newest first) with a
// clock icon, and under them the button that clears the history. The list is hidden
// while there is no text. Taps and the start of a drag go to its delegate. Owned by
// the search page; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/View.h"

#include <QStringList>

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class TableView;
}  // namespace platform

class KPSearchHistroyViewDelegate {
public:
    virtual ~KPSearchHistroyViewDelegate() = default;
    virtual void selectedHistroyText(const QString& text) { Q_UNUSED(text); }
    virtual void cleanSearchHistory() {}
    virtual void scrollViewWillBegin(platform::ScrollView* scrollView) { Q_UNUSED(scrollView); }
};

class KPSearchHistroyViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPSearchHistroyViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    void setHistoryText(const QString& text);
    [[nodiscard]] const QString& historyText() const { return m_historyText; }
    [[nodiscard]] platform::ImageView* leftIconView() const { return m_leftIconView; }
    [[nodiscard]] platform::Label* label() const { return m_label; }
    [[nodiscard]] platform::ImageView* line() const { return m_line; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_leftIconView = nullptr;
    platform::Label* m_label = nullptr;
    platform::ImageView* m_line = nullptr;
    QString m_historyText;
};

class KPSearchHistroyView : public platform::View,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 44;
    static constexpr char kCellIdentifier[] = "CellIdentifier";

    explicit KPSearchHistroyView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPSearchHistroyView() override;

    // Keeps the texts and shows them; the list hides when there are none.
    void reloadData(const QStringList& listData);
    [[nodiscard]] const QStringList& listData() const { return m_listData; }
    [[nodiscard]] platform::TableView* tableList() const { return m_tableList; }
    [[nodiscard]] platform::Button* clearButton() const { return m_clearButton; }

    [[nodiscard]] KPSearchHistroyViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPSearchHistroyViewDelegate* delegate) { m_delegate.reset(delegate); }

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    double heightForFooterInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForFooterInSection(platform::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;

private:
    platform::TableView* m_tableList = nullptr;
    platform::View* m_footer = nullptr;
    platform::Button* m_clearButton = nullptr;
    QStringList m_listData;
    KPWeakDelegate<KPSearchHistroyViewDelegate> m_delegate;
};

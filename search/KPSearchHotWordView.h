#pragma once
// The hot words on the search page: one row per word with its rank (gold to bronze
// for the first three, grey after) and an arrow saying whether it rises. Taps and the
// start of a drag go to its delegate. Owned by the search page; main thread.

#include "search/KPSearchListModel.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/View.h"

#include <QColor>
#include <QList>

namespace platform {
class ImageView;
class Label;
class ScrollView;
class TableView;
}  // namespace platform

class KPSearchHotWordViewDelegate {
public:
    virtual ~KPSearchHotWordViewDelegate() = default;
    virtual void selectedHotWord(const QString& word) { Q_UNUSED(word); }
    virtual void scrollViewWillBegin(platform::ScrollView* scrollView) { Q_UNUSED(scrollView); }
};

class KPSearchHotCell : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPSearchHotCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    void updateData(const KPSearchHotModel& model);
    [[nodiscard]] static QColor rankColor(qint64 rank);

    [[nodiscard]] platform::Label* numLabel() const { return m_numLabel; }
    [[nodiscard]] platform::Label* nameLabel() const { return m_nameLabel; }
    [[nodiscard]] platform::ImageView* arrowView() const { return m_arrowView; }
    // Whether the arrow shows a rise.
    [[nodiscard]] bool showsRise() const { return m_rise; }

    void layoutSubviews() override;

private:
    platform::Label* m_numLabel = nullptr;
    platform::Label* m_nameLabel = nullptr;
    platform::ImageView* m_arrowView = nullptr;
    platform::View* m_separator = nullptr;
    bool m_rise = false;
};

class KPSearchHotWordView : public platform::View,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 44;
    static constexpr char kCellIdentifier[] = "CellIdentifier";

    explicit KPSearchHotWordView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPSearchHotWordView() override;

    // The words, in display order; the search logic appends to them.
    [[nodiscard]] QList<KPSearchHotModel>& listData() { return m_listData; }
    void refreshView();
    [[nodiscard]] platform::TableView* tableList() const { return m_tableList; }

    [[nodiscard]] KPSearchHotWordViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPSearchHotWordViewDelegate* delegate) { m_delegate.reset(delegate); }

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;

private:
    platform::TableView* m_tableList = nullptr;
    QList<KPSearchHotModel> m_listData;
    KPWeakDelegate<KPSearchHotWordViewDelegate> m_delegate;
};

#pragma once
// One row of the filtered list: two posters side by side (the right one hidden in a
// last row of one); a poster tap goes to the cell's delegate. Owned by the list;
// main thread.

#include "search/KPRetrievalPosterView.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableViewCell.h"

struct KPRetrievalCellModel;

class KPRetrievalCellDelegate {
public:
    virtual ~KPRetrievalCellDelegate() = default;
    virtual void tapAction(const KPRetrievalPosterModel& posterModel) { Q_UNUSED(posterModel); }
};

class KPRetrievalCell : public platform::TableViewCell, public KPRetrievalPosterDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 236;

    explicit KPRetrievalCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    void updateData(const KPRetrievalCellModel& model);

    [[nodiscard]] KPRetrievalPosterView* leftView() const { return m_leftView; }
    [[nodiscard]] KPRetrievalPosterView* rightView() const { return m_rightView; }
    [[nodiscard]] KPRetrievalCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPRetrievalCellDelegate* delegate) { m_delegate.reset(delegate); }

    void tapAction(const KPRetrievalPosterModel& posterModel) override;
    void layoutSubviews() override;

private:
    KPRetrievalPosterView* m_leftView = nullptr;
    KPRetrievalPosterView* m_rightView = nullptr;
    KPWeakDelegate<KPRetrievalCellDelegate> m_delegate;
};

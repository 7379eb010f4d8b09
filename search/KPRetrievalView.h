#pragma once
// The expanded filter panel: one horizontally scrolling row of value labels per group
// (no group names). When built it selects a value in every group and, unless it is
// rebuilt after a memory warning, appends one slot per group to the manager's slots;
// a tap on another value of a group replaces that group's slot and tells the item
// delegate. Owned by the filter page's view; main thread.

#include "search/KPRetrievalModel.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

#include <QHash>
#include <QList>
#include <QRectF>

#include <optional>

class KPRetrievalLabel;

namespace platform {
class GestureRecognizer;
class ScrollView;
}  // namespace platform

class KPRetrievalItemDelegate {
public:
    virtual ~KPRetrievalItemDelegate() = default;
    // The selection changed.
    virtual void retrievalItemTouched() {}
};

class KPRetrievalView : public platform::View {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 40;
    static constexpr double kRowTop = 3;

    // vcModel: presets, or none. isMemoryWarning: the page is rebuilt, the selection
    // comes from the slots already there and none is added.
    KPRetrievalView(const QRectF& frame, const KPRetrievalModel& model, const std::optional<KPRetrievalVCModel>& vcModel,
                    bool isMemoryWarning, platform::View* superview = nullptr);

    [[nodiscard]] const KPRetrievalModel& retrievalModel() const { return m_retrievalModel; }
    [[nodiscard]] const std::optional<KPRetrievalVCModel>& retrievalVCModel() const { return m_retrievalVCModel; }
    [[nodiscard]] KPRetrievalItemDelegate* retrievalItemDelegate() const { return m_itemDelegate.get(); }
    void setRetrievalItemDelegate(KPRetrievalItemDelegate* delegate) { m_itemDelegate.reset(delegate); }

    // A value tap.
    void itemPressed(KPRetrievalLabel* label);

    // The label of a value by its running number, or null.
    [[nodiscard]] KPRetrievalLabel* labelWithTag(qint64 tag) const { return m_labels.value(tag); }
    [[nodiscard]] const QList<platform::ScrollView*>& rows() const { return m_rows; }

    // Where the labels of one row go for the widths of their texts: each label 14
    // wider than its text, 20 apart, from 15 in; and the row's content width.
    struct RowLayout {
        QList<QRectF> frames;
        double contentWidth = 0;
    };
    [[nodiscard]] static RowLayout rowLayout(const QList<double>& textWidths);

private:
    void createRetrievalScrollViewAndIsMemoryWarning(bool isMemoryWarning);

    KPRetrievalModel m_retrievalModel;
    std::optional<KPRetrievalVCModel> m_retrievalVCModel;
    KPWeakDelegate<KPRetrievalItemDelegate> m_itemDelegate;
    QHash<qint64, KPRetrievalLabel*> m_labels;
    QList<platform::ScrollView*> m_rows;
};

/*
 * Builds rows of selectable labels from the filter groups and keeps their selection in step with a
 * slot list that the manager holds. The constructor does all the building: text widths go through
 * rowLayout to become frames, labels get running numbers, and the selection comes from the kept
 * slots, the presets or the first value. Slot i belongs to group i, and the tag in a slot leads
 * back to its label. A tap goes through itemPressed, which moves the highlight, rewrites the slot
 * and then tells the delegate.
 */
#include "search/KPRetrievalView.h"

#include "search/KPRetrievalLabel.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalStyle.h"
#include "service/KPJson.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"

#include <QPointer>

#include <cmath>

namespace {

constexpr double kLeading = 15;
constexpr double kGap = 20;
// Applied on both sides, so a label is 14 wider than its text and the gap of 20 between texts
// leaves about 6 between label edges.
constexpr double kPadding = 7;
constexpr double kLabelTop = 7.5;
constexpr double kLabelHeight = 23;

// The preset of a group names this value.
bool presetNames(const KPRetrievalVCModel& presets, const QString& key, const KPRetrievalInfoModel& value)
{
    // A value without an id can't be matched, so on a page with presets it is chosen only as the
    // first of its group.
    if (!value.retrievalID)
        return false;
    for (const KPRetrievalSelModel& preset : presets.retrievalSelArray) {
        // The key has to match as well as the id, so an id that occurs in two groups selects only
        // in the group the preset is for.
        if (preset.listKey == key && KPJson::integerValue(preset.itemID) == *value.retrievalID)
            return true;
    }
    return false;
}

}  // namespace

KPRetrievalView::KPRetrievalView(const QRectF& frame, const KPRetrievalModel& model,
                                 const std::optional<KPRetrievalVCModel>& vcModel, bool isMemoryWarning,
                                 platform::View* superview)
    : platform::View(frame, superview)
    , m_retrievalModel(model)
    , m_retrievalVCModel(vcModel)
{
    setBackgroundColor(retrievalstyle::kDarkBackground);
    createRetrievalScrollViewAndIsMemoryWarning(isMemoryWarning);
}

// Sums the text widths, rounding down after each one. For widths 30.5 and 40 the first label
// starts at 15 and is 44.5 wide; the sum becomes 30, so the second starts at 15 + 20 + 30 = 65 and
// is 54 wide. The content goes from 50 to 110, and the leading makes it 125, 6 past the last
// label's right edge at 119. Without widths there are no frames and the content width is 15.
KPRetrievalView::RowLayout KPRetrievalView::rowLayout(const QList<double>& textWidths)
{
    RowLayout layout;
    double labels = 0;   // widths of the texts so far
    double content = 0;  // the row's content so far
    for (qsizetype j = 0; j < textWidths.size(); ++j) {
        const double w = textWidths.at(j);
        layout.frames.append(QRectF(kLeading + kGap * double(j) + labels, kLabelTop, w + 2 * kPadding, kLabelHeight));
        labels = std::floor(labels + w);
        content = std::floor(content + w + kGap);
    }
    layout.contentWidth = content + kLeading;
    return layout;
}

void KPRetrievalView::createRetrievalScrollViewAndIsMemoryWarning(bool isMemoryWarning)
{
    QList<KPRetrievalSelModel>& held = KPRetrievalManager::shareInstance().retrievalLableArray();
    const bool presets = m_retrievalVCModel && !m_retrievalVCModel->retrievalSelArray.isEmpty();
    const double width = frame().width();
    // Tags run on across the groups, so they are unique within the panel. They depend on the
    // model's order alone, so a panel rebuilt from the same model numbers its values as before and
    // the tags in kept slots still find their labels.
    qint64 running = 1;
    for (qsizetype i = 0; i < m_retrievalModel.retrievalListArray.size(); ++i) {
        const KPRetrievalListModel& group = m_retrievalModel.retrievalListArray.at(i);
        auto* row = new platform::ScrollView(QRectF(0, kRowHeight * double(i) + kRowTop, width, kRowHeight), this);
        row->setShowsHorizontalScrollIndicator(false);
        row->setShowsVerticalScrollIndicator(false);
        row->setAlwaysBounceVertical(false);
        m_rows.append(row);

        QList<double> widths;
        for (const KPRetrievalInfoModel& value : group.retrievalInfoArray)
            widths.append(retrievalstyle::textWidth(value.retrievalName));
        const RowLayout layout = rowLayout(widths);

        KPRetrievalLabel* chosen = nullptr;
        KPRetrievalLabel* first = nullptr;
        for (qsizetype j = 0; j < group.retrievalInfoArray.size(); ++j) {
            const KPRetrievalInfoModel& value = group.retrievalInfoArray.at(j);
            auto* label = new KPRetrievalLabel(layout.frames.at(j), platform::EdgeInsets(0, kPadding, 0, kPadding), row);
            label->setListKey(group.titlekey);
            label->setItemID(value.retrievalID ? QString::number(*value.retrievalID) : QString());
            label->setListIndex(i);
            label->setItemIndex(j);
            label->setTag(int(running));
            m_labels.insert(running, label);
            ++running;
            label->setNumberOfLines(1);
            label->setFont(retrievalstyle::labelFont());
            label->setText(value.retrievalName);
            label->setUserInteractionEnabled(true);
            label->setExclusiveTouch(true);
            QPointer<KPRetrievalLabel> target(label);
            label->addGestureRecognizer(new platform::TapGestureRecognizer(
                [this, target](platform::GestureRecognizer* recognizer) {
                    if (target && recognizer->state() == platform::GestureRecognizer::Recognized)
                        itemPressed(target);
                }));
            label->setSelectState(false);
            if (!first)
                first = label;

            // After a memory warning the kept slot decides by position. With presets the first
            // value in row order that a preset names wins, whatever the order of the presets.
            bool selected = false;
            if (isMemoryWarning)
                selected = i < held.size() && held.at(i).itemIndex == j;
            else if (presets)
                selected = !chosen && presetNames(*m_retrievalVCModel, group.titlekey, value);
            else
                selected = j == 0;
            if (selected && !chosen)
                chosen = label;
        }
        // Set before the scrolling below, which is bounded by it; the height of 0 leaves nothing
        // to scroll vertically.
        row->setContentSize(QSizeF(group.retrievalInfoArray.isEmpty() ? kLeading : layout.contentWidth, 0));

        if (isMemoryWarning) {
            if (chosen) {
                chosen->setSelectState(true);
                row->scrollRectToVisible(chosen->frame().adjusted(-kLeading, 0, kLeading, 0), false);
            }
            // The slots already exist here; appending again would shift nothing but leave extra
            // slots that no group index reaches.
            continue;
        }
        // Every group keeps a slot, so a group no preset names takes its first value.
        if (!chosen)
            chosen = first;
        if (chosen) {
            chosen->setSelectState(true);
            // A value chosen before the page opened is brought into view.
            row->scrollRectToVisible(chosen->frame().adjusted(-kLeading, 0, kLeading, 0), false);
            // The list must be empty when building starts, so that the slot's position equals the
            // group's index; itemPressed indexes it by listIndex.
            held.append(KPRetrievalSelModel(*chosen));
        } else {
            KPRetrievalSelModel none;
            none.listKey = group.titlekey;
            none.listIndex = i;
            // No label has this index, so the slot of an empty group selects nothing on a rebuild.
            none.itemIndex = -1;
            held.append(none);
        }
    }
}

void KPRetrievalView::itemPressed(KPRetrievalLabel* label)
{
    if (!label)
        return;
    QList<KPRetrievalSelModel>& held = KPRetrievalManager::shareInstance().retrievalLableArray();
    const KPRetrievalSelModel chosen(*label);
    if (chosen.listIndex < 0 || chosen.listIndex >= held.size())
        return;
    const KPRetrievalSelModel current = held.at(chosen.listIndex);
    // A tap on the selected value changes nothing: it is not deselected and the delegate is not
    // told.
    if (chosen.tag == current.tag)
        return;
    label->setSelectState(true);
    if (KPRetrievalLabel* previous = labelWithTag(current.tag))
        previous->setSelectState(false);
    // Written before the delegate is called, so a delegate that reads the slots finds the new
    // selection.
    held[chosen.listIndex] = chosen;
    if (KPRetrievalItemDelegate* delegate = m_itemDelegate.get())
        delegate->retrievalItemTouched();
}

#include "moc_KPRetrievalView.cpp"

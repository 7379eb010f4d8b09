#pragma once
// The label of one filter value on the panel (and of one text of the summary bar):
// its text drawn inside insets, the group and value it stands for, and the gold
// framed look of the selected value. Its tag is the value's running number. Owned by
// its row; main thread.

#include "platform/ui/views/Label.h"

#include <QString>

class KPRetrievalLabel : public platform::Label {
    Q_OBJECT
public:
    KPRetrievalLabel(const QRectF& frame, const platform::EdgeInsets& insets, platform::View* superview = nullptr);

    [[nodiscard]] const platform::EdgeInsets& insets() const { return m_insets; }
    [[nodiscard]] const QString& listKey() const { return m_listKey; }
    void setListKey(const QString& key) { m_listKey = key; }
    [[nodiscard]] const QString& itemID() const { return m_itemID; }
    void setItemID(const QString& id) { m_itemID = id; }
    [[nodiscard]] qint64 listIndex() const { return m_listIndex; }
    void setListIndex(qint64 index) { m_listIndex = index; }
    [[nodiscard]] qint64 itemIndex() const { return m_itemIndex; }
    void setItemIndex(qint64 index) { m_itemIndex = index; }

    // Selected: gold text in a gold frame of one point; otherwise grey, unframed.
    void setSelectState(bool selected);
    [[nodiscard]] bool selectState() const { return m_selected; }

    void drawTextInRect(QPainter* painter, const QRectF& rect) override;

private:
    platform::EdgeInsets m_insets;
    QString m_listKey;
    QString m_itemID;
    qint64 m_listIndex = 0;
    qint64 m_itemIndex = 0;
    bool m_selected = false;
};

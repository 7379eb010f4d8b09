#pragma once
// What the search page shows when a search found nothing: a line naming the text that
// was searched and a hint to try another. It keeps its last message; before any it
// says that nothing was found. Owned by the search page; main thread.

#include "platform/ui/views/View.h"

#include <QJsonObject>

namespace platform {
class Label;
}

class KPSearchNoResultView : public platform::View {
    Q_OBJECT
public:
    explicit KPSearchNoResultView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Names text in the message; an empty text keeps the message shown.
    void setResultList(const QJsonObject& resultList, const QString& searchText);

    [[nodiscard]] const QJsonObject& resultList() const { return m_resultList; }
    [[nodiscard]] platform::Label* tipLabel1() const { return m_tipLabel1; }
    [[nodiscard]] platform::Label* tipLabel2() const { return m_tipLabel2; }

private:
    QJsonObject m_resultList;
    platform::Label* m_tipLabel1 = nullptr;
    platform::Label* m_tipLabel2 = nullptr;
};

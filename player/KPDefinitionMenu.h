#pragma once
// The panel the player slides in from the right edge to choose a definition: one row
// per definition of the play record, centred vertically, the current one in gold.
// Owned by the player screen while it shows; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

#include <QJsonObject>
#include <QList>

namespace platform {
class Button;
}

class KPDefinitionMenuDelegate {
public:
    virtual ~KPDefinitionMenuDelegate() = default;
    // The row at index was tapped.
    virtual void changeDefinition(qint64 index) = 0;
};

class KPDefinitionMenu : public platform::View {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kWidth = 175;

    explicit KPDefinitionMenu(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] const QList<QJsonObject>& definitionArray() const { return m_definitionArray; }
    // Builds the rows; the same definitions again change nothing.
    void setDefinitionArray(const QList<QJsonObject>& definitions);
    // The row at index gets the gold title, every other one grey (an index outside
    // the rows leaves all grey).
    void setSelectedStatus(qint64 index);

    [[nodiscard]] KPDefinitionMenuDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPDefinitionMenuDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] const QList<platform::Button*>& buttonArray() const { return m_buttonArray; }
    [[nodiscard]] float orginy() const { return m_orginy; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    void tapButtonAciton(platform::Button* button);

    QList<platform::Button*> m_buttonArray;
    float m_orginy = 0;
    QList<QJsonObject> m_definitionArray;
    bool m_built = false;
    KPWeakDelegate<KPDefinitionMenuDelegate> m_delegate;
};

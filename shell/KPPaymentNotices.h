#pragma once
// Tells the person of a payment the store service credited later, which no screen is
// waiting for (a receipt sent again, or delivered after its purchase had ended): a tip
// over the whole window, the launch picture too, unless the window holds an overlay
// already (a purchase's lock, which a tip there would replace): then on the screen the
// person sees. Made by the application delegate for its window at the start's store
// step (and by tests for theirs); lives as long as its parent. Main thread.

#include <QObject>
#include <QPointer>

namespace platform {
class Window;
}

class KPPaymentNotices final : public QObject {
public:
    explicit KPPaymentNotices(platform::Window* window, QObject* parent = nullptr);

private:
    void tell(const QString& text) const;

    QPointer<platform::Window> m_window;
};

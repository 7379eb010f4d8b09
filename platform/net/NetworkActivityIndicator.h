#pragma once
// The network-activity indicator: a count of running loads (requests of the HTTP
// client, page loads of the web view). It is visible while it is enabled and the
// count is above zero. Main thread.

#include <QObject>

namespace platform {

class NetworkActivityIndicator final : public QObject {
    Q_OBJECT
public:
    NetworkActivityIndicator();
    ~NetworkActivityIndicator() override;

    // The process's indicator (a service of the container).
    static NetworkActivityIndicator& sharedManager();

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] int activityCount() const { return m_count; }
    [[nodiscard]] bool isNetworkActivityIndicatorVisible() const { return m_enabled && m_count > 0; }

    void incrementActivityCount();
    // Never goes below zero.
    void decrementActivityCount();

signals:
    void visibilityChanged(bool visible);

private:
    void update(bool wasVisible);

    bool m_enabled = false;
    int m_count = 0;
};

}  // namespace platform

#pragma once
// Network reachability. This machine cannot tell a cellular link from Wi-Fi, so the
// status is a setting: reachable through Wi-Fi unless the application or a test
// says otherwise. While the status is "not reachable" new requests fail at once
// with the "no internet connection" error, as they would on a device without
// network. Main thread.

#include <QObject>

#include <functional>

namespace platform {

class ReachabilityManager final : public QObject {
    Q_OBJECT
public:
    enum Status : int { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    ReachabilityManager();
    ~ReachabilityManager() override;

    // The process's monitor (a service of the container).
    static ReachabilityManager& sharedManager();

    [[nodiscard]] Status networkReachabilityStatus() const { return m_status; }
    [[nodiscard]] bool isReachable() const { return m_status == ReachableViaWWAN || m_status == ReachableViaWiFi; }
    [[nodiscard]] bool isReachableViaWWAN() const { return m_status == ReachableViaWWAN; }
    [[nodiscard]] bool isReachableViaWiFi() const { return m_status == ReachableViaWiFi; }

    // While monitoring, the change block runs on every change, and once with the
    // current status soon after monitoring starts (never before startMonitoring returns).
    void startMonitoring();
    void stopMonitoring();
    [[nodiscard]] bool isMonitoring() const { return m_monitoring; }
    void setReachabilityStatusChangeBlock(std::function<void(Status)> block) { m_block = std::move(block); }

    // What the network is like now (tests and the demo run change it).
    void setStatus(Status status);

signals:
    // Emitted on every change, monitoring or not.
    void statusChanged(int status);

private:
    Status m_status = ReachableViaWiFi;
    bool m_monitoring = false;
    std::function<void(Status)> m_block;
};

}  // namespace platform

#pragma once
// The engine's trust of the client's extra CAs (KP_EXTRA_CA_FILE) for the host's run:
// the engine verifies certificates against the system's authorities and the NSS
// database in $HOME/.pki/nssdb, so the host gets a home of its own, a private folder
// whose database trusts those CAs for TLS servers and nothing else. The user's own
// database is never touched; the desktop's configuration, fonts and caches stay where
// the XDG variables (set here when unset) and XAUTHORITY say. Without an extra CA
// nothing changes. One per run of the host, made in main() before the application
// object, while the program has one thread; the folder goes with it (or before, as the
// host's input closes), and folders left by hosts that were killed go at the next start.

#include <QString>

#include <memory>

class QTemporaryDir;

namespace webhost {

class EngineTrust final {
public:
    EngineTrust();
    ~EngineTrust();
    EngineTrust(const EngineTrust&) = delete;
    EngineTrust& operator=(const EngineTrust&) = delete;

    // Empty when the engine trusts the extra CAs as the client does; else why not (the
    // host then checks their certificates page by page).
    [[nodiscard]] QString failure() const { return m_failure; }
    // The engine's home, empty when it has none of its own: a plain path, which any thread
    // may remove when the host ends.
    [[nodiscard]] QString home() const;

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_failure;
};

}  // namespace webhost

#pragma once
// URLs handed to the application by the desktop: a second start of the client given a
// URL passes it over a local socket to the running client, whose handler says whether
// one of its libraries took it; the answer goes back to the second start. One line each
// way: the URL in UTF-8, then "1" or "0". Main thread.

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QLocalServer;

namespace platform {

class UrlHandBack final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const QUrl& url)>;

    explicit UrlHandBack(QObject* parent = nullptr);
    ~UrlHandBack() override;

    // The socket name of this user's client.
    [[nodiscard]] static QString defaultServerName();

    // Listens under name, taking it over from a client that died without closing it.
    bool listen(const QString& name, Handler handler);
    // Hands url to the client listening under name: its answer, or nothing when no
    // client listens (or it does not answer within timeoutMs). Blocks.
    [[nodiscard]] static std::optional<bool> sendToRunning(const QString& name, const QUrl& url,
                                                           int timeoutMs = 3000);
    // Whether a text given on the command line is a URL to hand back (a scheme and
    // something after it, not a file path or an option).
    [[nodiscard]] static bool isHandBackArgument(const QString& argument);

private:
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};

}  // namespace platform

#pragma once
// URLs handed to the application by the desktop: a second start of the client given a
// URL passes it over a local socket to the running client, whose handler says whether
// one of its libraries took it; the answer goes back to the second start. One line each
// way: the URL in UTF-8, then "1" or "0". Main thread.
//
// A handed-back URL can carry a sign-on code, so it goes only to this user's own
// client: the socket lives in a folder no other user can enter or change, and both
// ends check the user id of the process at the other end before a byte is read or
// written. Whatever refuses a hand-back says why in the log.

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

    // The socket of this user's client: in the user's runtime folder ($XDG_RUNTIME_DIR)
    // when that folder is this user's alone, else in a folder of the client's own under
    // the temporary folder, made owner-only. Empty, with the reason in the log, when
    // neither can be trusted.
    [[nodiscard]] static QString defaultServerPath();
    // The same, from a given runtime folder (empty: none) and temporary folder. A folder
    // is trusted when it is a real folder (not a link), owned by this user and closed to
    // everyone else; an existing one that is not is left as it is and refused.
    [[nodiscard]] static QString serverPath(const QString& runtimeFolder, const QString& temporaryFolder);

    // Listens at path, taking it over from a client that died without closing it but
    // never from one still listening. False, with the reason in the log, when it cannot
    // listen: the client goes on without hand-back. A connection from a process of
    // another user is closed unread.
    bool listen(const QString& path, Handler handler);
    // Hands url to the client listening at path: its answer, or nothing when no client
    // listens, the socket or its listener belong to another user (nothing is sent
    // then), or it does not answer within timeoutMs. Blocks.
    [[nodiscard]] static std::optional<bool> sendToRunning(const QString& path, const QUrl& url,
                                                           int timeoutMs = 3000);
    // Whether a text given on the command line is a URL to hand back (a scheme and
    // something after it, not a file path or an option).
    [[nodiscard]] static bool isHandBackArgument(const QString& argument);

private:
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};

}  // namespace platform

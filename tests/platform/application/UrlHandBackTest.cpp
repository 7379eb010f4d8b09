// The hand-back socket on a desktop other users share: where it lives, which folders
// are trusted with it, and that no URL crosses to or from another user's process. The
// other user is "nobody", played by a child process that drops to it (root only).

#include "platform/application/UrlHandBack.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::UrlHandBack;

// One URL serves both directions: the client sends it through sendToRunning, and a Stranger writes
// its encoded form to the client's socket.
const QUrl kSignOn(QStringLiteral("wx5c1e8a9d3b7f2064://oauth?code=secret-code&state=s1"));

using UrlHandBackTest = testsupport::Test;
using testsupport::LogCapture;

// Rebuilds the folder name serverPath falls back to, such as /tmp/varn-video-client-1000 for /tmp
// and effective user id 1000. Tests create things under this name before the client does, so it
// has to stay in step with serverPath.
QString ownFolder(const QString& temporary)
{
    return temporary + QStringLiteral("/varn-video-client-") + QString::number(::geteuid());
}

// lstat describes a link itself, not its target, so a link put in the folder's place shows its own
// mode. A path that cannot be examined gives 0, which no expected mode here equals.
mode_t modeOf(const QString& path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool chmodPath(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

TEST_F(UrlHandBackTest, TheSocketLivesInAFolderOnlyThisUserCanEnter)
{
    QTemporaryDir runtime;
    QTemporaryDir temporary;
    ASSERT_TRUE(runtime.isValid() && temporary.isValid());
    ASSERT_TRUE(chmodPath(runtime.path(), 0700));
    const QString own = ownFolder(temporary.path()) + QStringLiteral("/varn-video-client");

    // The user's runtime folder, when it is theirs alone.
    EXPECT_EQ(UrlHandBack::serverPath(runtime.path(), temporary.path()), runtime.path() + QStringLiteral("/varn-video-client"));
    // Choosing the runtime folder must not create the fallback as a side effect. This also means
    // the first round of the loop below sees the folder made, and the later rounds see the
    // existing one accepted again.
    EXPECT_FALSE(QFileInfo::exists(ownFolder(temporary.path())));

    // Without one, or with one that others can enter or that is a link: a folder of the
    // client's own, made owner-only.
    const QString linked = temporary.path() + QStringLiteral("/runtime-link");
    // The target is ours and 0700, so being a link is the one thing that can rule this folder out.
    ASSERT_TRUE(QFile::link(runtime.path(), linked));
    QTemporaryDir openToAll;
    // 0755 lets others enter but not write; entering alone is enough for the folder to be passed
    // over.
    ASSERT_TRUE(chmodPath(openToAll.path(), 0755));
    for (const QString& folder : {QString(), openToAll.path(), linked, temporary.path() + QStringLiteral("/missing")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(UrlHandBack::serverPath(folder, temporary.path()), own);
        EXPECT_EQ(modeOf(ownFolder(temporary.path())), mode_t(0700));
    }
}

TEST_F(UrlHandBackTest, AnOwnFolderThatIsALinkOrOpenToOthersIsRefusedAndLeftAlone)
{
    // Each case puts something at the folder's place before serverPath looks there. Only the link
    // case uses the second path, as its target.
    const struct {
        const char* what;
        std::function<void(const QString& folder, const QString& elsewhere)> make;
    } cases[] = {
        {"a link to a folder of ours", [](const QString& folder, const QString& elsewhere) {
             ASSERT_TRUE(QFile::link(elsewhere, folder));
         }},
        {"a folder anyone may write", [](const QString& folder, const QString&) {
             ASSERT_TRUE(QDir().mkdir(folder));
             ASSERT_TRUE(chmodPath(folder, 0777));
         }},
        {"a file", [](const QString& folder, const QString&) {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        QTemporaryDir elsewhere;
        // The link's target would pass the mode check, so the refusal must come from the link
        // itself.
        ASSERT_TRUE(chmodPath(elsewhere.path(), 0700));
        const QString folder = ownFolder(temporary.path());
        // A failed ASSERT inside the lambda returns from the lambda alone; this wrapper makes it
        // end the test as well.
        ASSERT_NO_FATAL_FAILURE(c.make(folder, elsewhere.path()));
        const mode_t before = modeOf(folder);
        LogCapture log;
        EXPECT_EQ(UrlHandBack::serverPath(QString(), temporary.path()), QString());
        EXPECT_TRUE(log.text().contains(folder)) << log.text().toStdString();
        EXPECT_EQ(modeOf(folder), before);
        // Nothing was created through the link in the folder it points to.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
}

TEST_F(UrlHandBackTest, ASocketLeftByAClientThatDiedIsTakenOverButALiveOneIsNot)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/hand-back");

    // What a killed client leaves: a socket file nobody listens at.
    {
        const QByteArray encoded = QFile::encodeName(path);
        // Zeroed first, so the copied path stays null-terminated as long as it is shorter than
        // sun_path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket file and closing the descriptor does not remove it. As listen is
        // not called, a later connection finds the file but nobody behind it.
        ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(descriptor);
    }
    UrlHandBack first;
    int taken = 0;
    // The comma expression counts the URL and then returns true, the answer the sender is expected
    // to get below.
    ASSERT_TRUE(first.listen(path, [&taken](const QUrl&) { return ++taken, true; }));

    // A second client does not steal the socket of the one running.
    UrlHandBack second;
    LogCapture log;
    EXPECT_FALSE(second.listen(path, [](const QUrl&) { return true; }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("cannot listen"))) << log.text().toStdString();

    std::optional<bool> answer;
    // The sender gets its own thread because it returns the listener's answer, and that listener
    // lives in this thread, which has to stay free to serve it. The result is read only after the
    // thread has finished.
    QThread* sender = QThread::create([&] { answer = UrlHandBack::sendToRunning(path, kSignOn); });
    sender->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender->isFinished(); }));
    delete sender;
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(taken, 1);
}

TEST_F(UrlHandBackTest, AFolderThatCannotBeListenedInIsReportedAndTheClientGoesOn)
{
    QTemporaryDir folder;
    UrlHandBack handBack;
    LogCapture log;
    EXPECT_FALSE(handBack.listen(folder.path() + QStringLiteral("/missing/hand-back"), [](const QUrl&) { return true; }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("cannot listen"))) << log.text().toStdString();
    // An empty path is what serverPath returns when no folder will do, so listen has to take it
    // and simply fail.
    EXPECT_FALSE(handBack.listen(QString(), [](const QUrl&) { return true; }));
    EXPECT_EQ(UrlHandBack::sendToRunning(folder.path() + QStringLiteral("/none"), kSignOn, 300), std::nullopt);
}

// --- another user, played by nobody

// A child process running as nobody. It reports through a pipe: 'R' once it listens,
// 'C' once it is connected, then every byte it was sent or answered.
class Stranger {
public:
    // Listen binds the path and accepts one connection; Connect joins an existing socket and sends
    // kSignOn as a line.
    enum class Role { Listen, Connect };

    // Needs root, since the child changes its user. Strings and the address are built before the
    // fork because the child must not allocate: another thread could have held the allocator's
    // lock at that moment. If the user lookup, the pipe or the fork fails, m_pid stays at -1 and
    // started() says so.
    Stranger(Role role, const QString& socketPath)
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        const QByteArray encoded = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const QByteArray line = kSignOn.toEncoded() + '\n';
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the test process has other threads.
            ::close(report[0]);
            // The group goes first, as a process that has given up root may no longer change it.
            // The exit codes 2, 3 and 4 mark the step that failed.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            int peer = descriptor;
            if (role == Role::Listen) {
                // Bound after the change of user, so the socket file belongs to nobody. 'R'
                // follows a successful listen, so whoever waits for it can connect at once.
                if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                    || ::listen(descriptor, 4) != 0)
                    ::_exit(3);
                (void)!::write(report[1], "R", 1);
                peer = ::accept(descriptor, nullptr, nullptr);
                (void)!::write(report[1], "C", 1);
            } else {
                if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                    ::_exit(4);
                (void)!::write(report[1], "C", 1);
                (void)!::write(descriptor, line.constData(), size_t(line.size()));
            }
            char buffer[512];
            // Copies bytes until the other side closes, then exits; that is how hasEnded() can
            // show that the client dropped the connection.
            for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                (void)!::write(report[1], buffer, size_t(n));
            ::_exit(0);
        }
        ::close(report[1]);
        // The read end is made non-blocking so that report() returns what has arrived instead of
        // waiting for a living child.
        m_report = report[0];
        ::fcntl(m_report, F_SETFL, O_NONBLOCK);
    }
    ~Stranger()
    {
        // hasEnded() sets m_pid to -1 once the child is reaped, so a process id the system may
        // have given out again is not killed here.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    [[nodiscard]] bool started() const { return m_pid > 0; }
    // Everything reported so far.
    QByteArray report()
    {
        // Drains the pipe and adds to what earlier calls read, so the result is the whole history,
        // such as "R" and later "RC". It still works after the child has ended, because the pipe
        // keeps its bytes.
        char buffer[512];
        for (ssize_t n; (n = ::read(m_report, buffer, sizeof buffer)) > 0;)
            m_received.append(buffer, n);
        return m_received;
    }
    [[nodiscard]] bool hasEnded()
    {
        // Reaps the child without waiting. A Stranger that did not start counts as ended, so tests
        // check started() first.
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid <= 0;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    QByteArray m_received;
};

class AnotherUserTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        // Skipping in SetUp leaves SetUp at once and keeps the test body from running.
        if (::geteuid() != 0)
            GTEST_SKIP() << "playing another user needs root";
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "no user nobody";
        // Copied out, because a later getpwnam, such as the one in Stranger, may overwrite the
        // record.
        m_nobody = nobody->pw_uid;
        m_nobodyGroup = nobody->pw_gid;
        // A folder every user may enter and write, as the temporary folder is.
        ASSERT_TRUE(m_shared.isValid());
        // The sticky bit lets every user create entries while keeping them from removing those of
        // others.
        ASSERT_TRUE(chmodPath(m_shared.path(), 01777));
    }
    bool giveToNobody(const QString& path) const
    {
        return ::lchown(QFile::encodeName(path).constData(), m_nobody, m_nobodyGroup) == 0;
    }

    QTemporaryDir m_shared;
    uid_t m_nobody = 0;
    gid_t m_nobodyGroup = 0;
};

TEST_F(AnotherUserTest, TheClientsOwnFolderMadeFirstByAnotherUserIsRefused)
{
    const QString folder = ownFolder(m_shared.path());
    ASSERT_TRUE(QDir().mkdir(folder));
    // The right mode, so ownership is the only thing wrong with the folder.
    ASSERT_TRUE(chmodPath(folder, 0700));
    ASSERT_TRUE(giveToNobody(folder));
    LogCapture log;
    EXPECT_EQ(UrlHandBack::serverPath(QString(), m_shared.path()), QString());
    EXPECT_TRUE(log.text().contains(QStringLiteral("owned by another user"))) << log.text().toStdString();

    // A runtime folder that is another user's is not used either.
    QTemporaryDir runtime;
    ASSERT_TRUE(chmodPath(runtime.path(), 0700));
    ASSERT_TRUE(giveToNobody(runtime.path()));
    // The fallback in m_shared still belongs to nobody from the step above, so neither choice is
    // left and the path is empty.
    EXPECT_EQ(UrlHandBack::serverPath(runtime.path(), m_shared.path()), QString());
}

TEST_F(AnotherUserTest, ASignOnUrlNeverGoesToASocketAnotherUserMadeFirst)
{
    const QString path = m_shared.path() + QStringLiteral("/varn-video-client");
    Stranger stranger(Stranger::Role::Listen, path);
    ASSERT_TRUE(stranger.started());
    ASSERT_TRUE(testsupport::waitUntil([&] { return stranger.report().startsWith('R'); }));

    // Its socket file is theirs: nothing is even connected.
    LogCapture log;
    EXPECT_EQ(UrlHandBack::sendToRunning(path, kSignOn, 1000), std::nullopt);
    EXPECT_TRUE(log.text().contains(QStringLiteral("not this user's socket"))) << log.text().toStdString();
    // No 'C' was added, so the file's owner was checked before any connection.
    EXPECT_EQ(stranger.report(), QByteArray("R"));

    // With the file made to look like ours, the listener's user id still gives it away.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(UrlHandBack::sendToRunning(path, kSignOn, 1000), std::nullopt);
    // The first refusal's message, still in this capture, does not contain these words, so it
    // cannot satisfy the check.
    EXPECT_TRUE(log.text().contains(QStringLiteral("another user's"))) << log.text().toStdString();
    // Once the child has ended no more bytes can come, which makes the report below final.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stranger.hasEnded(); }));
    EXPECT_EQ(stranger.report(), QByteArray("RC"));  // connected, and sent nothing
}

TEST_F(AnotherUserTest, AUrlFromAnotherUsersProcessIsNotRead)
{
    QTemporaryDir folder;
    // 0711 here and 0777 on the socket file let nobody reach it and connect. Otherwise the child
    // would stop at connect, and the check of the peer's user would not be tried.
    ASSERT_TRUE(chmodPath(folder.path(), 0711));
    const QString path = folder.path() + QStringLiteral("/varn-video-client");
    UrlHandBack handBack;
    int handled = 0;
    ASSERT_TRUE(handBack.listen(path, [&handled](const QUrl&) { return ++handled, true; }));
    ASSERT_TRUE(chmodPath(path, 0777));

    LogCapture log;
    Stranger stranger(Stranger::Role::Connect, path);
    ASSERT_TRUE(stranger.started());
    ASSERT_TRUE(testsupport::waitUntil([&] { return stranger.hasEnded(); }));
    EXPECT_EQ(stranger.report(), QByteArray("C"));  // connected, and answered nothing
    // Gives a handler call that is still queued the time to run, so that a count of zero means
    // something.
    testsupport::spin(50);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(log.text().contains(QStringLiteral("another user's process"))) << log.text().toStdString();
}

}  // namespace

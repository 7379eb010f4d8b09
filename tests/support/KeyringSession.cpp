/*
 * Runs a D-Bus session bus and, when asked, a GNOME Keyring daemon as child processes over one
 * temporary folder, and talks to the keyring by running dbus-send and reading what it prints. The
 * constructor prepares the folders, the bus and then the keyring, since each needs the one before;
 * it stops at the first failure and leaves the reason in m_error. The address printed by the bus
 * is kept in m_address, which send() and environment() pass on to the programs they serve.
 */
#include "tests/support/KeyringSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace testsupport {

namespace {

// The limit of each wait on its own, not of the whole start: the bus's address, the daemon's
// launch, its readiness and every dbus-send call.
constexpr int kStartMs = 10000;

// A session bus that starts nothing by name: a keyring is there only when the session
// started one.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Asks the process to end, and kills it if it is still there after three seconds. Null is accepted
// and the pointer is null afterwards, so a second call does nothing.
void stop(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

}  // namespace

KeyringSession::KeyringSession(Keyring keyring)
{
    // All three are looked for even with Keyring::None.
    for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed: run scripts/bootstrap").arg(QString::fromLatin1(program));
            return;
        }
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QDir folder(m_folder.path());
    for (const char* name : {"home", "data", "config", "run"})
        folder.mkpath(QString::fromLatin1(name));
    // The XDG rules want the runtime folder open to its owner alone (0700).
    QFile::setPermissions(folder.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(kBusConfig).arg(folder.filePath(QStringLiteral("bus"))).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Puts the buffered text on disk before dbus-daemon opens the file by its name.
    config.close();

    m_bus = std::make_unique<QProcess>();
    m_bus->setProgram(QStringLiteral("dbus-daemon"));
    // Without --nofork the daemon could leave this QProcess, and stop() would no longer reach it.
    // The address goes to descriptor 1, read below.
    m_bus->setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    m_bus->setProcessChannelMode(QProcess::SeparateChannels);
    m_bus->start();
    QElapsedTimer timer;
    timer.start();
    // Waits for a whole line, as output can arrive in parts; a bus that exits early ends the loop
    // before the time is up.
    while (!m_bus->canReadLine() && timer.elapsed() < kStartMs && m_bus->state() != QProcess::NotRunning)
        m_bus->waitForReadyRead(200);
    m_address = QString::fromUtf8(m_bus->readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("the session bus did not start: ") + QString::fromLocal8Bit(m_bus->readAllStandardError());
        return;
    }
    if (keyring != Keyring::None && !startKeyring(keyring == Keyring::Locked))
        return;
}

KeyringSession::~KeyringSession()
{
    // The keyring goes first, as it is a client of the bus. The temporary folder is removed after
    // both, when the members are destroyed.
    stop(m_keyring);
    stop(m_bus);
}

// Always starts unlocked, which is what creates the login keyring; a locked session is locked only
// once that keyring answers.
bool KeyringSession::startKeyring(bool locked)
{
    m_keyring = std::make_unique<QProcess>();
    // The empty home leaves KP_HOME unset for the daemon.
    QProcessEnvironment env = environment(QString());
    m_keyring->setProcessEnvironment(env);
    m_keyring->setProgram(QStringLiteral("gnome-keyring-daemon"));
    // Unlocking makes the login keyring, with this password, and the default one.
    m_keyring->setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                             QStringLiteral("--unlock")});
    m_keyring->start();
    if (!m_keyring->waitForStarted(kStartMs)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // The password is read up to the end of the input.
    m_keyring->write("session-password");
    m_keyring->waitForBytesWritten(kStartMs);
    m_keyring->closeWriteChannel();

    QElapsedTimer timer;
    timer.start();
    const QStringList owner{QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + kSecrets};
    const QStringList alias{QStringLiteral("--dest=") + kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                            QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("string:default")};
    // Ready once the service is on the bus and its default keyring is the login one.
    while (!send(owner).contains(QLatin1String("boolean true")) || !send(alias).contains(kLogin)) {
        // Looked at between rounds of dbus-send calls, so a slow call can carry the wait past the
        // limit.
        if (timer.elapsed() > kStartMs || m_keyring->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the keyring did not come: ") + QString::fromLocal8Bit(m_keyring->readAllStandardError());
            return false;
        }
        QThread::msleep(20);
    }
    if (locked && !lockKeyring()) {
        m_error = QStringLiteral("the keyring could not be locked");
        return false;
    }
    return true;
}

bool KeyringSession::lockKeyring() const
{
    // dbus-send prints a header line even for a reply with little in it, so text here means that
    // Lock was answered.
    return !send({QStringLiteral("--dest=") + kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"), QStringLiteral("array:objpath:") + kLogin})
                .isEmpty();
}

void KeyringSession::stopKeyring()
{
    stop(m_keyring);
}

bool KeyringSession::restartKeyring()
{
    // The bus keeps running, so m_address and environments handed out earlier stay good.
    stop(m_keyring);
    return startKeyring(false);
}

QProcessEnvironment KeyringSession::environment(const QString& home) const
{
    const QDir folder(m_folder.path());
    // Starts from the environment stripped of the desktop's session, then adds this one's. The
    // daemon and the programs under test share these folders.
    QProcessEnvironment env = withoutSession(home, folder.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    return env;
}

QProcessEnvironment KeyringSession::withoutSession(const QString& home, const QString& runtimeFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed before anything is set, so an empty home means no KP_HOME rather than an inherited
    // one. DISPLAY goes too, since D-Bus libraries can find a bus through X11 when no address is
    // given.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "KP_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    if (!home.isEmpty())
        env.insert(QStringLiteral("KP_HOME"), home);
    return env;
}

QString KeyringSession::send(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments);
    // With --print-reply, dbus-send waits for the answer and exits with an error code when the
    // call fails.
    if (!process.waitForFinished(kStartMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int KeyringSession::itemCount(const QMap<QString, QString>& attributes) const
{
    // dbus-send takes a dictionary as a flat list: account=a and service=s become
    // "account,a,service,s". Commas separate the entries, so keys and values must hold none.
    QStringList pairs;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        pairs << it.key() << it.value();
    const QString reply = send({QStringLiteral("--dest=") + kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
                                QStringLiteral("dict:string:string:") + pairs.join(QLatin1Char(','))});
    if (reply.isEmpty())
        return -1;
    // SearchItems answers with two lists, unlocked and locked items, and each path is printed
    // after "object path": two unlocked and one locked give 3. With no match the header line is
    // still printed, giving 0 and not -1.
    return int(reply.count(QLatin1String("object path")));
}

}  // namespace testsupport

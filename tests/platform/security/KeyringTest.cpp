// The keychain on a desktop: its items in a real GNOME Keyring, one keyring item each,
// in a private session; the sealed file where no keyring answers (no bus, none on the
// bus, a locked one, its daemon gone before or during a run); the move from the
// sealed file at the first start that has a keyring; a damaged item. Each start is a
// run of the keychain tool, a process of its own, as a launch of the client is.
//
// Then the choice and the move against a keyring that misbehaves on purpose, in this
// process: a move refused part way, an item that reads back changed, a keyring that
// stops answering, a sealed file that cannot be read or is damaged.

#include "BuildPaths.h"

#include "platform/security/Keychain.h"
#include "platform/security/KeyringEngine.h"
#include "tests/support/KeyringSession.h"
#include "tests/support/ScriptedKeyring.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

using platform::Keychain;
using testsupport::KeyringSession;
using testsupport::LogCapture;
using testsupport::ScriptedKeyring;

const QString kDevice = QStringLiteral("com.varn.video");
const QString kSession = QStringLiteral("com.varn.video.session");
const QString kKeys = QStringLiteral("com.varn.video.keychain.keys");
const QString kKeyTag = QStringLiteral("com.varn.publickey");

QMap<QString, QString> item(const QString& service, const QString& account = QString())
{
    QMap<QString, QString> attributes{{QStringLiteral("server"), service}};
    if (!account.isEmpty())
        attributes.insert(QStringLiteral("user"), account);
    return attributes;
}

// One start of the keychain: what it printed, one a line, and what it logged.
struct Start {
    QStringList lines;
    QString log;
};

Start start(const QProcessEnvironment& environment, const QStringList& commands)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(CINEMA_KEYCHAIN_TOOL), commands);
    const bool finished = tool.waitForFinished(30000);
    Start out;
    out.log = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) << out.log.toStdString();
    out.lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}

// One start that stops at its "wait" command until meanwhile() has run.
Start startWaiting(const QProcessEnvironment& environment, const QStringList& commands,
                   const std::function<void()>& meanwhile)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(CINEMA_KEYCHAIN_TOOL), commands);
    QStringList lines;
    while (!lines.contains(QStringLiteral("waiting")) && tool.waitForReadyRead(30000)) {
        while (tool.canReadLine())
            lines.append(QString::fromUtf8(tool.readLine()).trimmed());
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("waiting"))) << tool.readAllStandardError().toStdString();
    meanwhile();
    tool.write("\n");
    tool.closeWriteChannel();
    const bool finished = tool.waitForFinished(30000);
    Start out;
    out.log = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) << out.log.toStdString();
    out.lines = lines + QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}

class KeyringTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
    }
    [[nodiscard]] QString sealedFile() const { return m_home.path() + QStringLiteral("/Library/Keychains/keychain.db"); }
    [[nodiscard]] QString sealingKey() const { return m_home.path() + QStringLiteral("/Library/Keychains/keychain.key"); }
    // A start where no session bus is, as on a server: its items go to the sealed file.
    Start onServer(const QStringList& commands) const
    {
        return start(KeyringSession::withoutSession(m_home.path(), m_runtime.path()), commands);
    }
    Start onDesktop(const KeyringSession& session, const QStringList& commands) const
    {
        return start(session.environment(m_home.path()), commands);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
};

TEST_F(KeyringTest, SecretsLiveInTheDesktopKeyringOneItemEach)
{
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();

    const Start first = onDesktop(session, {"store", "set", kDevice, "uuid", "ID-1", "set", kSession, "p1", "token-1",
                                            "set", kSession, "p2", "token-2", "add-key", kKeyTag, "KEY-1"});
    ASSERT_EQ(first.lines.size(), 5) << first.log.toStdString();
    EXPECT_EQ(first.lines.mid(0, 4), QStringList({"keyring", "ok", "ok", "ok"}));
    ASSERT_TRUE(first.lines.at(4).startsWith(QLatin1String("added ")));
    const QString ref = first.lines.at(4).mid(6);
    EXPECT_TRUE(first.log.contains(QLatin1String("secrets are kept in the desktop's keyring"))) << first.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sealedFile()));
    EXPECT_FALSE(QFileInfo::exists(sealingKey()));

    // Each secret is a keyring item of its own, named by its service and account.
    EXPECT_EQ(session.itemCount(item(kDevice, "uuid")), 1);
    EXPECT_EQ(session.itemCount(item(kSession)), 2);
    EXPECT_EQ(session.itemCount(item(kSession, "p2")), 1);
    EXPECT_EQ(session.itemCount(item(kKeys, kKeyTag)), 1);

    // A later start finds them; removing one leaves the others.
    const Start second = onDesktop(session, {"store", "get", kDevice, "uuid", "key", kKeyTag, "key-ref", ref, "delete",
                                             kSession, "p1", "get", kSession, "p1", "get", kSession, "p2", "delete",
                                             kSession, "p1", "add-key", kKeyTag, "KEY-2"});
    EXPECT_EQ(second.lines, QStringList({"keyring", "ID-1", "KEY-1", "KEY-1", "ok", "none", "token-2", "failed",
                                         "duplicate"}))
        << second.log.toStdString();
    EXPECT_EQ(session.itemCount(item(kSession)), 1);
}

TEST_F(KeyringTest, TheSealedFileMovesIntoTheKeyringAtTheFirstStartThatHasOne)
{
    const Start server = onServer({"store", "set", kDevice, "uuid", "ID-1", "set", kSession, "p1", "token-1",
                                    "add-key", kKeyTag, "KEY-1"});
    ASSERT_EQ(server.lines.size(), 4);
    EXPECT_EQ(server.lines.first(), QStringLiteral("sealed-file"));
    EXPECT_TRUE(server.log.contains(QLatin1String("no desktop keyring (no session bus)"))) << server.log.toStdString();
    ASSERT_TRUE(QFileInfo::exists(sealedFile()));

    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    // What the keyring holds under the same name is older than the sealed file's item.
    ASSERT_EQ(onDesktop(session, {"raw-set", kDevice, "uuid", "ID-OLD"}).lines, QStringList({"ok"}));

    const Start desktop = onDesktop(session, {"store", "get", kDevice, "uuid", "get", kSession, "p1", "key", kKeyTag});
    EXPECT_EQ(desktop.lines, QStringList({"keyring", "ID-1", "token-1", "KEY-1"})) << desktop.log.toStdString();
    EXPECT_TRUE(desktop.log.contains(QLatin1String("3 items of the sealed file were moved"))) << desktop.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sealedFile()));
    EXPECT_FALSE(QFileInfo::exists(sealingKey()));
    EXPECT_EQ(session.itemCount(item(kDevice, "uuid")), 1);
    EXPECT_EQ(onDesktop(session, {"raw-get", kSession, "p1"}).lines, QStringList({"token-1"}));

    const Start later = onDesktop(session, {"store", "get", kDevice, "uuid"});
    EXPECT_EQ(later.lines, QStringList({"keyring", "ID-1"}));
    EXPECT_FALSE(later.log.contains(QLatin1String("moved"))) << later.log.toStdString();
}

TEST_F(KeyringTest, AKeyringThatRefusesOrIsNotThereLeavesEverythingInTheSealedFile)
{
    ASSERT_EQ(onServer({"set", kDevice, "uuid", "ID-1"}).lines, QStringList({"ok"}));
    const struct {
        const char* what;
        KeyringSession::Keyring keyring;
        const char* logged;
    } cases[] = {
        {"a locked keyring", KeyringSession::Keyring::Locked, "the desktop's keyring does not answer"},
        {"no keyring on the bus", KeyringSession::Keyring::None, "the desktop's keyring does not answer"},
    };
    int written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyringSession session(c.keyring);
        ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
        const QString account = QStringLiteral("written-%1").arg(++written);
        const Start desktop = onDesktop(session, {"store", "get", kDevice, "uuid", "set", kDevice, account, "V"});
        EXPECT_EQ(desktop.lines, QStringList({"sealed-file", "ID-1", "ok"})) << desktop.log.toStdString();
        EXPECT_TRUE(desktop.log.contains(QLatin1String(c.logged))) << desktop.log.toStdString();
        EXPECT_TRUE(QFileInfo::exists(sealedFile()));
        if (c.keyring == KeyringSession::Keyring::Locked) {
            EXPECT_EQ(session.itemCount(item(kDevice)), 0);
        }
    }

    // Everything written meanwhile moves at the first start whose keyring answers.
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    const Start desktop = onDesktop(session, {"store", "get", kDevice, "uuid", "get", kDevice, "written-1", "get",
                                              kDevice, "written-2"});
    EXPECT_EQ(desktop.lines, QStringList({"keyring", "ID-1", "V", "V"})) << desktop.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sealedFile()));
}

TEST_F(KeyringTest, AnIdentifierMadeWithoutTheKeyringNeverReplacesTheOneItHolds)
{
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    ASSERT_EQ(onDesktop(session, {"store", "add", kDevice, "uuid", "ID-1"}).lines, QStringList({"keyring", "added"}));

    // Each way a start can miss the keyring, then a start that has it again.
    const struct {
        const char* what;
        std::function<Start(const QStringList&)> without;
    } cases[] = {
        {"no session bus", [&](const QStringList& commands) { return onServer(commands); }},
        {"a locked keyring",
         [&](const QStringList& commands) {
             EXPECT_TRUE(session.lockKeyring());
             return onDesktop(session, commands);
         }},
        {"the keyring's daemon gone",
         [&](const QStringList& commands) {
             session.stopKeyring();
             return onDesktop(session, commands);
         }},
    };
    int made = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("ID-%1").arg(++made);
        const Start without =
            c.without({"store", "get", kDevice, "uuid", "add", kDevice, "uuid", id, "get", kDevice, "uuid"});
        EXPECT_EQ(without.lines, QStringList({"sealed-file", "none", "added", id})) << without.log.toStdString();
        ASSERT_TRUE(session.restartKeyring()) << session.error().toStdString();

        const Start again = onDesktop(session, {"store", "get", kDevice, "uuid"});
        EXPECT_EQ(again.lines, QStringList({"keyring", "ID-1"})) << again.log.toStdString();
        EXPECT_TRUE(again.log.contains(QLatin1String("the keyring kept its own"))) << again.log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sealedFile()));
        EXPECT_EQ(session.itemCount(item(kDevice, "uuid")), 1);
    }
}

TEST_F(KeyringTest, AnIdentifierMadeAtAFirstStartWithoutAKeyringMovesIntoTheFirstOneThatAnswers)
{
    ASSERT_EQ(onServer({"add", kDevice, "uuid", "ID-S"}).lines, QStringList({"added"}));
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    const Start first = onDesktop(session, {"store", "get", kDevice, "uuid", "add", kDevice, "uuid", "ID-2"});
    EXPECT_EQ(first.lines, QStringList({"keyring", "ID-S", "duplicate"})) << first.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sealedFile()));
    EXPECT_EQ(onDesktop(session, {"raw-get", kDevice, "uuid"}).lines, QStringList({"ID-S"}));
}

TEST_F(KeyringTest, ASaveTheKeyringCannotTakeMidRunGoesToTheSealedFileAndMovesBackLater)
{
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    const Start run = startWaiting(session.environment(m_home.path()),
                                   {"store", "set", kSession, "p1", "token-1", "wait", "set", kSession, "p2", "token-2",
                                    "store", "get", kSession, "p2", "get", kSession, "p1"},
                                   [&] { session.stopKeyring(); });
    // Signed in before the daemon went, and again after: both kept, the later in the sealed file.
    EXPECT_EQ(run.lines, QStringList({"keyring", "ok", "waiting", "ok", "sealed-file", "token-2", "none"}))
        << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QLatin1String("until the next start secrets are kept in the sealed file")))
        << run.log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(sealedFile()));

    // A start without it finds the sealed file's; the first start with it takes them in.
    EXPECT_EQ(onDesktop(session, {"store", "get", kSession, "p2"}).lines, QStringList({"sealed-file", "token-2"}));
    ASSERT_TRUE(session.restartKeyring()) << session.error().toStdString();
    const Start back = onDesktop(session, {"store", "get", kSession, "p1", "get", kSession, "p2"});
    EXPECT_EQ(back.lines, QStringList({"keyring", "token-1", "token-2"})) << back.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sealedFile()));
    EXPECT_EQ(session.itemCount(item(kSession)), 2);
}

TEST_F(KeyringTest, ADamagedItemHidesOnlyItself)
{
    KeyringSession session(KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    ASSERT_EQ(onDesktop(session, {"set", kDevice, "uuid", "ID-1", "add-key", "tag-a", "KEY-A", "add-key", "tag-b",
                                  "KEY-B"})
                  .lines.size(),
              3);
    // Something else wrote over one key item.
    ASSERT_EQ(onDesktop(session, {"raw-set", kKeys, "tag-a", "not a key"}).lines, QStringList({"ok"}));

    const Start desktop = onDesktop(session, {"get", kDevice, "uuid", "key", "tag-a", "key", "tag-b", "add-key",
                                              "tag-a", "KEY-A2", "key", "tag-a"});
    ASSERT_EQ(desktop.lines.size(), 5) << desktop.log.toStdString();
    EXPECT_EQ(desktop.lines.mid(0, 3), QStringList({"ID-1", "none", "KEY-B"}));
    EXPECT_TRUE(desktop.lines.at(3).startsWith(QLatin1String("added ")));
    EXPECT_EQ(desktop.lines.at(4), QStringLiteral("KEY-A2"));
    EXPECT_TRUE(desktop.log.contains(QLatin1String("is no key item"))) << desktop.log.toStdString();
}

// --- against a keyring that misbehaves on purpose

class KeychainChoiceTest : public testsupport::Test {
protected:
    void TearDown() override
    {
        platform::exchangeKeyringEngineForTesting(nullptr);
        testsupport::Test::TearDown();
    }
    // A new launch that finds this keyring (null: none).
    void launchWith(const platform::KeyringEngine* keyring)
    {
        relaunch();
        platform::exchangeKeyringEngineForTesting(keyring);
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Items a launch without a keyring keeps in the sealed file.
    static void fillSealedFile()
    {
        ASSERT_EQ(Keychain::store(), Keychain::Store::SealedFile);
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("ID-1"), QStringLiteral("svc"), QStringLiteral("uuid")));
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("token"), QStringLiteral("svc"), QStringLiteral("p1")));
        ASSERT_EQ(Keychain::addKey("tag", "KEY").status, Keychain::AddStatus::Added);
    }

    ScriptedKeyring m_keyring;
};

TEST_F(KeychainChoiceTest, AMoveThatFailsPartWayLeavesTheSealedFileTheWholeStore)
{
    ASSERT_NO_FATAL_FAILURE(fillSealedFile());
    const QByteArray sealed = readAll(Keychain::storePath());

    const struct {
        const char* what;
        std::function<void(ScriptedKeyring&)> misbehave;
    } cases[] = {
        {"the second item refused", [](ScriptedKeyring& k) { k.refuseWritesAfter(2); }},  // the check item, one item
        {"items read back changed", [](ScriptedKeyring& k) { k.changeReads(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedKeyring keyring;
        c.misbehave(keyring);
        launchWith(&keyring);
        LogCapture log;
        EXPECT_EQ(Keychain::store(), Keychain::Store::SealedFile);
        EXPECT_TRUE(log.text().contains(QLatin1String("could not all be moved"))) << log.text().toStdString();
        EXPECT_EQ(readAll(Keychain::storePath()), sealed);
        EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("uuid")), QStringLiteral("ID-1"));
        EXPECT_EQ(Keychain::keyForTag("tag"), QByteArray("KEY"));
    }

    // What this launch writes stays with the rest, and moves with it next time.
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("token-2"), QStringLiteral("svc"), QStringLiteral("p1")));
    launchWith(&m_keyring);
    EXPECT_EQ(Keychain::store(), Keychain::Store::Keyring);
    EXPECT_FALSE(QFileInfo::exists(Keychain::storePath()));
    EXPECT_EQ(m_keyring.value(QStringLiteral("svc"), QStringLiteral("uuid")), QByteArray("ID-1"));
    EXPECT_EQ(m_keyring.value(QStringLiteral("svc"), QStringLiteral("p1")), QByteArray("token-2"));
    EXPECT_EQ(Keychain::keyForTag("tag"), QByteArray("KEY"));
}

TEST_F(KeychainChoiceTest, AKeyringThatStopsAnsweringHandsTheLaunchToTheSealedFileWithoutOverwritingIt)
{
    const QString svc = QStringLiteral("svc");
    launchWith(&m_keyring);
    ASSERT_EQ(Keychain::store(), Keychain::Store::Keyring);
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("ID-1"), svc, QStringLiteral("uuid")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("token-1"), svc, QStringLiteral("p1")));

    // The write the keyring refuses goes to the sealed file, and so does the rest of
    // the launch: the keyring is not asked again, even once it answers.
    m_keyring.refuse(true);
    LogCapture log;
    EXPECT_TRUE(Keychain::setPassword(QStringLiteral("token-2"), svc, QStringLiteral("p1")));
    EXPECT_TRUE(log.text().contains(QLatin1String("until the next start secrets are kept in the sealed file")))
        << log.text().toStdString();
    EXPECT_EQ(Keychain::store(), Keychain::Store::SealedFile);
    EXPECT_TRUE(QFileInfo::exists(Keychain::storePath()));
    m_keyring.refuse(false);
    const int calls = m_keyring.calls();
    // What the keyring holds cannot be read meanwhile: an identifier made up in its
    // place is only added.
    EXPECT_TRUE(Keychain::password(svc, QStringLiteral("uuid")).isNull());
    EXPECT_EQ(Keychain::addPassword(QStringLiteral("ID-2"), svc, QStringLiteral("uuid")), Keychain::AddStatus::Added);
    EXPECT_EQ(Keychain::addPassword(QStringLiteral("ID-3"), svc, QStringLiteral("uuid")),
              Keychain::AddStatus::Duplicate);
    EXPECT_EQ(Keychain::password(svc, QStringLiteral("uuid")), QStringLiteral("ID-2"));
    EXPECT_EQ(Keychain::password(svc, QStringLiteral("p1")), QStringLiteral("token-2"));
    EXPECT_EQ(Keychain::addKey("tag", "KEY").status, Keychain::AddStatus::Added);
    EXPECT_EQ(m_keyring.calls(), calls);
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("uuid")), QByteArray("ID-1"));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("p1")), QByteArray("token-1"));

    // The next start moves them: the later write wins, the made-up one yields.
    launchWith(&m_keyring);
    LogCapture moved;
    EXPECT_EQ(Keychain::store(), Keychain::Store::Keyring);
    EXPECT_TRUE(moved.text().contains(QLatin1String("2 items of the sealed file were moved")))
        << moved.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Keychain::storePath()));
    EXPECT_EQ(Keychain::password(svc, QStringLiteral("uuid")), QStringLiteral("ID-1"));
    EXPECT_EQ(Keychain::password(svc, QStringLiteral("p1")), QStringLiteral("token-2"));
    EXPECT_EQ(Keychain::keyForTag("tag"), QByteArray("KEY"));
}

TEST_F(KeychainChoiceTest, AnItemOnlyAddedInTheSealedFileMovesWhereTheKeyringHasNone)
{
    const QString svc = QStringLiteral("svc");
    ASSERT_EQ(Keychain::store(), Keychain::Store::SealedFile);
    ASSERT_EQ(Keychain::addPassword(QStringLiteral("ID-S"), svc, QStringLiteral("uuid")), Keychain::AddStatus::Added);
    ASSERT_EQ(Keychain::addPassword(QStringLiteral("A-1"), svc, QStringLiteral("set-later")),
              Keychain::AddStatus::Added);
    // Setting an added item makes it a write like any other.
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("A-2"), svc, QStringLiteral("set-later")));
    ASSERT_EQ(m_keyring.write(svc, QStringLiteral("set-later"), "A-0", 0).status,
              platform::KeyringEngine::Status::Done);

    launchWith(&m_keyring);
    EXPECT_EQ(Keychain::store(), Keychain::Store::Keyring);
    EXPECT_FALSE(QFileInfo::exists(Keychain::storePath()));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("uuid")), QByteArray("ID-S"));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("set-later")), QByteArray("A-2"));
    EXPECT_EQ(Keychain::addPassword(QStringLiteral("ID-X"), svc, QStringLiteral("uuid")),
              Keychain::AddStatus::Duplicate);
}

// What a launch without the keyring removes goes from the keyring at the next launch
// with it, unless that launch set or added the item again.
TEST_F(KeychainChoiceTest, AnItemRemovedWhileTheKeyringWasOutOfReachGoesFromItUnlessSetAgain)
{
    const QString svc = QStringLiteral("svc");
    launchWith(&m_keyring);
    for (const char* account : {"removed", "set-again", "added-again", "kept"})
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("K"), svc, QString::fromLatin1(account)));

    launchWith(nullptr);
    ASSERT_EQ(Keychain::store(), Keychain::Store::SealedFile);
    // None of them is in the sealed file: the removal is remembered all the same.
    EXPECT_FALSE(Keychain::deletePassword(svc, QStringLiteral("removed")));
    EXPECT_FALSE(Keychain::deletePassword(svc, QStringLiteral("set-again")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("S"), svc, QStringLiteral("set-again")));
    EXPECT_FALSE(Keychain::deletePassword(svc, QStringLiteral("added-again")));
    EXPECT_EQ(Keychain::addPassword(QStringLiteral("A"), svc, QStringLiteral("added-again")),
              Keychain::AddStatus::Added);
    // Only added, never removed: the keyring's stays.
    EXPECT_EQ(Keychain::addPassword(QStringLiteral("Y"), svc, QStringLiteral("kept")), Keychain::AddStatus::Added);

    launchWith(&m_keyring);
    LogCapture log;
    EXPECT_EQ(Keychain::store(), Keychain::Store::Keyring);
    EXPECT_TRUE(log.text().contains(QLatin1String("1 items removed while the keyring could not be asked")))
        << log.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Keychain::storePath()));
    EXPECT_FALSE(m_keyring.value(svc, QStringLiteral("removed")));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("set-again")), QByteArray("S"));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("added-again")), QByteArray("A"));
    EXPECT_EQ(m_keyring.value(svc, QStringLiteral("kept")), QByteArray("K"));
}

TEST_F(KeychainChoiceTest, ASealedFileThatCannotBeReadNowStaysTheStoreAndADamagedOneIsSetAside)
{
    ASSERT_NO_FATAL_FAILURE(fillSealedFile());
    const QString store = Keychain::storePath();
    const QByteArray sealed = readAll(store);

    // Unreadable for now (a folder in its place): nothing moves, nothing is written.
    ASSERT_TRUE(QFile::rename(store, store + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(store));
    launchWith(&m_keyring);
    EXPECT_EQ(Keychain::store(), Keychain::Store::SealedFile);
    EXPECT_FALSE(Keychain::setPassword(QStringLiteral("x"), QStringLiteral("svc"), QStringLiteral("other")));
    EXPECT_FALSE(m_keyring.value(QStringLiteral("svc"), QStringLiteral("uuid")));
    ASSERT_TRUE(QDir().rmdir(store));
    ASSERT_TRUE(QFile::rename(store + QStringLiteral(".kept"), store));

    // Damaged: nothing in it can be read, and it is kept aside, not removed.
    QByteArray damaged = sealed;
    damaged[damaged.size() - 3] = char(damaged.at(damaged.size() - 3) ^ 0x10);
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    launchWith(&m_keyring);
    EXPECT_EQ(Keychain::store(), Keychain::Store::Keyring);
    EXPECT_FALSE(QFileInfo::exists(store));
    ASSERT_EQ(Keychain::setAsideStores().size(), 1);
    EXPECT_EQ(readAll(Keychain::setAsideStores().first()), damaged);
    EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("uuid")).isNull());
}

}  // namespace

#include "BuildPaths.h"

#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "service/KPAppSetting.h"
#include "service/KPCacheManage.h"
#include "service/KPUser.h"
#include "tests/service/SessionFixture.h"
#include "tests/support/FileModes.h"
#include "tests/support/KeyringSession.h"
#include "tests/support/ScriptedKeyring.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushRegistrar.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeyringEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// 2030-01-01 12:00 UTC: the same calendar day in every time zone from UTC-11 to UTC+11.
constexpr qint64 kNoon2030 = 1893499200000;
const QString kPassport = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("secret1");
const QString kOther = QStringLiteral("13900000000");

// Adds shorthands to the shared fixture. KPUser is a single instance, so the tests call user()
// afresh after a launch instead of going on with a reference taken before it.
class SessionTest : public testsupport::SessionFixture {
protected:
    static KPUser& user() { return KPUser::shareInstance(); }
    // The passport goes through KPCacheManage::userFolderName() first, so the folder need not bear
    // the passport's own text. That matters for passports holding slashes or dots, which
    // AnyPassportIsSavedAndRestoredInsideTheUsersFolder tries.
    static QString archivePath(const QString& passport)
    {
        return platform::Paths::cachesFolder() + QStringLiteral("/Users/") + KPCacheManage::userFolderName(passport)
            + QStringLiteral("/userInfo.plist");
    }
    // An empty result stands both for a file that did not open and for one without bytes. A test
    // that looks for text which must be absent can therefore pass on a file that was not read,
    // unless something else shows that it was.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A fresh launch that restores the stored session, as start-up does.
    static void launch()
    {
        // relaunch() by itself leaves the stored session unread. Tests that damage files or change
        // the keyring call it alone, make their change, and only then call initializeUserInfo(),
        // so that the restore meets the changed state.
        relaunch();
        user().initializeUserInfo();
    }
    // This preference decides which store passport the review-stage check asks about;
    // ReviewStageAnswerDecidesBetweenReviewRightsAndRenewal runs it both ways.
    static void setFirstLaunch(bool on)
    {
        platform::UserDefaults::standard().setBool(QStringLiteral("firstLaunch"), on);
    }
};

// Follows one session through its whole life: stored at sign-in, restored with the same token,
// renewed once by the start-up check, restored again with the renewed token, then removed by
// log-out.
TEST_F(SessionTest, SignedInSessionSurvivesARestartIsRenewedAtStartUpAndLogOutClearsIt)
{
    // The two coin rights tell the possible readings apart: a sum would give 17 and the first
    // right 5, while the expected count is 12.
    createAccount(kPassport, kPassword, rights({vip(kNoon2030, 30), coins(5), coins(12)}));
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString firstToken = user().userInfo()->authToken;
    ASSERT_FALSE(firstToken.isEmpty());
    // Sign-in alone must have written both the record and the preference that leads to it; nothing
    // here calls saveUserInfo().
    EXPECT_TRUE(QFileInfo::exists(archivePath(kPassport)));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), kPassport);

    launch();
    KPUser& restored = user();
    ASSERT_TRUE(restored.isLogin());
    EXPECT_EQ(restored.userInfo()->passport, kPassport);
    // The same token as before shows that the restore works from what was stored: launch() renews
    // nothing, which the request count further down confirms.
    EXPECT_EQ(restored.userInfo()->authToken, firstToken);
    ASSERT_EQ(restored.userInfo()->privileges.size(), 3);
    EXPECT_TRUE(KPRights::isVIP(restored));
    EXPECT_EQ(KPRights::coinCount(restored), 12);  // the later coin right
    EXPECT_EQ(KPRights::expirationTime(restored), QStringLiteral("2030-01-01到期"));

    // The end of start-up: not in review, so the token is renewed.
    KPRights::checkIfInReviewStage(restored);
    // The check asks about the review stage first and the renewal follows from its answer, so the
    // new token is polled for. The limit of 8000 keeps a lost reply from hanging the test.
    ASSERT_TRUE(testsupport::waitUntil([&] { return user().userInfo()->authToken != firstToken; }, 8000));
    EXPECT_FALSE(user().isReviewStage());
    EXPECT_TRUE(user().isLogin());
    // Exactly one renewal for two restores' worth of state so far: it came from the check, not
    // from the restore.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/token")), 1);
    const QString renewed = user().userInfo()->authToken;

    // A further start must bring back the renewed token. Had the renewal changed only the record
    // in memory, the old token would return here.
    launch();
    EXPECT_EQ(user().userInfo()->authToken, renewed);
    EXPECT_TRUE(KPRights::isVIP(user()));

    auto answer = std::make_shared<Answer>();
    // This log-out goes through the service and reports to a callback, unlike user().logout().
    // Counting the calls catches a callback that runs twice, which the success flag alone would
    // not show.
    m_users->logoutWithCallBack(recorder(answer));
    ASSERT_TRUE(settle(answer));
    EXPECT_EQ(answer->calls, 1);
    EXPECT_TRUE(answer->success);
    EXPECT_EQ(answer->message(), QStringLiteral("退出成功"));
    EXPECT_FALSE(user().isLogin());
    EXPECT_FALSE(KPRights::isVIP(user()));
    EXPECT_FALSE(QFileInfo::exists(archivePath(kPassport)));
    // Log-out removes the archive but leaves the preference. The next start is thus led to an
    // account whose record is gone, and has to cope with that.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), kPassport);

    launch();
    EXPECT_FALSE(user().isLogin());
    // Signed out means a blank record, not a null one, so code that reads userInfo()->passport
    // needs no check first. The expiry text for it is 未开通, the same as for an account without a
    // membership.
    ASSERT_NE(user().userInfo(), nullptr);
    EXPECT_TRUE(user().userInfo()->passport.isEmpty());
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("未开通"));
}

// Both the session token and the store passport count as secrets. They must be missing from the
// archive yet come back after a restart, which leaves the keychain as their source.
TEST_F(SessionTest, SecretsAreKeptInTheKeychainAndNotInTheArchive)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // Setting the field changes only the record in memory; the save that follows is what stores
    // it.
    user().userInfo()->passport_sandbox = QStringLiteral("store-passport-77");
    user().saveUserInfo();
    const QString token = user().userInfo()->authToken;

    const QByteArray archive = fileBytes(archivePath(kPassport));
    // Needed before the two searches below, since an archive that could not be read would hold
    // neither text and satisfy them.
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(archive.contains(token.toUtf8()));
    EXPECT_FALSE(archive.contains("store-passport-77"));
    // The raw bytes were searched for the values; the decoded map is searched for the keys. The
    // second look would also find a secret stored in another form under its usual key. The
    // passport is checked to show that a real record was decoded.
    const std::optional<QVariantMap> decoded = platform::KeyedArchive::read(archivePath(kPassport));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->contains(QStringLiteral("auth_token")));
    EXPECT_FALSE(decoded->contains(QStringLiteral("PassportSandbox")));
    EXPECT_EQ(decoded->value(QStringLiteral("passport")).toString(), kPassport);

    launch();
    EXPECT_EQ(user().userInfo()->authToken, token);
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("store-passport-77"));
}

// One refused renewal has two outcomes. A caller that passes a block is told false and decides for
// itself, so the session stays; without a block nobody would hear of it, so the session is ended
// and its archive removed. The block case runs first because the other leaves no session to renew.
TEST_F(SessionTest, RenewalAnsweredWithAnotherStatusSignsOutOnlyWithoutABlock)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    control(QStringLiteral("expire"), QJsonObject{{QStringLiteral("passport"), kPassport}});

    // The empty optional means the block has not run yet, which a plain bool could not tell from a
    // block called with false.
    std::optional<bool> renewed;
    user().refreshTokenForServerWithBlock([&](bool ok) { renewed = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000));
    EXPECT_FALSE(*renewed);
    EXPECT_TRUE(user().isLogin());
    EXPECT_TRUE(QFileInfo::exists(archivePath(kPassport)));

    // No block can report the end of this renewal, so the test waits for its effect instead.
    user().refreshTokenForServerWithBlock();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !user().isLogin(); }, 8000));
    EXPECT_FALSE(QFileInfo::exists(archivePath(kPassport)));
}

TEST_F(SessionTest, RenewalKeepsTheStorePassportOfTheRecordItReplaces)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    user().userInfo()->passport_sandbox = QStringLiteral("device-store-1");
    user().saveUserInfo();
    // Holding the old record keeps its memory in use, so the new record cannot be given the same
    // address. The comparison of pointers below is sound for that reason.
    const auto before = user().userInfo();

    std::optional<bool> renewed;
    user().refreshTokenForServerWithBlock([&](bool ok) { renewed = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000));
    ASSERT_TRUE(*renewed);
    // Renewal puts a new record in place instead of changing the old one. The store passport
    // belongs to this device and has to be carried over by hand, both into memory and, as the
    // launch below shows, into what is stored.
    EXPECT_NE(user().userInfo(), before);
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("device-store-1"));
    launch();
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("device-store-1"));
}

// Whoever hears of the renewed session may send its token at once, which ends the old one
// at the service: by then a start must find the new one stored.
TEST_F(SessionTest, ARenewedSessionIsStoredBeforeAnyoneHearsOfIt)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString old = user().userInfo()->authToken;
    QStringList storedWhenHeard;
    // Declared after the list the handler fills, so it is destroyed before it. Its end also ends
    // the connection, and the handler cannot write to a list that is gone.
    QObject context;
    QObject::connect(&user(), &KPUser::userInfoChanged, &context,
                     [&](const std::shared_ptr<KPUserInfo>&, const std::shared_ptr<KPUserInfo>& now) {
                         // The keychain is read inside the handler, at the moment of the
                         // announcement. Reading it once the renewal had finished would only prove
                         // that the token was stored sooner or later.
                         const std::optional<QByteArray> secrets =
                             platform::Keychain::passwordData(QString::fromLatin1(KPUser::kSessionService), kPassport);
                         // Each announcement adds two strings, the stored token and then the
                         // announced one. A missing keychain entry parses to an empty object and
                         // gives an empty string, so it shows up as a mismatch.
                         storedWhenHeard << QJsonDocument::fromJson(secrets.value_or(QByteArray()))
                                                .object()
                                                .value(QStringLiteral("auth_token"))
                                                .toString()
                                         << now->authToken;
                     });
    std::optional<bool> renewed;
    user().refreshTokenForServerWithBlock([&](bool ok) { renewed = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000));
    ASSERT_TRUE(*renewed);
    // Two strings mean one announcement; a renewal announced twice would leave four.
    ASSERT_EQ(storedWhenHeard.size(), 2);
    EXPECT_NE(storedWhenHeard.at(1), old);
    EXPECT_EQ(storedWhenHeard.at(0), storedWhenHeard.at(1));
}

// A late reply must not bring back a session the user has ended. The block still has to run, with
// false, or its caller would wait for ever.
TEST_F(SessionTest, RenewalThatArrivesAfterALogOutDoesNotSignInAgain)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    std::optional<bool> renewed;
    user().refreshTokenForServerWithBlock([&](bool ok) { renewed = ok; });
    // Called straight after the request, with no wait between, so that the reply finds the session
    // already signed out.
    user().logout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000));
    EXPECT_FALSE(*renewed);
    EXPECT_FALSE(user().isLogin());
    EXPECT_FALSE(QFileInfo::exists(archivePath(kPassport)));
}

// The service resends a lost renewal's answer only for a few minutes: the client asks
// again while they last, not only at its next start.
TEST_F(SessionTest, ARenewalWhoseAnswerWasLostIsAskedAgainAndGetsTheSameNewToken)
{
    const QString renewal = QStringLiteral("/api/user/login/token");
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString old = user().userInfo()->authToken;
    ASSERT_TRUE(standIn().replaceReply(renewal, {{QStringLiteral("drop"), true}, {QStringLiteral("acted"), true}}));
    user().refreshTokenForServerWithBlock();
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().sessions(kPassport).size() == 2; }, 8000));
    // The service having acted does not mean the client has noticed the loss. Without this second
    // wait the clock could be moved on while the first attempt is still under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !user().isRenewingSession(); }, 8000));
    EXPECT_EQ(user().userInfo()->authToken, old);
    // Taken before the retry, this list holds the old token and the one from the lost answer. A
    // final token that is in the list but is not the old one can only be the latter, so the retry
    // did not open a third session.
    const QStringList given = standIn().sessions(kPassport);

    // Moving the clock on makes the retry due at once instead of after a real wait.
    platform::Clock::advance(10000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return user().userInfo()->authToken != old; }, 8000));
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(standIn().requestCount(renewal), 2);
    EXPECT_TRUE(given.contains(user().userInfo()->authToken)) << "a second new token was given";
    launch();
    EXPECT_NE(user().userInfo()->authToken, old);

    // Renewed: nothing more is asked.
    platform::Clock::advance(120000);
    // There is no event to wait for when nothing should happen, so a stray request is given a
    // moment to arrive before the count is read.
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(renewal), 2);
}

TEST_F(SessionTest, RenewalReplyWithoutARecordKeepsTheSession)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString token = user().userInfo()->authToken;
    // Status 200 with an array where a record belongs: the call succeeded, but there is nothing to
    // build a session from. This renewal has no block, the form that signs out on another status,
    // so the test shows that such a reply is not treated that way.
    fault(QStringLiteral("user/login/token"), 200, QString(), QJsonArray{1, 2});
    user().refreshTokenForServerWithBlock();
    testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/user/login/token")) == 1; });
    testsupport::spin(200);
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->authToken, token);
}

// Contrasts two kinds of unreadable archive: one whose contents are damaged is moved aside under a
// new name, while a sound one that cannot be opened is left exactly where it is.
TEST_F(SessionTest, DamagedArchiveStartsABlankSessionAndIsSetAside)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString path = archivePath(kPassport);
    QList<QByteArray> damaged;
    // Three kinds of damage: text of another format, a proper beginning followed by junk, and an
    // empty file. The second needs its length given, 8 characters and 4 bytes making 12, or the
    // array would end at the zero byte after 10.
    for (const QByteArray& garbage : {QByteArray("not a property list"), QByteArray("bplist00\xff\xff\x00\x01", 12),
                                      QByteArray()}) {
        // There is no new sign-in between rounds. The file was moved away in the round before, so
        // opening it for writing creates it again, and the preference still leads to it.
        relaunch();
        {
            // The inner block closes the file, which writes out what is buffered, before the
            // session reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(garbage);
        }
        testsupport::LogCapture log;
        user().initializeUserInfo();
        EXPECT_FALSE(user().isLogin());
        ASSERT_NE(user().userInfo(), nullptr);
        EXPECT_TRUE(user().userInfo()->passport.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged"))) << log.text().toStdString();
        damaged.append(garbage);
    }
    // Every damaged archive is kept; none replaces an earlier one.
    const QDir folder = QFileInfo(path).dir();
    QList<QByteArray> kept;
    for (const QString& name : folder.entryList({QStringLiteral("userInfo.plist.damaged-*")}, QDir::Files))
        kept.append(fileBytes(folder.filePath(name)));
    // The names of the kept files need not sort in the order they were written. With both lists
    // sorted by content, equality means each damaged file was kept exactly once, the empty one
    // included.
    std::sort(kept.begin(), kept.end());
    std::sort(damaged.begin(), damaged.end());
    EXPECT_EQ(kept, damaged);
    // The next sign-in saves as usual.
    ASSERT_TRUE(signIn(kPassport, kPassword));
    launch();
    EXPECT_TRUE(user().isLogin());

    // A sound record that cannot be opened, itself or through its user's folder, is said
    // and left whole for a later start, which finds the session again.
    const QByteArray sound = fileBytes(path);
    // Closing the folder hides the file as well. A restore that asked only whether the file exists
    // could take this for an account without a record, so both are tried.
    const QString userFolder = QFileInfo(path).path();
    const QString lastUser = platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId"));
    for (const QString& closed : {path, userFolder}) {
        SCOPED_TRACE(closed.toStdString());
        // Remembered so that the folder gets back its right to be entered and the file its right
        // to be read; the two modes differ.
        const QFile::Permissions mode = QFileInfo(closed).permissions();
        relaunch();
        ASSERT_TRUE(QFile::setPermissions(closed, {}));
        {
            // File modes do not hold back a process run as root, hence the guard. The block ends
            // it together with the log capture, right after the restore under test.
            testsupport::FileModesBind modes;
            testsupport::LogCapture log;
            user().initializeUserInfo();
            EXPECT_FALSE(user().isLogin());
            EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
        }
        // Has to come before the comparison of bytes: fileBytes() gives an empty array for a file
        // it may not open.
        ASSERT_TRUE(QFile::setPermissions(closed, mode));
        EXPECT_EQ(fileBytes(path), sound);
        // The failed start must not forget the account either, since the next one finds the record
        // through this preference.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), lastUser);
        launch();
        EXPECT_TRUE(user().isLogin());
    }
}

// "lastUserId" lives in the preferences: a damaged preferences file is set aside and
// the session stored with its secrets is found again; one signed out stays so.
TEST_F(SessionTest, DamagedPreferencesStillFindTheStoredSession)
{
    // A second account whose record lies in a folder of its own. With the preference lost, the
    // search has two records to choose from and must take the one that still has its secrets.
    const QString earlier = QStringLiteral("13800000009");
    createAccount(kPassport, kPassword);
    createAccount(earlier, kPassword);
    // Each case gives the bytes that replace the preferences file and whether the user logged out
    // before the damage.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool signedOut;
    } const cases[] = {
        {"bytes of nothing", QByteArray(512, '\0'), false},
        {"garbage", QByteArray("\x01\x02garbage\xff\xfe\n"), false},
        {"bytes of nothing after a log-out", QByteArray(512, '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier user's record stays beside, its secrets gone with the change of user.
        ASSERT_TRUE(signIn(earlier, kPassword));
        // Signing in over the other account is what removes that account's secrets, so the order
        // of these two lines decides which session should be found.
        ASSERT_TRUE(signIn(kPassport, kPassword));
        const QString token = user().userInfo()->authToken;
        if (c.signedOut)
            user().logout();
        // The file is overwritten after the restart and before the restore, so that the damaged
        // copy is the one the new run reads.
        relaunch();
        const QString path = platform::Paths::preferencesFolder() + QStringLiteral("/defaults.ini");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        QDir preferences(platform::Paths::preferencesFolder());
        // Clears what earlier cases set aside, so that the count of 1 below speaks for this case
        // alone.
        for (const QString& name : preferences.entryList({QStringLiteral("defaults.ini.damaged-*")}))
            preferences.remove(name);
        testsupport::LogCapture log;
        user().initializeUserInfo();
        EXPECT_TRUE(log.text().contains(path)) << log.text().toStdString();
        EXPECT_EQ(preferences.entryList({QStringLiteral("defaults.ini.damaged-*")}).size(), 1);
        // After a log-out no record has secrets any more. The search must end with a blank
        // session, not settle for a record that merely exists.
        if (c.signedOut) {
            EXPECT_FALSE(user().isLogin());
            EXPECT_TRUE(user().userInfo()->passport.isEmpty());
            continue;
        }
        EXPECT_TRUE(user().isLogin());
        EXPECT_EQ(user().userInfo()->passport, kPassport);
        EXPECT_EQ(user().userInfo()->authToken, token);
        // Found once: the next start reads "lastUserId" again.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), kPassport);
        launch();
        EXPECT_TRUE(user().isLogin());
        EXPECT_EQ(user().userInfo()->passport, kPassport);
    }
}

// Only the secrets are lost here. The archive is sound, so the passport is known again, but
// without a token the user does not count as signed in.
TEST_F(SessionTest, DamagedKeychainReadsAsNoSecrets)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    relaunch();
    {
        QFile store(platform::Keychain::storePath());
        ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write("garbage that is no sealed store");
    }
    user().initializeUserInfo();
    ASSERT_NE(user().userInfo(), nullptr);
    EXPECT_EQ(user().userInfo()->passport, kPassport);
    EXPECT_FALSE(user().isLogin());
    EXPECT_TRUE(user().userInfo()->authToken.isEmpty());
}

// A sealed file that stands in the way of the secrets is named as the reason in the log,
// not a keyring that cannot be asked; once it reads again the session comes back.
TEST_F(SessionTest, ASealedFileThatCannotBeReadIsNamedAsTheReason)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // The cases below break the sealed file and its key. They would prove nothing if the secrets
    // were kept in a desktop keyring, so the store in use is checked first.
    ASSERT_EQ(platform::Keychain::store(), platform::Keychain::Store::SealedFile);
    const QString key = platform::Keychain::keyPath();
    const QString store = platform::Keychain::storePath();
    // Each case names the path to spoil, how to spoil it, and the text the log must then contain.
    const struct {
        const char* name;
        QString path;
        bool folder;  // else its mode lets no one read it
        QString said;
    } cases[] = {
        {"the key a folder", key, true, key + QStringLiteral(" is a folder")},
        {"the store a folder", store, true, store + QStringLiteral(" is a folder")},
        {"the key unreadable", key, false, key + QStringLiteral(" cannot be read")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        // The real file is moved, not deleted, because the same key and store must return for the
        // session to be readable again.
        const QString aside = c.path + QStringLiteral(".aside");
        if (c.folder) {
            ASSERT_TRUE(QFile::rename(c.path, aside));
            // A folder under the file's name cannot be opened as a file, and this holds for root
            // as well.
            ASSERT_TRUE(QDir().mkpath(c.path));
        } else {
            ASSERT_TRUE(QFile::setPermissions(c.path, {}));
        }
        {
            testsupport::FileModesBind modes;
            testsupport::LogCapture log;
            user().initializeUserInfo();
            EXPECT_FALSE(user().isLogin());
            EXPECT_TRUE(log.text().contains(c.said)) << log.text().toStdString();
            // Both messages would explain a start without secrets, but this one would send the
            // reader of the log to the wrong place.
            EXPECT_FALSE(log.text().contains(QStringLiteral("the keyring cannot be asked")))
                << log.text().toStdString();
        }
        if (c.folder) {
            ASSERT_TRUE(QDir(c.path).removeRecursively());
            ASSERT_TRUE(QFile::rename(aside, c.path));
        } else {
            ASSERT_TRUE(QFile::setPermissions(c.path, QFile::ReadOwner | QFile::WriteOwner));
        }
        // A complete session after the repair shows that the failed start neither replaced the key
        // nor wrote an empty store over the old one.
        launch();
        EXPECT_TRUE(user().isLogin());
    }
}

// Stands a folder where the keychain keeps its store, so that no write can reach it
// (file modes would not stop a test run as root); removes it again.
void blockKeychain(bool blocked)
{
    const QString store = platform::Keychain::storePath();
    if (blocked) {
        // A folder cannot be made where a file stands, so the store is deleted first, with the
        // secrets in it. After unblocking, the keychain starts empty and needs a new save before a
        // restart can find a token.
        QFile::remove(store);
        ASSERT_TRUE(QDir().mkpath(store));
    } else {
        ASSERT_TRUE(QDir(store).removeRecursively());
    }
}

// Walks everything a sign-in, a save and a restart have written, and requires that the group and
// other users have no rights to any of it.
TEST_F(SessionTest, NothingTheSessionLeavesUnderTheRootIsOpenToOthers)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    user().userInfo()->passport_sandbox = QStringLiteral("store-1");
    ASSERT_TRUE(user().saveUserInfo());
    launch();
    ASSERT_TRUE(user().isLogin());

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QString root = platform::Paths::root();
    // The walk below lists what lies under the root but not the root itself, so that is checked
    // here.
    EXPECT_FALSE(QFileInfo(root).permissions() & others);
    // Hidden and system entries are asked for by name because a plain walk would pass over them.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        ++seen;
        EXPECT_FALSE(entry.permissions() & others) << entry.filePath().toStdString();
    }
    // An empty walk would pass every check above; at least four entries must have been seen.
    EXPECT_GT(seen, 3);
}

// saveUserInfo() answers true only if both parts were stored. Each part is made to fail in turn,
// first for the account already stored, then for another one that would replace it.
TEST_F(SessionTest, SavingReportsWhetherTheKeychainAndTheArchiveBothTookTheRecord)
{
    auto info = std::make_shared<KPUserInfo>();
    info->passport = kPassport;
    info->authToken = QStringLiteral("token-1");
    user().setUserInfo(info);
    EXPECT_TRUE(user().saveUserInfo());

    blockKeychain(true);
    EXPECT_FALSE(user().saveUserInfo());
    blockKeychain(false);

    const QString archive = archivePath(kPassport);
    // A folder takes the archive's place while the keychain works again, so this time the archive
    // is the part that fails.
    ASSERT_TRUE(QFile::remove(archive));
    ASSERT_TRUE(QDir().mkpath(archive));
    EXPECT_FALSE(user().saveUserInfo());
    ASSERT_TRUE(QDir(archive).removeRecursively());

    // Blocking the keychain had deleted the store and its token. The restart below finds token-1
    // because it has been saved again since.
    EXPECT_TRUE(user().saveUserInfo());
    launch();
    EXPECT_EQ(user().userInfo()->authToken, QStringLiteral("token-1"));

    // Another account's record stored only in part: the next start finds the first one
    // whole, not the other without its secrets.
    for (const bool keychainBlocked : {true, false}) {
        SCOPED_TRACE(keychainBlocked ? "the keychain refused" : "the archive could not be written");
        auto other = std::make_shared<KPUserInfo>();
        other->passport = kOther;
        other->authToken = QStringLiteral("token-2");
        user().setUserInfo(other);
        // A folder in the way of the keychain's store (kept aside meanwhile) or of the archive.
        const QString store = platform::Keychain::storePath();
        // In the first round the keychain's store is blocked, in the second the other account's
        // archive.
        const QString blocked = keychainBlocked ? store : archivePath(kOther);
        // A copy left by an earlier round could make the rename fail, since QFile::rename does not
        // replace an existing file.
        QFile::remove(blocked + QStringLiteral(".kept"));
        // Passes if there was nothing to move or the move worked. blockKeychain() will not do
        // here, as it would delete the first account's secrets, which this test expects to find
        // again.
        ASSERT_TRUE(!QFileInfo::exists(blocked) || QFile::rename(blocked, blocked + QStringLiteral(".kept")));
        ASSERT_TRUE(QDir().mkpath(blocked));
        EXPECT_FALSE(user().saveUserInfo());
        ASSERT_TRUE(QDir(blocked).removeRecursively());
        // Only the store goes back, for it holds the first account's token. An archive of the
        // other account is not needed again.
        if (keychainBlocked) {
            ASSERT_TRUE(QFile::rename(store + QStringLiteral(".kept"), store));
        }
        // The preference may move to the new account only after both parts are stored; until then
        // it must go on naming the account whose session is whole.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), kPassport);
        launch();
        EXPECT_EQ(user().userInfo()->passport, kPassport);
        EXPECT_EQ(user().userInfo()->authToken, QStringLiteral("token-1"));
    }
}

// Follows the secrets as they move from archive to keychain. At each step at least one place must
// hold them, so the archive may give them up only after the keychain has taken them.
TEST_F(SessionTest, SecretsLeaveAnOlderArchiveOnlyOnceTheKeychainHoldsThem)
{
    // An archive written before the secrets moved to the keychain.
    KPUserInfo older;
    older.passport = kPassport;
    older.nickname = QStringLiteral("老用户");
    QVariantMap archive = older.encode();
    // Added by hand under the same two keys that SecretsAreKeptInTheKeychainAndNotInTheArchive
    // requires to be absent from an archive written today.
    archive.insert(QStringLiteral("auth_token"), QStringLiteral("token-in-the-clear"));
    archive.insert(QStringLiteral("PassportSandbox"), QStringLiteral("store-9"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(archivePath(kPassport)).path()));
    ASSERT_TRUE(platform::KeyedArchive::write(archivePath(kPassport), archive));
    // There was no sign-in to set this, and without it the start would not be led to the hand-made
    // archive.
    platform::UserDefaults::standard().setValue(QStringLiteral("lastUserId"), kPassport);
    const QByteArray before = fileBytes(archivePath(kPassport));

    // The keychain refuses them: the archive stays the copy that holds them.
    blockKeychain(true);
    launch();
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->authToken, QStringLiteral("token-in-the-clear"));
    // Compared byte for byte: even a rewrite with the same contents would be noticed.
    EXPECT_EQ(fileBytes(archivePath(kPassport)), before);
    // The save has to fail as a whole. Writing the archive in today's form while the keychain
    // refuses would destroy the last copy of the token.
    EXPECT_FALSE(user().saveUserInfo());
    EXPECT_EQ(fileBytes(archivePath(kPassport)), before);

    // Once the keychain takes them they leave the archive.
    blockKeychain(false);
    // The move happens during this start; the test itself saves nothing.
    launch();
    EXPECT_FALSE(fileBytes(archivePath(kPassport)).contains("token-in-the-clear"));
    EXPECT_FALSE(fileBytes(archivePath(kPassport)).contains("store-9"));
    // With the archive cleared of them, this start can get the two secrets only from the keychain,
    // while the nickname still comes from the archive.
    launch();
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->authToken, QStringLiteral("token-in-the-clear"));
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("store-9"));
    EXPECT_EQ(user().userInfo()->nickname, QStringLiteral("老用户"));
}

// --- with a desktop keyring that stops during the run

class SessionKeyringTest : public SessionTest {
protected:
    void TearDown() override
    {
        // The engine set by a test is a member of this fixture. It is taken out before the base
        // class cleans up and before the member is destroyed, so no later call reaches an engine
        // that is gone.
        platform::exchangeKeyringEngineForTesting(nullptr);
        SessionTest::TearDown();
    }
    // A fresh launch that finds this keyring, and restores the stored session.
    void launchWith(const platform::KeyringEngine* keyring)
    {
        relaunch();
        // Set between the restart and the restore, so that the restore already looks for its
        // secrets in this keyring.
        platform::exchangeKeyringEngineForTesting(keyring);
        user().initializeUserInfo();
    }
    static QString lastUserId()
    {
        return platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId"));
    }

    // Lives through all the launches of one test, so its contents and its refusals carry over from
    // run to run, as a desktop's keyring would.
    testsupport::ScriptedKeyring m_keyring;
};

// While the keyring refuses, the sealed file takes its place. The first start that reaches the
// keyring again moves the session there, drops the file, and clears the token of the account that
// was replaced meanwhile.
TEST_F(SessionKeyringTest, ASignInTheKeyringRefusesIsKeptInTheSealedFileAndRestoredAtTheNextStart)
{
    createAccount(kPassport, kPassword);
    createAccount(kOther, kPassword);
    launchWith(&m_keyring);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    ASSERT_TRUE(m_keyring.value(QStringLiteral("com.varn.video.session"), kPassport));

    // The keyring's daemon is gone when the next account signs in.
    m_keyring.refuse(true);
    ASSERT_TRUE(signIn(kOther, kPassword));
    const QString token = user().userInfo()->authToken;
    EXPECT_EQ(lastUserId(), kOther);
    // The file's presence shows where the second sign-in went, as the keyring took nothing.
    EXPECT_TRUE(QFileInfo::exists(platform::Keychain::storePath()));

    // Still gone at the next start, then back: signed in as the new account both times.
    for (const char* what : {"without the keyring", "with the keyring again"}) {
        SCOPED_TRACE(what);
        // The label of the round also sets its state: the first refuses, the second does not. The
        // text is compared by content, since comparing the two pointers would not do.
        m_keyring.refuse(QByteArray(what) == "without the keyring");
        launchWith(&m_keyring);
        EXPECT_TRUE(user().isLogin());
        EXPECT_EQ(user().userInfo()->passport, kOther);
        EXPECT_EQ(user().userInfo()->authToken, token);
    }
    // Once the secrets are in the keyring the file must go, or an old copy could later compete
    // with a newer session.
    EXPECT_FALSE(QFileInfo::exists(platform::Keychain::storePath()));
    EXPECT_TRUE(m_keyring.value(QStringLiteral("com.varn.video.session"), kOther));
    // The account replaced while the keyring was gone leaves it with its token.
    EXPECT_FALSE(m_keyring.value(QStringLiteral("com.varn.video.session"), kPassport));
}

// With the keyring refusing and the sealed file blocked, there is nowhere to store the new
// session. The sign-in has to fail as a whole and leave the earlier account in memory, in the
// preference and in the keyring.
TEST_F(SessionKeyringTest, ASignInStoredNowhereSaysSoAndLeavesTheSessionBefore)
{
    createAccount(kPassport, kPassword);
    createAccount(kOther, kPassword);
    launchWith(&m_keyring);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString token = user().userInfo()->authToken;

    m_keyring.refuse(true);
    ASSERT_NO_FATAL_FAILURE(blockKeychain(true));
    QSignalSpy changes(&user(), &KPUser::userInfoChanged);
    auto answer = std::make_shared<Answer>();
    // Called directly instead of through signIn(), because the text and the number of answers
    // matter here and not just the result.
    m_users->login({{QStringLiteral("passport"), kOther}, {QStringLiteral("pwd"), kPassword}}, recorder(answer));
    ASSERT_TRUE(settle(answer));
    EXPECT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->success);
    EXPECT_EQ(answer->message(), QString::fromUtf8(KPUserDataSource::kSessionNotSavedText));
    // Nobody may hear of a session that was not kept, so the new record must not have been
    // announced and then taken back.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(user().userInfo()->passport, kPassport);
    EXPECT_EQ(user().userInfo()->authToken, token);
    EXPECT_EQ(lastUserId(), kPassport);
    ASSERT_NO_FATAL_FAILURE(blockKeychain(false));

    m_keyring.refuse(false);
    // The earlier token has been in the keyring all along. Finding it now shows that the failed
    // sign-in did not touch it.
    launchWith(&m_keyring);
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->passport, kPassport);
    EXPECT_EQ(user().userInfo()->authToken, token);
}

TEST_F(SessionKeyringTest, AStartWithoutTheKeyringSavesNothingOverTheSessionItHolds)
{
    createAccount(kPassport, kPassword);
    launchWith(&m_keyring);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString token = user().userInfo()->authToken;

    // The keyring does not answer at this start: signed out for the run, and a save
    // of the record it restored (a review-stage passport, a profile change) leaves
    // the stored session as it was.
    m_keyring.refuse(true);
    launchWith(&m_keyring);
    EXPECT_FALSE(user().isLogin());
    // This record belongs to the right account but has no token, as the keyring did not answer.
    // Saving it as it is would put that lack over the good session, so the save must report false.
    user().userInfo()->passport_sandbox = QStringLiteral("review@example.com");
    EXPECT_FALSE(user().saveUserInfo());
    EXPECT_EQ(lastUserId(), kPassport);

    m_keyring.refuse(false);
    launchWith(&m_keyring);
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->passport, kPassport);
    EXPECT_EQ(user().userInfo()->authToken, token);
}

// --- launches of their own, with the desktop's real keyring or without one

// The lines one launch of a tool printed, one a line.
std::string run(const char* program, const QProcessEnvironment& environment, const QStringList& commands)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QString::fromUtf8(program), commands);
    // Gives up after 30 seconds. The result is also false if the program could not be started, so
    // a wrong path is reported as a failure too.
    const bool finished = tool.waitForFinished(30000);
    const QString log = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) << log.toStdString();
    // Trimmed so that the final line end does not count; lines() joins its parts without one for
    // the same reason.
    return tool.readAllStandardOutput().trimmed().toStdString();
}

std::string lines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

using SessionDesktopTest = testsupport::Test;

// Signed in with the keyring; a start without it, where the stored session does not
// read, and something happens to it; the next start with the keyring keeps what was
// done, and no token of a session ended meanwhile stays in the keyring.
TEST_F(SessionDesktopTest, ASessionEndedWhileTheKeyringWasOutOfReachLeavesItAtTheFirstStartThatReachesIt)
{
    // One real, unlocked keyring serves all the cases below, which is why each has to use accounts
    // of its own.
    testsupport::KeyringSession session(testsupport::KeyringSession::Keyring::Unlocked);
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    const QString unreadable = QStringLiteral("notice ") + QString::fromUtf8(KPUser::kSecretsUnreadableText);
    // A row gives what happens while the keyring is out of reach, what the tool prints for it, and
    // the state every later start must show.
    const struct {
        const char* what;
        QStringList meanwhile;  // B stands for a second account
        QStringList said;
        QString after;         // A and B stand for the two accounts
        const char* tokenOfA;  // in the keyring; null: none
        const char* tokenOfB;
    } cases[] = {
        {"account replaced", {"sign-in", "B", "token-b"}, {"ok"}, "signed-in B token-b", nullptr, "token-b"},
        {"signed out", {"log-out"}, {"ok"}, "signed-out", nullptr, nullptr},
        {"another account signed in and out",
         {"sign-in", "B", "token-b", "log-out"},
         {"ok", "ok"},
         "signed-out",
         nullptr,
         nullptr},
        {"same account signed in again",
         {"sign-in", "A", "token-a2"},
         {"ok"},
         "signed-in A token-a2",
         "token-a2",
         nullptr},
    };
    // Gives the keyring entry as the tool prints it: token-b becomes {"auth_token":"token-b"}, and
    // a null token becomes none. The store passport does not appear, as these sessions have none.
    auto item = [](const char* token) {
        return token ? R"({"auth_token":")" + std::string(token) + R"("})" : std::string("none");
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case, so that archives and preferences of the case before cannot
        // lead to a session.
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        // Accounts of their own per case: the keyring is shared.
        const QString a = QStringLiteral("1380000000%1").arg(++n);
        // Uses the counter already raised for the first account: the first case gets 13800000001
        // and 13900000001, the next one the same with a 2 at the end.
        const QString b = QStringLiteral("1390000000%1").arg(n);
        // Only capital letters are replaced, so "signed-in B token-b" becomes "signed-in
        // 13900000001 token-b" with the token's name intact.
        auto named = [&](QString text) { return text.replace(QLatin1String("A"), a).replace(QLatin1String("B"), b); };
        QStringList meanwhile;
        for (const QString& word : c.meanwhile)
            meanwhile.append(named(word));
        // Both environments share one home, so the same archive and preferences are seen with and
        // without the keyring. That is the situation under test.
        const QProcessEnvironment desktop = session.environment(home.path());
        const QProcessEnvironment server = testsupport::KeyringSession::withoutSession(home.path(), runtime.path());

        ASSERT_EQ(run(CINEMA_SESSION_TOOL, desktop, {"sign-in", a, "token-a"}), "ok");
        // The start and the commands after it form one launch. It prints signed-out and the notice
        // for the start, then one ok for each command.
        EXPECT_EQ(run(CINEMA_SESSION_TOOL, server, QStringList{"start"} + meanwhile),
                  lines(QStringList({"signed-out", unreadable}) + c.said));
        const QString service = QString::fromLatin1(KPUser::kSessionService);
        // The first start brings the keyring up to date with what was done meanwhile. The second
        // shows that the result lasts and that no ended session returns.
        for (int start = 0; start < 2; ++start) {
            EXPECT_EQ(run(CINEMA_SESSION_TOOL, desktop, {"start"}), named(c.after).toStdString()) << "start " << start;
            EXPECT_EQ(run(CINEMA_KEYCHAIN_TOOL, desktop, {"raw-get", service, a}), item(c.tokenOfA));
            EXPECT_EQ(run(CINEMA_KEYCHAIN_TOOL, desktop, {"raw-get", service, b}), item(c.tokenOfB));
        }
        // The sealed file that served while the keyring was away must not outlive the return to
        // it.
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Library/Keychains/keychain.db")));
    }
}

// A session saved while signed out (the review-stage store names a passport) is
// found again by the same rule that saved it.
TEST_F(SessionTest, SignedOutSessionIsRestoredFromWhereItWasSaved)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    user().logout();
    user().userInfo()->passport_sandbox = QStringLiteral("device-store-2");
    user().saveUserInfo();
    // Saving a record without a passport empties the preference, whereas a log-out alone leaves
    // it. A start that finds it empty looks in the device folder, which is where this record went.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")), QString());
    EXPECT_TRUE(QFileInfo::exists(KPCacheManage::deviceFolder() + QStringLiteral("/userInfo.plist")));

    launch();
    EXPECT_FALSE(user().isLogin());
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("device-store-2"));
}

TEST_F(SessionTest, AnyPassportIsSavedAndRestoredInsideTheUsersFolder)
{
    // Names that would climb out of the folder, split into several folders or be read differently
    // if used as a path unchanged, and one ordinary address.
    for (const QString& passport : {QStringLiteral("../../Documents/x"), QStringLiteral(".."),
                                    QStringLiteral("a\\b/c"), QStringLiteral("user@example.com")}) {
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        // The lengths are 17, 2, 5 and 16, so each account has a token of its own and a session
        // restored from a neighbour's folder would show.
        info->authToken = QStringLiteral("token-") + QString::number(passport.size());
        user().setUserInfo(info);
        user().saveUserInfo();
        EXPECT_TRUE(QFileInfo::exists(archivePath(passport))) << passport.toStdString();
        EXPECT_TRUE(archivePath(passport).startsWith(platform::Paths::cachesFolder() + QStringLiteral("/Users/")));

        launch();
        EXPECT_EQ(user().userInfo()->passport, passport);
        EXPECT_EQ(user().userInfo()->authToken, info->authToken);
    }
    EXPECT_FALSE(QFileInfo::exists(platform::Paths::documentsFolder() + QStringLiteral("/x")));
    // For the passport ".." an unchanged name would give Users/../userInfo.plist, which is this
    // very path beside the Users folder.
    EXPECT_FALSE(QFileInfo::exists(platform::Paths::cachesFolder() + QStringLiteral("/userInfo.plist")));
}

// Outside the review stage rights are read from the user's record and need a session; during it
// they are read from the sandbox purchase manager, whatever the record holds.
TEST_F(SessionTest, RightsComeFromTheRecordOrWhileInReviewFromTheReviewStageStore)
{
    auto info = std::make_shared<KPUserInfo>();
    info->passport = kPassport;
    info->authToken = QStringLiteral("token");
    user().setUserInfo(info);
    EXPECT_FALSE(KPRights::isVIP(user()));
    EXPECT_EQ(KPRights::coinCount(user()), 0);
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("未开通"));

    // The record is changed in place, since the user shares it with the test. The date is the same
    // 2030 day that elsewhere gives a date text, so the 0 beside it is what makes the membership
    // read as expired.
    info->privileges = {KPPrivileges(vip(kNoon2030, 0)), KPPrivileges(coins(3))};
    EXPECT_TRUE(KPRights::isVIP(user()));  // an expired membership still counts
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("已过期"));
    EXPECT_EQ(KPRights::coinCount(user()), 3);
    // The same record kept without its session (its secrets unread) grants nothing.
    info->authToken.clear();
    EXPECT_FALSE(KPRights::isVIP(user()));
    EXPECT_FALSE(KPRights::isVIPInReviewStageUsingRealPassport(user()));
    EXPECT_EQ(KPRights::coinCount(user()), 0);
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("未开通"));
    info->authToken = QStringLiteral("token");

    // The record still has its membership and 3 coins, but they no longer count. Only the check
    // that asks for the real passport's rights looks at the record now.
    user().setIsReviewStage(true);
    EXPECT_FALSE(KPRights::isVIP(user()));
    EXPECT_TRUE(KPRights::isVIPInReviewStageUsingRealPassport(user()));
    EXPECT_EQ(KPRights::coinCount(user()), 0);
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("未开通"));
    // The last coin right wins here too: 9, not 7 and not 16, with a membership standing between
    // them.
    KPPurchaseManager_SandBox::shareInstance().setPrivileges_sandbox(
        {KPPrivileges(coins(7)), KPPrivileges(vip(kNoon2030, 2)), KPPrivileges(coins(9))});
    EXPECT_TRUE(KPRights::isVIP(user()));
    EXPECT_EQ(KPRights::coinCount(user()), 9);
    EXPECT_EQ(KPRights::expirationTime(user()), QStringLiteral("2030-01-01到期"));
}

TEST_F(SessionTest, ReviewStageAnswerDecidesBetweenReviewRightsAndRenewal)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // The two store passports have different rights, so the result tells which one was asked
    // about: store-a brings a membership, store-kc 40 coins.
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("store-a")},
                                                   {QStringLiteral("privileges"), rights({vip(kNoon2030, 5)})}});
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("store-kc")},
                                                   {QStringLiteral("privileges"), rights({coins(40)})}});
    ASSERT_TRUE(KPPurchaseManager_SandBox::setStorePassport(QStringLiteral("store-kc")));
    const QString sandboxPath = QStringLiteral("/api/sandbox/user/privileges");
    const QString reviewPath = QStringLiteral("/v3/app/version/ios/is_approved/");

    // In review, first launch: the keychain passport's rights are asked for with a
    // restore, and the answer is not read.
    control(QStringLiteral("review"), QJsonObject{{QStringLiteral("approved"), true}});
    setFirstLaunch(true);
    KPRights::checkIfInReviewStage(user());
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(sandboxPath) == 1; }, 8000));
    EXPECT_TRUE(user().isReviewStage());
    EXPECT_EQ(standIn().lastRequest(reviewPath).value(QStringLiteral("params")).toObject().value(QStringLiteral("version")),
              QStringLiteral("3.1.0"));
    QJsonObject params = standIn().lastRequest(sandboxPath).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("passport")), QStringLiteral("store-kc"));
    EXPECT_EQ(params.value(QStringLiteral("is_restore")), QStringLiteral("1"));
    // Gives the answer time to come in, so that the empty list below means it was left unread and
    // not that it was still on its way.
    testsupport::spin(150);
    EXPECT_TRUE(KPPurchaseManager_SandBox::shareInstance().privileges_sandbox().isEmpty());
    // In review the token is not renewed; the two paths exclude each other.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/token")), 0);

    // Later launches: the record's store passport.
    setFirstLaunch(false);
    user().userInfo()->passport_sandbox = QStringLiteral("store-a");
    user().saveUserInfo();
    launch();
    KPRights::checkIfInReviewStage(user());
    ASSERT_TRUE(testsupport::waitUntil([&] { return KPRights::isVIP(user()); }, 8000));
    params = standIn().lastRequest(sandboxPath).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("passport")), QStringLiteral("store-a"));
    EXPECT_EQ(params.value(QStringLiteral("is_restore")), QStringLiteral("0"));

    // No store passport in the record: the keychain's, once a restore or purchase happened.
    user().userInfo()->passport_sandbox = QString();
    // Saved before the restart, because the check works from the record that the restart restores.
    user().saveUserInfo();
    launch();
    KPRights::checkIfInReviewStage(user());
    // This is the third check of the test. Its answer is the last thing that can be waited for, as
    // no request for rights should follow; the pause leaves time for a wrong one, and the count
    // stays at 2.
    testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/v3/app/version/ios/is_approved/")) == 3; });
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(sandboxPath), 2);
    // The flag is kept through the restart and opens the way to the keychain's passport, which the
    // same check left alone a moment ago.
    KPPurchaseManager_SandBox::setIsPurchased(true);
    launch();
    KPRights::checkIfInReviewStage(user());
    ASSERT_TRUE(testsupport::waitUntil([&] { return KPRights::coinCount(user()) == 40; }, 8000));
    // The passport found in the keychain is also put into the record.
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("store-kc"));

    // Not in review: the session is renewed instead.
    control(QStringLiteral("review"), QJsonObject{{QStringLiteral("approved"), false}});
    launch();
    KPRights::checkIfInReviewStage(user());
    // A count of 1 covers the four checks made in review as well: none of them renewed the
    // session.
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return standIn().requestCount(QStringLiteral("/api/user/login/token")) == 1; }, 8000));
    EXPECT_FALSE(user().isReviewStage());
}

// Without a usable answer the app must behave as it does outside review. Otherwise a service in
// trouble would hide a user's real rights and stop renewals.
TEST_F(SessionTest, FailedReviewStageCheckLeavesTheReviewOffAndRenews)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // The answer prepared here would say in review, so ending up outside review shows that the
    // failed status was respected and the contents were not used.
    control(QStringLiteral("review"), QJsonObject{{QStringLiteral("approved"), true}});
    fault(QStringLiteral("app/version/ios/is_approved"), 500, QStringLiteral("busy"));
    KPRights::checkIfInReviewStage(user());
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return standIn().requestCount(QStringLiteral("/api/user/login/token")) == 1; }, 8000));
    EXPECT_FALSE(user().isReviewStage());

    // A transport failure: the catalogue root leads nowhere.
    const QByteArray saved = qgetenv("KP_CATALOGUE_ROOT");
    qputenv("KP_CATALOGUE_ROOT", QStringLiteral("http://127.0.0.1:%1/v3/").arg(standIn().closingPort()).toUtf8());
    KPRights::checkIfInReviewStage(user());
    // Kept in a variable instead of asserted at once. A failed ASSERT would leave the test here,
    // and the changed address would stay in the environment for the tests that follow.
    const bool renewed = testsupport::waitUntil(
        [] { return standIn().requestCount(QStringLiteral("/api/user/login/token")) == 2; }, 8000);
    qputenv("KP_CATALOGUE_ROOT", saved);
    EXPECT_TRUE(renewed);
    EXPECT_FALSE(user().isReviewStage());
    EXPECT_TRUE(user().isLogin());
}

// The device is registered when its token arrives, again at log-in with the passport, and once
// more when push is turned off. Without a token nothing is sent and the preference stays off.
TEST_F(SessionTest, PushTokenIsRegisteredWithThePassportAndThePreference)
{
    const QString devices = QStringLiteral("/v1/devices/");
    user().initializeUserInfo();
    user().updateDeviceTokenWithPushIsOpen(true);
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(devices), 0);  // no token yet
    EXPECT_FALSE(KPAppSetting::isOpenPush());

    // The 16 bytes become 32 lower-case digits. The text is stored in the preferences as well,
    // which lets a later start know it without a new registration.
    user().addDeviceToken(QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    EXPECT_EQ(user().deviceToken(), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("device_token")),
              QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    EXPECT_TRUE(KPAppSetting::isOpenPush());
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(devices) == 1; }, 8000));
    const QJsonObject body = standIn().lastRequest(devices).value(QStringLiteral("json")).toObject();
    // Compares the whole body, so a field too many or too few fails as well. The passport is sent
    // empty before log-in. The last field runs against its name: "0" goes with push on, and "1" is
    // sent below once push is off.
    EXPECT_EQ(body, (QJsonObject{{QStringLiteral("deviceToken"), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9")},
                                 {QStringLiteral("passport"), QStringLiteral("")},
                                 {QStringLiteral("poid"), QStringLiteral("2")},
                                 {QStringLiteral("appVersion"), QStringLiteral("3.1.0")},
                                 {QStringLiteral("plat"), QStringLiteral("0")},
                                 {QStringLiteral("channel"), QStringLiteral("0001")},
                                 {QStringLiteral("isRevPushMsg"), QStringLiteral("0")}}));

    // A log-in sends it again with the new passport.
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(devices) == 2; }, 8000));
    EXPECT_EQ(standIn().lastRequest(devices).value(QStringLiteral("json")).toObject().value(QStringLiteral("passport")),
              kPassport);

    // Registration failed later: push off, and the service is told.
    launch();
    // The token came from the preferences, so the next call can still tell the service which
    // device to switch off.
    EXPECT_EQ(user().deviceToken(), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    user().deleteDeviceToken();
    EXPECT_FALSE(KPAppSetting::isOpenPush());
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(devices) == 3; }, 8000));
    EXPECT_EQ(
        standIn().lastRequest(devices).value(QStringLiteral("json")).toObject().value(QStringLiteral("isRevPushMsg")),
        QStringLiteral("1"));
}

TEST_F(SessionTest, TokenTextKeepsOnlyTheHexadecimalDigits)
{
    // As the platform describes a token object: groups between angle brackets.
    user().addDeviceToken(QByteArray::fromHex("deadbeef01"));
    // Five bytes show the grouping: four form the first group and the fifth stands alone after a
    // space. The stored text drops brackets and space, leaving ten digits.
    EXPECT_EQ(platform::PushRegistrar::tokenDescription(QByteArray::fromHex("deadbeef01")),
              QStringLiteral("<deadbeef 01>"));
    EXPECT_EQ(user().deviceToken(), QStringLiteral("deadbeef01"));
}

TEST_F(SessionTest, UserInfoChangesAreAnnounced)
{
    // Set up before the first restore, which is announced as well even though there is only a
    // blank record to restore.
    QSignalSpy spy(&user(), &KPUser::userInfoChanged);
    user().initializeUserInfo();
    ASSERT_EQ(spy.count(), 1);
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    ASSERT_EQ(spy.count(), 2);
    // The first index picks the second announcement, the sign-in; the second picks its second
    // argument, the record now in force, which follows the one it replaced.
    const auto now = spy.at(1).at(1).value<std::shared_ptr<KPUserInfo>>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->passport, kPassport);
    user().logout();
    EXPECT_EQ(spy.count(), 3);
}

}  // namespace

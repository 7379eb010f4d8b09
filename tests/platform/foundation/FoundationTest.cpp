/*
 * Checks the base layer the client stands on: services and their lifetime, the virtual clock,
 * stored archives and preferences, file modes, pictures decoded ahead, module loading and
 * notifications. These parts are largely process-wide, so tests reach them through static calls,
 * and the fixture's relaunch() makes stored state come back from its files instead of from memory.
 * Time moves by Clock::advance, in milliseconds, while Dispatch::after and Timer take seconds.
 * Tests of damaged or closed files follow one path: write the bytes, load them under a LogCapture,
 * then compare the log, the files left behind and their contents. The global pointers must be set
 * before the services that write through them are destroyed.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <atomic>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

using FoundationTest = testsupport::Test;

// Destructors cannot be handed the test's local vector, so they reach it through this pointer.
// Both write through it unchecked: it has to be set whenever a First or Second is destroyed.
std::vector<int>* g_destroyed = nullptr;
struct First {
    ~First() { g_destroyed->push_back(1); }
};
// Asking for First inside the constructor nests the two: Second is requested first, but First is
// complete before Second is. That makes the order of completion differ from the order of request.
struct Second {
    Second() { platform::Services::get<First>(); }
    ~Second() { g_destroyed->push_back(2); }
};

TEST_F(FoundationTest, ServicesAreMadeOnceAndDestroyedNewestFirst)
{
    std::vector<int> destroyed;
    g_destroyed = &destroyed;
    Second& second = platform::Services::get<Second>();
    EXPECT_EQ(&second, &platform::Services::get<Second>());
    // The test did not ask for First itself; it exists because Second's constructor did.
    EXPECT_TRUE(platform::Services::has<First>());
    platform::Services::reset();
    // First was finished being made before Second, so it goes last.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
    // Asking with has() does not make the service again, unlike get().
    EXPECT_FALSE(platform::Services::has<First>());
    // The vector is about to leave scope, so the pointer must not outlive it.
    g_destroyed = nullptr;
}

// A service that says whether it ended while work of the global pool used it.
std::atomic<bool>* g_endedInUse = nullptr;
// The destructor copies its flag out to the test, because the service's own memory cannot be read
// once it is gone.
struct UsedByAWorker {
    std::atomic<bool> inUse{false};
    ~UsedByAWorker() { *g_endedInUse = inUse.load(); }
};

// Work of the global pool uses services (the start's preparation reads the keychain and
// the bundle's strings, a worker sizes the caches): the services end after it, at a
// reset as at the application's end, where Qt waits for that pool only afterwards.
TEST_F(FoundationTest, ServicesEndOnlyOnceTheGlobalPoolsWorkIsDone)
{
    std::atomic<bool> endedInUse{false};
    g_endedInUse = &endedInUse;
    // Made here before the work is queued, so the worker only uses the reference and does not
    // create the service itself.
    UsedByAWorker& service = platform::Services::get<UsedByAWorker>();
    std::atomic<bool> started{false};
    platform::Dispatch::globalAsync([&service, &started] {
        service.inUse = true;
        started = true;
        // Keeps the work running well into the reset below. A reset that did not wait would
        // destroy the service while inUse is still true, and endedInUse would become true.
        QThread::msleep(300);
        service.inUse = false;
    });
    // Without this wait the reset could come before the worker had begun, and the test would pass
    // with no overlap at all.
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    platform::Services::reset();
    EXPECT_FALSE(endedInUse.load());
    EXPECT_FALSE(platform::Services::has<UsedByAWorker>());
    // The work holds references to locals of this test, so none of it may still be running when
    // they go out of scope.
    QThreadPool::globalInstance()->waitForDone();
    g_endedInUse = nullptr;
}

TEST_F(FoundationTest, VirtualClockRunsDelayedCallsInDueOrderOnlyWhenAdvanced)
{
    std::vector<int> order;
    QObject context;
    // Queued with the later one first, so running in the order of the calls would give 2, 1 and
    // not the expected 1, 2.
    platform::Dispatch::after(2.0, &context, [&] { order.push_back(2); });
    platform::Dispatch::after(1.0, &context, [&] { order.push_back(1); });
    // 99 and 98 mark calls that must not run: one is cancelled, the other loses its context object
    // before it is due. Either would show up in order.
    const auto cancelled = platform::Dispatch::after(1.5, &context, [&] { order.push_back(99); });
    platform::Dispatch::cancel(cancelled);
    {
        QObject shortLived;
        platform::Dispatch::after(0.5, &shortLived, [&] { order.push_back(98); });
    }
    // One millisecond short of the first call, due at 1000.
    platform::Clock::advance(999);
    EXPECT_TRUE(order.empty());
    const qint64 before = platform::Clock::now();
    // 999 + 1001 = 2000, exactly when the second call is due, so a call runs at its very moment
    // and not only after it. One advance runs both.
    platform::Clock::advance(1001);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(platform::Clock::now(), before + 1001);
}

TEST_F(FoundationTest, LeavingVirtualTimeDropsItsPendingCalls)
{
    // One test's leftovers must not fire in the next test's time line.
    int ran = 0;
    QObject context;
    platform::Dispatch::after(1.0, &context, [&] { ++ran; });
    // Leaving virtual time is what drops the call; entering it again must not bring the call back.
    platform::Clock::setVirtual(false);
    platform::Clock::setVirtual(true);
    EXPECT_EQ(platform::Clock::pendingCount(), 0);
    // Ten minutes, far past the one second the call was waiting for.
    platform::Clock::advance(600000);
    EXPECT_EQ(ran, 0);
}

TEST_F(FoundationTest, VirtualWallClockStandsStillUntilAdvanced)
{
    const QDateTime first = platform::Clock::currentDateTime();
    // Lets real time pass, which must not show in the virtual wall clock.
    testsupport::spin(5);
    EXPECT_EQ(platform::Clock::currentDateTime(), first);
    platform::Clock::advance(90000);
    EXPECT_EQ(platform::Clock::currentDateTime(), first.addSecs(90));
}

TEST_F(FoundationTest, RepeatingTimerFiresEachIntervalUntilStopped)
{
    platform::Timer timer;
    int fired = 0;
    QObject::connect(&timer, &platform::Timer::fired, &timer, [&] { ++fired; });
    timer.start(5.0, true);
    // Rounds fall due at 5, 10 and 15 seconds, so a single advance of 16 seconds has to fire three
    // times, not once for the whole jump.
    platform::Clock::advance(16000);
    EXPECT_EQ(fired, 3);
    timer.stop();
    // Left running, the timer would fire four more times, at 20, 25, 30 and 35 seconds.
    platform::Clock::advance(20000);
    EXPECT_EQ(fired, 3);
}

TEST_F(FoundationTest, KeyedArchiveRoundTripsEveryKindOfValue)
{
    // The 123 milliseconds show that a date keeps its fraction of a second.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1418547600123, QTimeZone::utc());
    // The values are chosen for what could get lost: 1 << 40 does not fit in 32 bits, and the
    // bytes begin with a null, so their length is given explicitly instead of being found by a
    // search for the end.
    QVariantMap root{
        {QStringLiteral("text"), QStringLiteral("中文 text")},
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qint64(1) << 40},
        {QStringLiteral("negative"), -12},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), date},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("a")}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    const QString path = platform::Paths::documentsFolder() + QStringLiteral("/a.plist");
    ASSERT_TRUE(platform::KeyedArchive::write(path, root));
    const auto back = platform::KeyedArchive::read(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value(QStringLiteral("text")).toString(), QStringLiteral("中文 text"));
    EXPECT_TRUE(back->value(QStringLiteral("flag")).toBool());
    EXPECT_EQ(back->value(QStringLiteral("count")).toLongLong(), qint64(1) << 40);
    EXPECT_EQ(back->value(QStringLiteral("negative")).toLongLong(), -12);
    EXPECT_DOUBLE_EQ(back->value(QStringLiteral("real")).toDouble(), 2.5);
    EXPECT_EQ(back->value(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(back->value(QStringLiteral("date")).toDateTime(), date);
    EXPECT_EQ(back->value(QStringLiteral("list")).toList().value(1).toString(), QStringLiteral("a"));
    EXPECT_EQ(back->value(QStringLiteral("map")).toMap().value(QStringLiteral("k")).toString(), QStringLiteral("v"));
}

TEST_F(FoundationTest, DamagedOrMissingArchiveReadsAsAbsent)
{
    const QString path = platform::Paths::documentsFolder() + QStringLiteral("/b.plist");
    // No file has been written yet, so this is the missing case; the loop covers the damaged ones.
    EXPECT_FALSE(platform::KeyedArchive::read(path).has_value());
    // Damage is made from a sound archive: cut in half, or its first eight bytes followed by bytes
    // of 0xff. "bplist00" alone is the header of a binary property list with nothing behind it.
    QByteArray good = platform::KeyedArchive::encode({{QStringLiteral("k"), QStringLiteral("v")}});
    for (const QByteArray& bad : {QByteArray("not a plist"), good.left(good.size() / 2), QByteArray("bplist00"),
                                  good.left(8) + QByteArray(64, '\xff')}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad);
        file.close();
        // Damage gives no value at all rather than an empty map, so a caller can tell it from an
        // archive that holds nothing.
        EXPECT_FALSE(platform::KeyedArchive::read(path).has_value());
    }
}

TEST_F(FoundationTest, UserDefaultsSurviveARelaunch)
{
    platform::UserDefaults::standard().setValue(QStringLiteral("APP_PREFERENCE_NETWORK"), true);
    // A key with a slash has to come back, and be removable, under exactly the name it was set
    // with.
    platform::UserDefaults::standard().setValue(QStringLiteral("a/b"), QStringLiteral("slash"));
    // Without the relaunch the values could come from memory and would prove nothing about the
    // file.
    relaunch();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("APP_PREFERENCE_NETWORK")));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("a/b")), QStringLiteral("slash"));
    platform::UserDefaults::standard().removeObject(QStringLiteral("a/b"));
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QStringLiteral("a/b")));
}

// Setting what the file already holds leaves the file alone (it is rewritten through a
// new file, so a rewrite changes its inode); a changed value still reaches the file.
TEST_F(FoundationTest, UserDefaultsRewriteTheFileOnlyForAChange)
{
    // Asks for the path anew on each call and gives 0 if the file cannot be examined.
    const auto inode = [] {
        struct stat info {};
        return ::stat(QFile::encodeName(platform::UserDefaults::standard().filePath()).constData(), &info) == 0
            ? info.st_ino
            : ino_t(0);
    };
    platform::UserDefaults::standard().setBool(QStringLiteral("flag"), true);
    platform::UserDefaults::standard().setValue(QStringLiteral("count"), 5);
    platform::UserDefaults::standard().setValue(QStringLiteral("name"), QStringLiteral("a"));
    relaunch();  // read back from the file, as text
    const ino_t before = inode();
    // The stored values are text by now, while these calls pass a bool and an int. The comparison
    // has to see "5" and 5 as the same value, or each start would rewrite the file.
    platform::UserDefaults::standard().setBool(QStringLiteral("flag"), true);
    platform::UserDefaults::standard().setValue(QStringLiteral("count"), 5);
    platform::UserDefaults::standard().setValue(QStringLiteral("name"), QStringLiteral("a"));
    // Removing a key that is not there is no change either.
    platform::UserDefaults::standard().removeObject(QStringLiteral("absent"));
    EXPECT_EQ(inode(), before);
    platform::UserDefaults::standard().setBool(QStringLiteral("flag"), false);
    // The old file exists until the new one replaces it, so the two cannot share an inode number
    // and a rewrite is certain to show.
    EXPECT_NE(inode(), before);
    // The same number as text: whether or not this is written, integerForKey must still read 5
    // after the relaunch.
    platform::UserDefaults::standard().setValue(QStringLiteral("count"), QStringLiteral("5"));
    relaunch();
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("count")), 5);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("name")), QStringLiteral("a"));
}

TEST_F(FoundationTest, PlainFileNames)
{
    // Only "." and ".." are special, so "..." counts as plain, and so does a name with a space. An
    // empty name, either kind of slash and a line break are refused.
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"13800138000", true}, {"user name", true}, {"", false}, {".", false}, {"..", false},
                 {"a/b", false}, {"a\\b", false}, {"a\nb", false}, {"...", true}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::Paths::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
}

// QFileInfo also reports what the current user may do, in separate bits. The mask leaves the
// owner, group and other bits, so the result can be compared with a set written out by hand.
QFile::Permissions modeOf(const QString& path)
{
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).permissions() & all;
}

TEST_F(FoundationTest, TheRootAndWhatIsMadeUnderItAreTheOwnersOnly)
{
    using platform::Paths;
    const QFile::Permissions folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;
    // As an earlier version left them: everything open to everyone for reading.
    const QFile::Permissions open = folderMode | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Starts from a root that is too open, so the checks below show that an existing folder is
    // tightened and not only that new ones are made right.
    ASSERT_TRUE(QFile::setPermissions(Paths::root(), open));
    ASSERT_TRUE(QDir().mkpath(Paths::root() + QStringLiteral("/Library/Preferences")));
    {
        QFile settings(Paths::root() + QStringLiteral("/Library/Preferences/defaults.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The key in this older file must still be read after the relaunch: tightening the mode
        // must not cost the contents.
        settings.write("[General]\nold=1\n");
        settings.close();
        ASSERT_TRUE(settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    // Several levels are missing at once. Each folder made on the way is checked below, not just
    // the last one.
    const QString deep = Paths::cachesFolder() + QStringLiteral("/Users/a/b");
    ASSERT_TRUE(Paths::ensureFolder(deep));
    ASSERT_TRUE(platform::KeyedArchive::write(deep + QStringLiteral("/userInfo.plist"), {{QStringLiteral("k"), 1}}));
    platform::UserDefaults::standard().setValue(QStringLiteral("lastUserId"), QStringLiteral("a"));
    // Starts the application's state again, so that the root and the preferences file pass through
    // the code that sets their modes.
    relaunch();
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("old")), 1);

    EXPECT_EQ(modeOf(Paths::root()), folderMode);
    for (const QString& folder : {Paths::cachesFolder(), Paths::cachesFolder() + QStringLiteral("/Users"),
                                  Paths::cachesFolder() + QStringLiteral("/Users/a"), deep, Paths::documentsFolder(),
                                  Paths::temporaryFolder(), Paths::keychainFolder()})
        EXPECT_EQ(modeOf(folder), folderMode) << folder.toStdString();
    EXPECT_EQ(modeOf(deep + QStringLiteral("/userInfo.plist")), fileMode);
    EXPECT_EQ(modeOf(platform::UserDefaults::standard().filePath()), fileMode);
}

TEST_F(FoundationTest, SetAsideNeverReusesANameAndSaysWhichFileWentWhereAndWhy)
{
    const QString path = platform::Paths::temporaryFolder() + QStringLiteral("/record");
    QStringList aside;
    const char* const contents[] = {"one", "two", "three"};
    // The same path is filled and set aside three times with no advance of the clock between, so a
    // name made from the clock's time alone would repeat.
    for (const char* bytes : contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A fresh capture each round, so a message from an earlier round cannot satisfy the
        // checks.
        testsupport::LogCapture log;
        aside.append(platform::Paths::setAside(path, QStringLiteral("no record")));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(log.text().contains(path)) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(aside.last())) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QStringLiteral("no record"))) << log.text().toStdString();
    }
    ASSERT_EQ(aside.size(), 3);
    // Each copy keeps what it held: an earlier one is never overwritten.
    for (int i = 0; i < 3; ++i) {
        // The copy stays beside the original under its name plus a suffix, which is also how other
        // tests find such copies.
        EXPECT_TRUE(aside[i].startsWith(path + QStringLiteral(".damaged-"))) << aside[i].toStdString();
        QFile copy(aside[i]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(contents[i]));
    }
    // Setting aside a file that does not exist gives an empty path and logs nothing.
    testsupport::LogCapture log;
    EXPECT_TRUE(platform::Paths::setAside(path, QStringLiteral("no record")).isEmpty());  // nothing there to move
    EXPECT_TRUE(log.text().isEmpty());
}

// A stored archive: missing is no event; one that cannot be opened is said and left as
// it is, whole; a damaged one is set aside with its bytes and said.
TEST_F(FoundationTest, StoredArchivesThatCannotBeOpenedStayAndDamagedOnesAreSetAside)
{
    const QString path = platform::Paths::documentsFolder() + QStringLiteral("/stored.plist");
    const QByteArray good = platform::KeyedArchive::encode({{QStringLiteral("k"), QStringLiteral("v")}});
    // state tells whether the file could be opened, and read whether its contents could be
    // decoded. A damaged file is therefore Open with read false. said is a part of the expected
    // message, null where the log must stay empty.
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;  // nullopt: no file
        bool unreadable;
        platform::StoredFile state;
        bool read;
        bool setAside;
        const char* said;
    } const cases[] = {
        {"missing", std::nullopt, false, platform::StoredFile::Missing, false, false, nullptr},
        {"sound", good, false, platform::StoredFile::Open, true, false, nullptr},
        {"sound but closed to its owner", good, true, platform::StoredFile::Unreadable, false, false, "cannot be read"},
        {"damaged", QByteArray("not a plist"), false, platform::StoredFile::Open, false, true, "not a keyed archive"},
        {"cut short", good.left(good.size() / 2), false, platform::StoredFile::Open, false, true,
         "not a keyed archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir folder(platform::Paths::documentsFolder());
        // Clears the file and the set-aside copies of the case before, so that the count below
        // belongs to this case alone.
        for (const QString& name : folder.entryList({QStringLiteral("stored.plist*")}, QDir::Files))
            folder.remove(name);
        if (c.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
            file.close();
            if (c.unreadable)
                QFile::setPermissions(path, {});
        }
        testsupport::LogCapture log;
        platform::KeyedArchive::Stored stored;
        {
            // Held for the load only; the checks and the change of mode after it run outside this
            // scope.
            testsupport::FileModesBind modes;
            stored = platform::KeyedArchive::load(path);
        }
        EXPECT_EQ(stored.state, c.state);
        EXPECT_EQ(stored.root.has_value(), c.read);
        const QStringList aside = folder.entryList({QStringLiteral("stored.plist.damaged-*")}, QDir::Files);
        EXPECT_EQ(aside.size(), c.setAside ? 1 : 0);
        // The file stays where it was unless it was missing from the start or was set aside.
        EXPECT_EQ(QFileInfo::exists(path), c.bytes.has_value() && !c.setAside);
        if (c.said) {
            EXPECT_TRUE(log.text().contains(path) && log.text().contains(QLatin1String(c.said)))
                << log.text().toStdString();
        } else {
            EXPECT_TRUE(log.text().isEmpty()) << log.text().toStdString();
        }
        // The unreadable case left the file with no permissions; they are given back so that its
        // bytes can be compared below.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (c.bytes && !c.setAside) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), *c.bytes);
        }
        if (c.setAside) {
            // aside.value(0) gives an empty string when there is no copy, so the open fails and is
            // reported instead of the index running off the list.
            QFile file(folder.filePath(aside.value(0)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), *c.bytes);
        }
    }
}

// A damaged preferences file is set aside before anything is written over it, and the
// keys that could still be read go on in a new one.
TEST_F(FoundationTest, DamagedUserDefaultsAreSetAsideAndWhatCanBeReadIsKept)
{
    // Kept as a string, since the UserDefaults object it came from is destroyed in each round.
    const QString path = platform::UserDefaults::standard().filePath();
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList kept;  // keys still there, each with the value "1"
    } const cases[] = {
        {"bytes of nothing", QByteArray(512, '\0'), {}},
        {"garbage", QByteArray("\x01\x02garbage\xff\xfe\nlastUserId"), {}},
        {"garbage after the keys",
         QByteArray("[General]\nlastUserId=1\neverLaunched=1\n") + QByteArray(64, '\0'),
         {QStringLiteral("lastUserId"), QStringLiteral("everLaunched")}},
        {"a section cut short", QByteArray("[General\nlastUserId=1\n"), {QStringLiteral("lastUserId")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir folder = QFileInfo(path).dir();
        for (const QString& name : folder.entryList({QStringLiteral("defaults.ini.damaged-*")}, QDir::Files))
            folder.remove(name);
        // Destroys the preferences object before the damaged bytes are written, so that the next
        // standard() has to load them. The block below closes the file, which flushes it, before
        // that load.
        platform::Services::reset();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        // Must exist before standard() is called, since loading is what finds the damage and
        // reports it.
        testsupport::LogCapture log;
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        for (const QString& key : c.kept)
            EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("1")) << key.toStdString();
        // The first write after the damage. It has to go to the new file: the copy is compared
        // with the original bytes below.
        defaults.setValue(QStringLiteral("written"), QStringLiteral("after"));
        const QStringList aside = folder.entryList({QStringLiteral("defaults.ini.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile copy(folder.filePath(aside.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Every byte is kept, including those that could not be understood.
        EXPECT_EQ(copy.readAll(), c.bytes);
        EXPECT_TRUE(log.text().contains(path) && log.text().contains(folder.filePath(aside.first())))
            << log.text().toStdString();
        // Shows that the new file is sound: both the written key and the rescued ones are read
        // back from it.
        relaunch();
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("written")), QStringLiteral("after"));
        for (const QString& key : c.kept)
            EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key), QStringLiteral("1")) << key.toStdString();
    }
}

// A preferences file that cannot be read, through its own mode or its folder's, is said
// and left as it is, its mode too: nothing is written over it, and a later start that can
// read it finds every key.
TEST_F(FoundationTest, UserDefaultsThatCannotBeReadAreSaidAndLeftAsTheyAre)
{
    // Creates the file that is then closed to reading, with a key to look for afterwards.
    platform::UserDefaults::standard().setValue(QStringLiteral("lastUserId"), QStringLiteral("13800000000"));
    const QString path = platform::UserDefaults::standard().filePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // First the file itself is closed, then the folder around it, which makes the file unreachable
    // although its own mode is unchanged.
    for (const QString& closed : {path, QFileInfo(path).path()}) {
        SCOPED_TRACE(closed.toStdString());
        // Drops the loaded preferences, so that standard() below has to read the file again while
        // it is closed.
        relaunch();
        const QFile::Permissions mode = modeOf(closed);
        ASSERT_TRUE(QFile::setPermissions(closed, {}));
        {
            testsupport::FileModesBind modes;
            testsupport::LogCapture log;
            platform::UserDefaults& defaults = platform::UserDefaults::standard();
            EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
            // The setting works for the rest of this run, though it goes to a file in the
            // temporary folder and not to the closed one.
            defaults.setValue(QStringLiteral("written"), QStringLiteral("meanwhile"));
            EXPECT_EQ(defaults.stringForKey(QStringLiteral("written")), QStringLiteral("meanwhile"));
            // This run's values are the owner's alone too.
            const QStringList unkept =
                QDir(platform::Paths::temporaryFolder()).entryList({QStringLiteral("defaults-*.ini")}, QDir::Files);
            ASSERT_EQ(unkept.size(), 1);
            EXPECT_EQ(modeOf(platform::Paths::temporaryFolder() + QLatin1Char('/') + unkept.first()),
                      QFile::ReadOwner | QFile::WriteOwner);
        }
        // The mode was not quietly repaired: a closed file or folder stays closed until the test
        // opens it.
        EXPECT_EQ(modeOf(closed), QFile::Permissions());
        ASSERT_TRUE(QFile::setPermissions(closed, mode));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        // With the mode restored, this start reads the original file. The old key is back, the
        // value set meanwhile is not merged in, and the run's temporary file is gone.
        relaunch();
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("lastUserId")),
                  QStringLiteral("13800000000"));
        EXPECT_FALSE(platform::UserDefaults::standard().contains(QStringLiteral("written")));
        EXPECT_TRUE(QDir(platform::Paths::temporaryFolder())
                        .entryList({QStringLiteral("defaults-*.ini")}, QDir::Files)
                        .isEmpty());
    }
}

TEST_F(FoundationTest, PreparedPicturesAreHandedOutOnceWithTheFilesPixels)
{
    QStringList paths;
    for (const char* name : {"logo", "placeholder_320_180", "special_topic_placeholder@2x"})
        paths.append(platform::Bundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png")));
    // pathForResource gives an empty string for a resource it cannot find, and a null QString
    // compares equal to an empty one, so this checks that all three were found.
    ASSERT_FALSE(paths.contains(QString()));
    // Taken before, while and after the worker decodes them: always the file's pixels.
    for (int round = 0; round < 20; ++round) {
        QThread* worker = QThread::create([paths] { platform::Bundle::prepareImageFiles(paths); });
        worker->start();
        // Odd rounds let the worker finish first, so the pictures are ready; even rounds ask while
        // it may still be decoding or has not begun.
        if (round % 2)
            worker->wait();
        for (const QString& path : paths)
            EXPECT_EQ(platform::Bundle::imageFile(path), QImage(path)) << path.toStdString();
        // Returns at once in odd rounds. In even ones it is required, as a QThread must not be
        // deleted while it runs.
        worker->wait();
        delete worker;
    }
    // A second asking decodes the file again; a missing file is a null picture.
    platform::Bundle::prepareImageFiles(paths);
    EXPECT_EQ(platform::Bundle::imageFile(paths.first()), QImage(paths.first()));
    EXPECT_EQ(platform::Bundle::imageFile(paths.first()), QImage(paths.first()));
    platform::Bundle::prepareImageFiles({QStringLiteral("/nonexistent/picture.png")});
    EXPECT_TRUE(platform::Bundle::imageFile(QStringLiteral("/nonexistent/picture.png")).isNull());
}

TEST_F(FoundationTest, ExpectedPicturesDecodedByTwoWorkersAreKeptUntilTakenOrExpectedAnew)
{
    // Files whose pixels change after they are decoded ahead: a picture taken with the old
    // pixels came from the decoding ahead, one with the new pixels was read again.
    QTemporaryDir dir;
    QStringList paths;
    // Overwrites the file with a small picture of one colour, so that its colour tells when the
    // file was read.
    auto write = [](const QString& path, QColor colour) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(colour);
        return image.save(path);
    };
    for (int i = 0; i < 4; ++i) {
        paths.append(dir.filePath(QStringLiteral("picture%1.png").arg(i)));
        ASSERT_TRUE(write(paths.last(), Qt::red));
    }
    // Read back from the file, so it went through the same decoding as the pictures it is compared
    // with.
    const QImage red(paths.first());
    // Has to come before the workers start, since they decode only paths that are expected.
    platform::Bundle::expectImageFiles(paths);
    // Each worker decodes its own list; neither drops what the other decoded.
    QThread* first = QThread::create([&paths] { platform::Bundle::decodeExpectedImageFiles(paths.mid(0, 2)); });
    QThread* second = QThread::create([&paths] { platform::Bundle::decodeExpectedImageFiles(paths.mid(2)); });
    first->start();
    second->start();
    first->wait();
    second->wait();
    delete first;
    delete second;
    // From here on the files are blue, so red can only come from what the workers decoded.
    for (const QString& path : paths)
        ASSERT_TRUE(write(path, Qt::blue));
    // The first three cover both workers' lists: two from the first and one from the second. The
    // fourth is left untaken for the step below.
    for (const QString& path : paths.mid(0, 3))
        EXPECT_EQ(platform::Bundle::imageFile(path), red) << path.toStdString();
    // Taken once; a picture never taken goes with the next expectation.
    const QImage blue(paths.first());
    EXPECT_EQ(platform::Bundle::imageFile(paths.first()), blue);
    // An empty expectation drops the red picture still held for the last path, so the next request
    // reads the blue file.
    platform::Bundle::expectImageFiles({});
    EXPECT_EQ(platform::Bundle::imageFile(paths.last()), blue);
    // A picture not expected is not decoded ahead.
    platform::Bundle::decodeExpectedImageFiles({paths.first()});
    // Had the call above decoded the file, the blue picture would be handed out here instead of
    // the green one.
    ASSERT_TRUE(write(paths.first(), Qt::green));
    EXPECT_EQ(platform::Bundle::imageFile(paths.first()), QImage(paths.first()));
}

TEST_F(FoundationTest, AModuleThatCannotBeLoadedSaysWhereItWasLookedForAndWhy)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("libcinema-missing.so"));
    const QString notALibrary = dir.filePath(QStringLiteral("libcinema-text.so"));
    // Exists and has a library's name but not its contents, so this candidate fails in the loader,
    // unlike the missing one.
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();
    QString error;
    // Candidates are tried in turn. When none loads, the result is null and the error names each
    // path with its own reason.
    EXPECT_EQ(platform::loadModuleEntry("crypto", {missing, notALibrary}, "cinemaCrypto", &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("crypto: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(missing + QStringLiteral(": no such file"))) << error.toStdString();
    // Only the path is checked here; the reason after it is worded by the system's loader and may
    // differ.
    EXPECT_TRUE(error.contains(notALibrary + QStringLiteral(": "))) << error.toStdString();
}

TEST_F(FoundationTest, NotificationsReachLiveObserversOnly)
{
    int calls = 0;
    // On the heap so that it can be destroyed before the post, while its registration has not been
    // removed by hand.
    auto* gone = new QObject;
    QObject alive;
    // Adds 100 where the live observer adds the posted 1, so a call to the destroyed observer
    // would show as 101 or 100 and could not pass for the expected 1.
    platform::NotificationCenter::defaultCenter().addObserver(QStringLiteral("n"), gone, [&](auto&, auto*) { calls += 100; });
    platform::NotificationCenter::defaultCenter().addObserver(QStringLiteral("n"), &alive, [&](auto& info, auto*) {
        calls += info.value(QStringLiteral("x")).toInt();
    });
    delete gone;
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("n"), nullptr, {{QStringLiteral("x"), 1}});
    EXPECT_EQ(calls, 1);
}

}  // namespace

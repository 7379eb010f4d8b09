/*
 * Exercises the store of watched positions against real files and a controllable test service: a
 * list to show, a queue of positions to send and a queue of deletes to send. Most tests change the
 * store, relaunch so that it reads its files again, and compare the three lists as text. The later
 * ones also make files unreadable, delay or refuse replies and change user, then check which
 * position wins. Order matters throughout: a fault or a hold is set before the request it
 * concerns, and a request is seen to arrive before the next step. The last pair kills a writing
 * process and reads what it left.
 */
#include "service/KPWatchingRecordArchive.h"
#include "service/KPWatchingRecordManager.h"
#include "tests/player/PlayerFixture.h"
#include "tests/support/FileModes.h"

#include "service/KPCacheManage.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/net/ReachabilityManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include <sys/stat.h>

namespace {

using testsupport::PlayerFixture;
using Record = KPWatchingRecordModel;

KPWatchingRecordManager& store()
{
    return KPWatchingRecordManager::shareInstance();
}

// Gives "aid/vid=playedTime" in the list's own order, so one comparison covers membership, order
// and the exact text of the time. A position of "20" from the service therefore differs from a
// local "20.000000". The save time, updatedAt, is not part of the text and has to be checked
// separately.
QStringList keysOf(const QList<Record>& list)
{
    QStringList keys;
    for (const Record& r : list)
        keys << r.aid + QLatin1Char('/') + r.vid + QLatin1Char('=') + r.playedTime;
    return keys;
}

// Builds an entry as the service lists it, with the seconds as text and no update_time. A test
// that needs the two sides compared by time inserts that field itself.
QJsonObject serviceRecord(const QString& aid, const QString& vid, const QString& seconds)
{
    return QJsonObject{{QStringLiteral("aid"), aid}, {QStringLiteral("vid"), vid},
                       {QStringLiteral("episode_time_position"), seconds}};
}

class KPWatchingRecordStoreTest : public PlayerFixture {
protected:
    // A new launch that restores the saved session, as the start-up does.
    static void relaunchWithSession()
    {
        // The store's folder depends on who is signed in, so tests with a user need the session
        // restored before they look at the lists again. The order matters: the relaunch comes
        // first, and the user is then read back from what was saved.
        relaunch();
        KPUser::shareInstance().initializeUserInfo();
    }
};

TEST_F(KPWatchingRecordStoreTest, AddingMovesTheKeyToTheFrontAndQueuesItOnce)
{
    store().addOneRecord(Record("1001", "2001", "10.000000"));
    store().addOneRecord(Record("1002", "2002", "20.000000"));
    store().addOneRecord(Record("1001", "2001", "30.000000"));
    // The two lists run in opposite directions. After 1001, 1002 and 1001 again, the watched list
    // has the newest first (1001 at 30, then 1002), while the send queue has the newest last
    // (1002, then 1001 at 30). The entry of 10 seconds is replaced in both, not kept beside the
    // new one.
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=30.000000", "1002/2002=20.000000"}));
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1002/2002=20.000000", "1001/2001=30.000000"}));

    // A time of 0 or none only takes the key out, and is still queued.
    store().addOneRecord(Record("1002", "2002", "0"));
    store().addOneRecord(Record("1003", "2003", ""));
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=30.000000"}));
    // The queue now holds 1001 at 30, 1002 at "0" and 1003 with no time. The second 1002 entry
    // took the place of the first, which is why the count is three and not four.
    EXPECT_EQ(store().syncAddArray().size(), 3);
}

TEST_F(KPWatchingRecordStoreTest, WhatWasSavedComesBackAndWhatWasRemovedDoesNot)
{
    store().addOneRecord(Record("1001", "2001", "100.000000"));
    store().addOneRecord(Record("1002", "2002", "200.000000"));
    // The watched list is saved by this call, so it comes before the relaunch that has to find
    // both records.
    store().saveRecords();
    relaunch();
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1002/2002=200.000000", "1001/2001=100.000000"}));

    // The last records go through both roads: a time of 0, and a removal.
    store().addOneRecord(Record("1002", "2002", "0"));
    store().saveRecords();
    // No saveRecords follows this removal, so the removal has to reach the files by itself for the
    // relaunch below to find the record gone from the list and waiting in the delete queue.
    store().removeRecordById(QStringLiteral("1001"), QStringLiteral("2001"));
    relaunch();
    EXPECT_TRUE(store().watchingArray().isEmpty());
    EXPECT_EQ(keysOf(store().syncDeleteArray()), QStringList({"1001/2001=100.000000"}));
    // The deleted key's waiting add would bring it back on the service.
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1002/2002=0"}));

    store().removeAllRecords();
    relaunch();
    EXPECT_TRUE(store().watchingArray().isEmpty() && store().syncAddArray().isEmpty()
                && store().syncDeleteArray().isEmpty());
}

TEST(KPWatchingRecordArchiveTest, TheArchiveReadsBackAsTheRecordsWereWritten)
{
    QList<Record> records;
    // Odd rows carry a save time and even rows a null one, so both shapes go through the archive.
    // The ids and times differ from row to row, which makes a mixed-up reference between records
    // show as a mismatch at its index.
    for (int i = 0; i < 300; ++i)
        records.append(Record(QString::number(1000 + i), QStringLiteral("v%1").arg(i),
                              QStringLiteral("%1.250000").arg(i),
                              i % 2 ? QString::number(1718000000000 + i) : QString()));
    // These two rows cover text outside ASCII, an empty vid, a null time and an id longer than
    // fifteen characters.
    records.append(Record(QStringLiteral("专辑-甲"), QStringLiteral(""), QString()));
    records.append(Record(QStringLiteral("a-very-long-album-id-beyond-fifteen"), QStringLiteral("é"), QStringLiteral("0")));
    for (const QList<Record>& list : {QList<Record>(), records}) {
        // The bytes are written by KPWatchingRecordArchive and read by KeyedArchive, so the two
        // have to agree on the format. An empty list must still decode, to a root with no
        // elements, and not fail as a damaged file would.
        const std::optional<QVariantMap> archive =
            platform::KeyedArchive::decode(KPWatchingRecordArchive::encode(list));
        ASSERT_TRUE(archive);
        const QVariantList root = archive->value(QStringLiteral("root")).toList();
        ASSERT_EQ(root.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            EXPECT_EQ(Record::decode(root.at(i).toMap()), list.at(i)) << i;
            // Comparing the raw map as well catches a field that the archive adds, drops or
            // changes in type but that Record::decode would smooth over.
            EXPECT_EQ(root.at(i).toMap(), list.at(i).encode()) << i;
        }
    }
}

TEST_F(KPWatchingRecordStoreTest, ADamagedFileReadsAsEmptyAndEveryDamagedCopyIsKeptAside)
{
    const QString folder = store().folder();
    const char* const files[] = {"watchingRecord.plist", "syncAddRecord.plist", "syncDeleteRecord.plist"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QList<QByteArray> written;
        // There are two kinds of damage: bytes that are no archive, and a well-formed archive
        // whose root is the number 5 instead of a list. Both have to be treated the same way, so
        // decoding without an error is not enough for a file to be accepted.
        for (const QByteArray& bytes : {QByteArray("garbage"), platform::KeyedArchive::encode({{"root", 5}})}) {
            // Empties the other two files, so that after the relaunch the three lists are empty
            // unless the damaged file itself gave something.
            store().removeAllRecords();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            written.append(bytes);
            testsupport::LogCapture log;
            relaunch();
            EXPECT_TRUE(store().watchingArray().isEmpty() && store().syncAddArray().isEmpty()
                        && store().syncDeleteArray().isEmpty());
            EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged"))) << log.text().toStdString();
            // Between them these calls change the watched list, the send queue and the delete
            // queue. Whichever file was damaged is thus in use again before the next round damages
            // it a second time, and the copy set aside has to survive those writes.
            store().addOneRecord(Record("1001", "2001", "5.000000"));
            store().saveRecords();
            store().removeRecordById(QStringLiteral("1001"), QStringLiteral("2001"));
        }
        // The second set-aside left the first one's copy as it was.
        QList<QByteArray> kept;
        const QDir dir(folder);
        for (const QString& aside : dir.entryList({QLatin1String(name) + QStringLiteral(".damaged-*")}, QDir::Files)) {
            QFile file(dir.filePath(aside));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            kept.append(file.readAll());
        }
        // The copies are listed by file name, which need not follow the order of writing, so both
        // sides are sorted. Equality then means exactly one copy for each kind of damage, byte for
        // byte.
        std::sort(kept.begin(), kept.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(kept, written);
        store().removeAllRecords();
    }
    // Elements of another kind are skipped; fields of another kind read as text.
    platform::KeyedArchive::write(folder + QStringLiteral("/watchingRecord.plist"),
                                  {{"root", QVariantList{7, QVariantMap{{"watchingAid", 1001},
                                                                        {"watchingVid", QVariantList{}},
                                                                        {"watchingPlayedTime", "9.5"}}}}});
    relaunch();
    // The element 7 is dropped because it is not a map. In the map, the number 1001 reads as
    // "1001" and the list given for the vid reads as an empty string, which leaves "1001/=9.5".
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/=9.5"}));
}

// A sound file the process cannot open (a wrong mode, its own or its folder's) may hold
// positions the service has not seen: it is said, left where it is and never written
// over, so a later start that can read it sends them.
TEST_F(KPWatchingRecordStoreTest, AFileThatCannotBeOpenedKeepsWhatItHolds)
{
    // Each row says what is closed, which files the log has to name, and what the send queue holds
    // once the files open again. The watched list ends the same in both rows, so it is not part of
    // the table.
    const struct {
        const char* name;
        bool folderClosed;  // else the list's and the queue's files
        QStringList said;
        QStringList queued;  // after the next start that can read them
    } cases[] = {
        {"the files closed",
         false,
         {"watchingRecord.plist", "syncAddRecord.plist"},
         // The position queued meanwhile was kept beside the queue's file, and joins it.
         {"1001/2001=61.000000", "1002/2002=12.000000"}},
        {"the folder closed",
         true,
         {"watchingRecord.plist", "syncAddRecord.plist", "syncDeleteRecord.plist"},
         // Nothing could be written beside it.
         {"1001/2001=61.000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().removeAllRecords();
        store().addOneRecord(Record("1001", "2001", "61.000000"));
        store().saveRecords();
        const QString folder = store().folder();
        const QStringList closed = c.folderClosed ? QStringList{folder}
                                                  : QStringList{folder + QStringLiteral("/watchingRecord.plist"),
                                                                folder + QStringLiteral("/syncAddRecord.plist")};
        QList<QFile::Permissions> modes;
        for (const QString& path : closed) {
            // The modes are remembered by position, since the loop further down puts them back by
            // the same index in closed.
            modes.append(QFileInfo(path).permissions());
            ASSERT_TRUE(QFile::setPermissions(path, {}));
        }
        {
            // Both helpers end with this block, before the modes are put back and the files are
            // read again.
            testsupport::FileModesBind bind;
            testsupport::LogCapture log;
            relaunch();
            // A file that cannot be opened gives an empty list for this run, so 1001 is not shown
            // even though its file still holds it.
            EXPECT_TRUE(store().watchingArray().isEmpty() && store().syncAddArray().isEmpty());
            for (const QString& name : c.said) {
                const QString path = folder + QLatin1Char('/') + name;
                EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
            }
            // This run's changes live in memory.
            store().addOneRecord(Record("1002", "2002", "12.000000"));
            store().saveRecords();
            EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1002/2002=12.000000"}));
        }
        for (qsizetype i = 0; i < closed.size(); ++i)
            ASSERT_TRUE(QFile::setPermissions(closed.at(i), modes.at(i)));
        // Unreadable is not damaged: setting the file aside would leave nothing under its own name
        // for a later start to read, so no such copy may appear here.
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
        relaunch();
        // The watched list comes back as it was before the closed run, with 1001 and without 1002.
        // The position of 1002 survives through the send queue alone, and in the closed folder not
        // at all.
        EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=61.000000"}));
        EXPECT_EQ(keysOf(store().syncAddArray()), c.queued);
    }
}

// The add queue's file cannot be opened, however that came about: a position saved
// meanwhile that the service could not take is kept through later starts without
// touching that file, sent once the service answers (its older position never wins),
// and joins the queue's file once that opens again.
TEST_F(KPWatchingRecordStoreTest, APositionSavedWhileTheQueueCannotBeOpenedIsKeptAndSent)
{
    // Each case pairs an action that makes the queue's file impossible to open with a check that
    // this state still holds. The check runs straight after spoil, and once more when the store
    // has been through several starts, to show that it left the path alone.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
        std::function<bool(const QString& path)> spoiled;  // still as spoil left it
    };
    const Case cases[] = {
        {"permission denied", [](const QString& path) { QFile::setPermissions(path, {}); },
         [](const QString& path) {
             // Looks at the mode bits and does not try to open the file, so the answer does not
             // depend on what the running user may open.
             return QFileInfo(path).isFile()
                    && !(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
         }},
        {"a folder in its place",
         [](const QString& path) {
             QFile::remove(path);
             QDir().mkdir(path);
         },
         [](const QString& path) { return QFileInfo(path).isDir() && QDir(path).isEmpty(); }},
        {"a link to nothing",
         [](const QString& path) {
             // The link's target does not exist. QFileInfo::exists follows the link and says no,
             // while isSymLink looks at the link itself, so the pair recognises a dangling link.
             QFile::remove(path);
             QFile::link(path + QStringLiteral(".gone"), path);
         },
         [](const QString& path) { return QFileInfo(path).isSymLink() && !QFileInfo::exists(path); }},
        {"a named pipe",
         [](const QString& path) {
             // Opening a pipe for reading normally blocks until somebody opens the other end, so a
             // store that opened this path without looking first could hang at its start.
             QFile::remove(path);
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
         },
         [](const QString& path) {
             // lstat reports on the path itself without opening it, so the check cannot block on
             // the pipe.
             struct stat info {};
             return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
         }},
    };
    const QString add = QStringLiteral("/api/film/history/add");
    const QString sync = QStringLiteral("/api/film/myrecords");
    // The fault is used up by one add request. In each case below the first add is refused, the
    // second, sent by the sync, is taken, and the third is refused because the fault is set again
    // before it.
    auto refuseNextAdd = [] {
        control(QStringLiteral("account"), QStringLiteral("fault"), {{"path", "film/history/add"}, {"http", 503}});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request counts checked below start from zero in each case, which needs the service
        // reset first.
        ASSERT_TRUE(standIn().reset());
        relaunch();
        // The case's index makes the passport unique: index 0 gives 40, padded to "0040", and the
        // next gives "0041". Each case therefore works in a user folder that no earlier case of
        // this test has spoiled.
        const QString passport = QStringLiteral("1380000%1").arg(int(&c - cases) + 40, 4, 10, QLatin1Char('0'));
        signIn(passport);
        setServiceRecords(passport, {serviceRecord("1001", "2001", "10")});
        // A queue from before, of another film.
        store().addOneRecord(Record("1002", "2002", "20.000000"));
        const QString path = store().folder() + QStringLiteral("/syncAddRecord.plist");
        const QString kept = path + QStringLiteral(".kept");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // These bytes are the reference for the end of the case, where they are put back if spoil
        // removed the file, and compared if it did not.
        const QByteArray before = file.readAll();
        file.close();
        c.spoil(path);
        // Without this check a spoil that failed would leave a readable queue, and the case would
        // test nothing.
        ASSERT_TRUE(c.spoiled(path));
        {
            testsupport::FileModesBind modes;
            relaunchWithSession();
            // The film 1002 is still in the file but out of reach, so this run starts with an
            // empty send queue.
            EXPECT_TRUE(store().syncAddArray().isEmpty());
            const Record watched("1001", "2001", "754.250000");
            refuseNextAdd();
            store().addOneRecord(watched);
            store().saveRecords();
            store().uploadWatchingRecordToServer(watched);
            ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(add) == 1; }));
            // The count rises when the request arrives, not when its refusal has been handled
            // here. The short wait lets the reply land before the relaunch drops the store's
            // memory.
            testsupport::spin(100);

            relaunchWithSession();
            // The queue's own file is still closed, so this record can only come from what was
            // kept beside it. The film 1002 stays missing for the same reason as before.
            EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1001/2001=754.250000"}));
            store().updateWatchingRecordsFromServer();
            ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().isEmpty(); }));
            // The service's list says 10 for this film. The waiting 754.25 is sent and also stays
            // on show.
            EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=754.250000"}));
            EXPECT_EQ(forms(add).last().value("time").toString(), QStringLiteral("754"));
            // The service has it: a later start's sync agrees.
            relaunchWithSession();
            store().updateWatchingRecordsFromServer();
            // The first sync was asked in the previous start. This second one replaces the local
            // "754.250000" with the service's own "754", which proves that the service stored the
            // position.
            ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(sync) == 2; }));
            ASSERT_TRUE(testsupport::waitUntil(
                [] { return keysOf(store().watchingArray()) == QStringList({"1001/2001=754"}); }));

            // Another one waits while the file still cannot be opened.
            refuseNextAdd();
            store().addOneRecord(Record("1003", "2003", "33.000000"));
            store().uploadWatchingRecordToServer(Record("1003", "2003", "33.000000"));
            // The third add in this case: the first was refused, the second came from the sync,
            // and this one is refused again so that 1003 has to wait.
            ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(add) == 3; }));
            testsupport::spin(100);
            relaunchWithSession();
            EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1003/2003=33.000000"}));
        }
        EXPECT_TRUE(c.spoiled(path));
        EXPECT_TRUE(QFileInfo::exists(kept));

        // The file opens again, as it was: what was kept beside it joins it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (QFileInfo(path).isDir())
            QDir().rmdir(path);
        if (!QFileInfo(path).isFile()) {
            QFile::remove(path);
            QFile restored(path);
            ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
            restored.write(before);
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        relaunchWithSession();
        // The entry from the file comes first and the kept one joins behind it. The film 1001 is
        // absent because the service took it earlier.
        EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1002/2002=20.000000", "1003/2003=33.000000"}));
        EXPECT_FALSE(QFileInfo::exists(kept));
        relaunchWithSession();
        // A second start gives the same queue, so the kept record was moved into the file and not
        // merely merged in memory or added again.
        EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1002/2002=20.000000", "1003/2003=33.000000"}));
        signOut();
    }
}

// The service answers the start's sync late, with the list it had before it took a
// position saved meanwhile: that older position does not win.
TEST_F(KPWatchingRecordStoreTest, APositionTheServiceTookWhileTheSyncWasOutIsNotUndone)
{
    const QString passport = QStringLiteral("13800000060");
    signIn(passport);
    setServiceRecords(passport, {serviceRecord("1001", "2001", "10"), serviceRecord("1002", "2002", "20")});
    // The hold delays the reply by 800 ms after the service has worked out its list, so the reply
    // carries 10 for film 1001 however soon the new position arrives. The JSON travels inside a
    // query string, which is why it is percent-encoded.
    const QJsonObject hold{{QStringLiteral("path"), QStringLiteral("/api/film/myrecords")},
                           {QStringLiteral("after"), 800}};
    (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(
                                            QString::fromUtf8(QJsonDocument(hold).toJson(QJsonDocument::Compact)))));
    store().updateWatchingRecordsFromServer();
    // The new position may only be saved once the sync has reached the service; otherwise the sync
    // could already answer with it and there would be no stale value to resist.
    ASSERT_TRUE(
        testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/myrecords")) == 1; }));
    const Record watched("1001", "2001", "300.000000");
    store().addOneRecord(watched);
    store().saveRecords();
    store().uploadWatchingRecordToServer(watched);
    // An empty queue means the service has taken 300 while the sync is still out. From here on the
    // queue no longer protects the position, so the store has to know by other means that the
    // reply is out of date.
    ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().isEmpty(); }));
    // The film 1002 exists only on the service, so a size of two shows that the late reply has
    // been applied.
    ASSERT_TRUE(testsupport::waitUntil([] { return store().watchingArray().size() == 2; }, 3000));
    // Leaves time for a second change to the list after the reply, which the comparison would then
    // show.
    testsupport::spin(900);
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=300.000000", "1002/2002=20"}));
    relaunchWithSession();
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=300.000000", "1002/2002=20"}));
}

TEST_F(KPWatchingRecordStoreTest, EachSessionHasItsOwnList)
{
    store().addOneRecord(Record("1001", "2001", "11.000000"));
    store().saveRecords();
    const QString deviceFolder = store().folder();

    signIn(QStringLiteral("13800000001"));
    EXPECT_NE(store().folder(), deviceFolder);
    // Positions made while signed out stay with the device; they are not carried over into the
    // list of the user who signs in.
    EXPECT_TRUE(store().watchingArray().isEmpty());
    store().addOneRecord(Record("1002", "2002", "22.000000"));
    store().saveRecords();

    signOut();
    // Nothing is relaunched here: the change of user alone has to switch the store to the other
    // folder's list, in both directions.
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1001/2001=11.000000"}));
    signIn(QStringLiteral("13800000001"));
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1002/2002=22.000000"}));
}

TEST_F(KPWatchingRecordStoreTest, UploadSendsTheIdsAsTextAndWholeSeconds)
{
    signIn(QStringLiteral("13800000002"));
    struct Case {
        const char* aid;
        const char* vid;
        const char* time;
        const char* sent;  // nullptr: nothing is sent
    };
    // The seconds are cut, not rounded: 754.25 gives 754 and 61.9 gives 61. A position of 0.6 cuts
    // to 0 and is not sent, and neither is one with an empty vid. The last row has a letter, a
    // dash and a space in its ids, so they cannot be handled as numbers.
    const Case cases[] = {
        {"1001", "2001", "754.250000", "754"},
        {"1032", "1032007", "0.600000", nullptr},
        {"1033", "", "80.000000", nullptr},
        {"a-7", "v 9", "61.9", "61"},
    };
    for (const Case& c : cases) {
        const Record record(QString::fromUtf8(c.aid), QString::fromUtf8(c.vid), QString::fromUtf8(c.time));
        store().addOneRecord(record);
        store().uploadWatchingRecordToServer(record);
    }
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/history/add")) == 2; }));
    QStringList sent;
    for (const QJsonObject& form : forms(QStringLiteral("/api/film/history/add"))) {
        EXPECT_EQ(form.value("passport").toString(), QStringLiteral("13800000002"));
        sent << form.value("aid").toString() + QLatin1Char('/') + form.value("vid").toString() + QLatin1Char('=')
                + form.value("time").toString();
    }
    // The uploads run side by side and may arrive in either order, so the comparison is made on
    // sorted text.
    sent.sort();
    EXPECT_EQ(sent, QStringList({"1001/2001=754", "a-7/v 9=61"}));
    // What the service took leaves the queue; the rest waits.
    ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().size() == 2; }));
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1032/1032007=0.600000", "1033/=80.000000"}));

    // Signed out, nothing leaves the device.
    signOut();
    store().uploadWatchingRecordToServer(Record("1001", "2001", "99.000000"));
    // There is no event to wait for when nothing should happen, so the test gives a request time
    // to appear and then checks that the count is still two.
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/history/add")), 2);
}

TEST_F(KPWatchingRecordStoreTest, ServiceDeleteEndsInExactlyOneCallback)
{
    signIn(QStringLiteral("13800000003"));
    store().addOneRecord(Record("1001", "2002", "30.000000"));
    store().addOneRecord(Record("1005", "2005", "50.000000"));
    store().saveRecords();

    struct Outcome {
        int successes = 0;
        int failures = 0;
        platform::Error error;
    };
    // Runs one delete to its end and returns a copy of the outcome. The callbacks share ownership
    // of the counters, so one that came after the return would still write to live memory. The
    // extra 100 ms after the first callback is there to catch a second one.
    auto run = [](const QString& aid, const QString& vid) {
        auto outcome = std::make_shared<Outcome>();
        store().deleteOneWatchingRecordFromServerRecordByAid(
            aid, vid, [outcome] { ++outcome->successes; },
            [outcome](const platform::Error& e) {
                ++outcome->failures;
                outcome->error = e;
            });
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->successes + outcome->failures > 0; }));
        testsupport::spin(100);
        EXPECT_EQ(outcome->successes + outcome->failures, 1);
        return *outcome;
    };

    EXPECT_EQ(run(QStringLiteral("1001"), QStringLiteral("2002")).successes, 1);
    // The pair is sent with the vid before the aid, joined by a bar, the reverse of the order in
    // which the method takes them.
    EXPECT_EQ(forms(QStringLiteral("/api/film/history/delete")).last().value("vs").toString(), QStringLiteral("2002|1001"));
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1005/2005=50.000000"}));
    // Confirmed by the service: nothing of the key waits any more.
    EXPECT_TRUE(store().syncDeleteArray().isEmpty());
    // The position of 1001 that was waiting to be sent is dropped along with the film. Sending it
    // after the delete would put the film back on the service. The entry for 1005 is untouched.
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1005/2005=50.000000"}));

    EXPECT_EQ(run(QStringLiteral("1009"), QStringLiteral("2009")).successes, 1);  // not here: nothing changes
    EXPECT_EQ(store().watchingArray().size(), 1);

    // This fault is a reply whose own status says 500, not a broken request, and its statusText
    // has to reach the caller as the error's description. The film stays in the list, since the
    // service did not delete it.
    control(QStringLiteral("account"), QStringLiteral("fault"),
            {{"path", "film/history/delete"}, {"status", 500}, {"statusText", "删除失败"}});
    const Outcome refused = run(QStringLiteral("1005"), QStringLiteral("2005"));
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.error.localizedDescription(), QStringLiteral("删除失败"));
    EXPECT_EQ(store().watchingArray().size(), 1);

    // An empty aid still ends in one failure callback, with code 1, so a caller waiting for an
    // answer is not left without one.
    const Outcome empty = run(QString(), QStringLiteral("2005"));
    EXPECT_EQ(empty.failures, 1);
    EXPECT_EQ(empty.error.code(), 1);
    relaunchWithSession();
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1005/2005=50.000000"}));
}

// The service answers a delete once another user has signed in: the answer is about
// the lists of the one who asked, not the new user's position of the same film.
TEST_F(KPWatchingRecordStoreTest, ADeleteAnsweredAfterAChangeOfUserActsOnTheUserWhoAsked)
{
    const QString asker = QStringLiteral("13800000011");
    signIn(asker);
    store().addOneRecord(Record("1001", "2001", "30.000000"));
    store().addOneRecord(Record("1002", "2002", "40.000000"));
    store().saveRecords();
    // The reply is held for 600 ms, long enough for the other user to sign in and save positions
    // before it lands.
    const QJsonObject hold{{QStringLiteral("path"), QStringLiteral("/api/film/history/delete")},
                           {QStringLiteral("after"), 600}};
    (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(
                                            QString::fromUtf8(QJsonDocument(hold).toJson(QJsonDocument::Compact)))));
    bool deleted = false;
    store().deleteOneWatchingRecordFromServerRecordByAid(QStringLiteral("1001"), QStringLiteral("2001"),
                                                         [&] { deleted = true; }, {});
    // The request has to leave under the asker's session, so the change of user waits until it has
    // arrived.
    ASSERT_TRUE(
        testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/history/delete")) == 1; }));

    // Another user, who watched the same film, with positions not yet sent.
    signIn(QStringLiteral("13800000012"));
    store().addOneRecord(Record("1001", "2001", "50.000000"));
    store().addOneRecord(Record("1003", "2003", "10.000000"));
    store().saveRecords();
    ASSERT_TRUE(testsupport::waitUntil([&] { return deleted; }));
    // Both users hold film 1001 under the same key. The second user's 50 has to stay in the list
    // and in the queue, which shows that the reply was not applied to whichever lists were open
    // when it landed.
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1003/2003=10.000000", "1001/2001=50.000000"}));
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1001/2001=50.000000", "1003/2003=10.000000"}));
    relaunchWithSession();
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1001/2001=50.000000", "1003/2003=10.000000"}));

    // The one who asked finds the film gone from their lists.
    signIn(asker);
    // The first user's lists were not the open ones when the reply came, yet the film is gone from
    // the watched list and the send queue, and no delete is left waiting.
    EXPECT_EQ(keysOf(store().watchingArray()), QStringList({"1002/2002=40.000000"}));
    EXPECT_EQ(keysOf(store().syncAddArray()), QStringList({"1002/2002=40.000000"}));
    EXPECT_TRUE(store().syncDeleteArray().isEmpty());
}

TEST_F(KPWatchingRecordStoreTest, ACallerCancelsOnlyItsOwnRequests)
{
    signIn(QStringLiteral("13800000004"));
    store().addOneRecord(Record("1001", "2001", "40.000000"));
    store().saveRecords();
    // Its address marks the requests made on behalf of one caller. The delete is given this owner
    // and the upload none, so the cancel below may stop the first but not the second.
    QObject page;
    bool called = false;
    store().deleteOneWatchingRecordFromServerRecordByAid(
        QStringLiteral("1001"), QStringLiteral("2001"), [&] { called = true; },
        [&](const platform::Error&) { called = true; }, &page);
    store().uploadWatchingRecordToServer(Record("1002", "2002", "12.000000"));
    store().cancelNetworkRequestOperation(&page);
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/history/add")) == 1; }));
    testsupport::spin(200);
    // A cancelled request ends in silence: neither success nor failure is reported, so a page that
    // has gone away is not called back.
    EXPECT_FALSE(called);
    // The delete was not confirmed, so 1001 is still listed. The upload of 1002 adds nothing here,
    // because sending a record does not put it in the list.
    EXPECT_EQ(store().watchingArray().size(), 1);
}

TEST_F(KPWatchingRecordStoreTest, StartupSyncKeepsWhatTheServiceHasNotSeen)
{
    const QString passport = QStringLiteral("13800000005");
    signIn(passport);
    QJsonArray service;
    // Twenty-five entries are more than the page of twenty that the sync asks for, so the result
    // also shows where the list is cut.
    for (int i = 1; i <= 25; ++i)
        service.append(serviceRecord(QString::number(1000 + i), QString::number(2000 + i), QString::number(i * 10)));
    setServiceRecords(passport, service);
    // Made while the service could not be told: a new position and a delete.
    control(QStringLiteral("account"), QStringLiteral("fault"), {{"path", "film/history/add"}, {"http", 503}});
    store().addOneRecord(Record("1030", "2030", "77.000000"));
    store().uploadWatchingRecordToServer(Record("1030", "2030", "77.000000"));
    store().addOneRecord(Record("1002", "2002", "5.000000"));
    // Film 1002 is also on the service, at 20. Deleting it here leaves a waiting delete that the
    // sync has to respect when the reply still lists the film.
    store().removeRecordById(QStringLiteral("1002"), QStringLiteral("2002"));
    store().saveRecords();
    // The refused upload has to use up the fault before the sync starts; otherwise the sync's own
    // add would be the one refused.
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/history/add")) == 1; }));

    store().updateWatchingRecordsFromServer();
    ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().isEmpty() && store().syncDeleteArray().isEmpty(); }));
    const QJsonObject query = standIn().lastRequest(QStringLiteral("/api/film/myrecords")).value("params").toObject();
    EXPECT_EQ(query.value("page_size").toString(), QStringLiteral("20"));
    EXPECT_EQ(query.value("catalog").toString(), QStringLiteral("1"));
    const QStringList keys = keysOf(store().watchingArray());
    // The page holds 1001 to 1020. Taking out the deleted 1002 leaves nineteen, and the unsent
    // 1030 in front makes twenty. The last is 1020 at 20 times 10, or 200 seconds.
    ASSERT_EQ(keys.size(), 20);  // the unsent position, and the first twenty but the deleted one
    EXPECT_EQ(keys.first(), QStringLiteral("1030/2030=77.000000"));
    EXPECT_EQ(keys.at(1), QStringLiteral("1001/2001=10"));
    EXPECT_FALSE(keys.join(',').contains(QStringLiteral("1002/2002")));
    EXPECT_EQ(keys.last(), QStringLiteral("1020/2020=200"));
    EXPECT_EQ(forms(QStringLiteral("/api/film/history/add")).last().value("time").toString(), QStringLiteral("77"));
    EXPECT_EQ(forms(QStringLiteral("/api/film/history/delete")).last().value("vs").toString(), QStringLiteral("2002|1002"));
    relaunchWithSession();
    EXPECT_EQ(keysOf(store().watchingArray()), keys);

    // A failed sync changes nothing.
    control(QStringLiteral("account"), QStringLiteral("fault"), {{"path", "film/myrecords"}, {"status", 500}});
    store().updateWatchingRecordsFromServer();
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/film/myrecords")) == 2; }));
    // Lets the refused reply be handled before the list is compared with the one from the sync
    // that worked.
    testsupport::spin(100);
    EXPECT_EQ(keysOf(store().watchingArray()), keys);
}

// A position the start finds waiting is sent only when it was saved after the service's
// of the same film: never over a later one, nor again when the service has it already
// (its answer lost, as at a stop). Without both times it goes, as before.
TEST_F(KPWatchingRecordStoreTest, AStartNeverSendsAnOlderPositionOverANewerOne)
{
    // For serviceAt a null pointer and an empty string differ: null leaves the film off the
    // service, while an empty string lists it without an update_time. Equal times count as already
    // sent, so the second row sends nothing and keeps the more exact local text.
    struct Case {
        const char* name;
        const char* queuedAt;   // when the waiting 7.300000 was saved ("" unknown)
        const char* serviceAt;  // when the service's 5 was saved ("" unknown; null: none)
        const char* listed;     // the film's position after the sync
        bool sent;
    } const cases[] = {
        {"the service's saved later", "1718000002000", "1718000003000", "5", false},
        {"the service has this one", "1718000002000", "1718000002000", "7.300000", false},
        {"the service's saved earlier", "1718000002000", "1718000001000", "7.300000", true},
        {"the service's without a time", "1718000002000", "", "7.300000", true},
        {"this one without a time", "", "1718000003000", "7.300000", true},
        {"not on the service", "1718000002000", nullptr, "7.300000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(standIn().reset());
        relaunch();
        const QString passport = QStringLiteral("1380000%1").arg(int(&c - cases) + 40, 4, 10, QLatin1Char('0'));
        signIn(passport);
        QJsonArray service{serviceRecord("1002", "2002", "20")};
        if (c.serviceAt) {
            QJsonObject record = serviceRecord("1003", "100301", "5");
            if (*c.serviceAt)
                record.insert(QStringLiteral("update_time"), QString::fromLatin1(c.serviceAt));
            // The film under test goes in front of 1002, which is on the service in each of the
            // cases.
            service.prepend(record);
        }
        setServiceRecords(passport, service);
        store().addOneRecord(Record("1003", "100301", "7.300000", QString::fromLatin1(c.queuedAt)));
        if (!*c.queuedAt) {
            // As an older version saved it.
            relaunchWithSession();
            // The time is blanked in the file itself, because the store has the queue in memory
            // and would not notice a change to the copy. The relaunch after the write makes it
            // read the file, and the assertion below confirms that the record really came back
            // without a time.
            QList<Record> queue = store().syncAddArray();
            ASSERT_EQ(queue.size(), 1);
            queue.first().updatedAt = QString();
            KPWatchingRecordArchive::write(store().folder() + QStringLiteral("/syncAddRecord.plist"),
                                           KPWatchingRecordArchive::encode(queue));
            relaunchWithSession();
            ASSERT_TRUE(store().syncAddArray().first().updatedAt.isNull());
        }

        store().updateWatchingRecordsFromServer();
        ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().isEmpty(); }, 8000));
        testsupport::spin(200);
        // Picks out the one film by its key, and gives an empty string when it is not listed, so a
        // missing film fails the comparison below without an index error.
        const QString film = keysOf(store().watchingArray()).filter(QStringLiteral("1003/100301=")).value(0);
        EXPECT_EQ(film, QStringLiteral("1003/100301=") + QString::fromLatin1(c.listed));
        const QList<QJsonObject> sent = forms(QStringLiteral("/api/film/history/add"));
        EXPECT_EQ(sent.size(), c.sent ? 1 : 0);
        if (c.sent && !sent.isEmpty()) {
            EXPECT_EQ(sent.first().value("time").toString(), QStringLiteral("7"));
            // The position goes out with the time it was saved at, not the time of sending. With
            // no known time the field is empty or absent, which both read as an empty string here.
            EXPECT_EQ(sent.first().value("update_time").toString(), QString::fromLatin1(c.queuedAt));
        }
        relaunchWithSession();
        // The result of the sync was also written to disk, so a fresh start without another sync
        // shows the same position.
        EXPECT_EQ(keysOf(store().watchingArray()).filter(QStringLiteral("1003/100301=")).value(0), film);
        signOut();
    }
}

// A position saved here and never sent (4.15 s, its upload refused) against the send
// queue's every state and the service's: the newest by when it was saved wins, here and
// at the service, whatever became of the queue. A film the service lacks stays while the
// queue cannot tell that the service took it; with a sound queue that does not hold it,
// the service took it and has deleted it since, and it goes.
TEST_F(KPWatchingRecordStoreTest, ALostOrDamagedQueueCostsNoPosition)
{
    const QString saved = QStringLiteral("1718000002000");
    enum class Queue { Missing, Empty, Damaged, Unreadable, OlderEntry };
    enum class Service { Older, Newer, Missing };
    struct Case {
        Queue queue;
        Service service;
        const char* listed;  // the film's position after the sync; nullptr: not listed
        bool sent;           // the 4.15 s sent, saved at its own time
    };
    std::vector<Case> cases;
    // Five queue states against three service states give fifteen cases. What is listed follows
    // the service's state, apart from one pair: a sound but empty queue with the film missing from
    // the service, where the film is dropped and nothing is sent.
    for (Queue queue : {Queue::Missing, Queue::Empty, Queue::Damaged, Queue::Unreadable, Queue::OlderEntry}) {
        cases.push_back({queue, Service::Older, "4.150000", true});
        cases.push_back({queue, Service::Newer, "6", false});
        const bool kept = queue != Queue::Empty;
        cases.push_back({queue, Service::Missing, kept ? "4.150000" : nullptr, kept});
    }
    const char* const queueNames[] = {"queue missing", "queue empty", "queue damaged", "queue unreadable",
                                      "queue holding an older entry"};
    const char* const serviceNames[] = {"the service's older", "the service's newer", "none on the service"};
    const QString add = QStringLiteral("/api/film/history/add");
    const QString sync = QStringLiteral("/api/film/myrecords");
    const QString film = QStringLiteral("1003/100301=");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(queueNames[int(c.queue)]) + ", " + serviceNames[int(c.service)]);
        ASSERT_TRUE(standIn().reset());
        relaunch();
        // The case's index plus 60 ends the passport, so the first case uses "0060", and no case
        // finds files left by an earlier one of this test.
        const QString passport = QStringLiteral("1380000%1").arg(int(&c - cases.data()) + 60, 4, 10, QLatin1Char('0'));
        signIn(passport);
        store().addOneRecord(Record("1003", "100301", "4.150000", saved));
        store().saveRecords();
        // Another film, which shows when the sync has landed.
        QJsonArray service{serviceRecord("1002", "2002", "20")};
        if (c.service != Service::Missing) {
            QJsonObject record = serviceRecord("1003", "100301", "6");
            // The service's entry lies 1000 before or after the local save time: 1718000001000
            // when older, 1718000003000 when newer.
            const qint64 at = saved.toLongLong() + (c.service == Service::Older ? -1000 : 1000);
            record.insert(QStringLiteral("update_time"), QString::number(at));
            service.prepend(record);
        }
        setServiceRecords(passport, service);

        const QString path = store().folder() + QStringLiteral("/syncAddRecord.plist");
        QByteArray damaged;
        // The file is changed behind the running store, which still has its queue in memory. The
        // relaunch in the loop below is what makes the new state count.
        switch (c.queue) {
        case Queue::Missing:
            ASSERT_TRUE(QFile::remove(path));
            break;
        case Queue::Empty:
            // Unlike a missing file, this is a valid archive with no entries. It says that nothing
            // waits, so the store may conclude that the service once took the film.
            ASSERT_TRUE(KPWatchingRecordArchive::write(path, KPWatchingRecordArchive::encode({})));
            break;
        case Queue::Damaged: {
            damaged.resize(96);
            for (char& byte : damaged)
                byte = char(QRandomGenerator::global()->bounded(256));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
            break;
        }
        case Queue::Unreadable:
            ASSERT_TRUE(QFile::setPermissions(path, {}));
            break;
        case Queue::OlderEntry:
            // The queued 3 seconds were saved at 1718000000000, before the listed 4.15 and before
            // the older of the service's entries. The store therefore has to compare with the
            // watched list too and send the 4.15, not simply what the queue holds.
            ASSERT_TRUE(KPWatchingRecordArchive::write(
                path, KPWatchingRecordArchive::encode(
                          {Record("1003", "100301", "3.000000", QString::number(saved.toLongLong() - 2000))})));
            break;
        }
        {
            testsupport::FileModesBind modes;
            // Two starts, as the user met them: the second finds what the first left.
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE(start);
                relaunchWithSession();
                store().updateWatchingRecordsFromServer();
                // Three conditions together show that this start's sync is complete: its request
                // has arrived, nothing is left to send, and the marker film 1002 from the reply is
                // listed exactly once.
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] {
                        return standIn().requestCount(sync) == start && store().syncAddArray().isEmpty()
                               && keysOf(store().watchingArray()).filter(QStringLiteral("1002/2002=")).size() == 1;
                    },
                    8000));
                testsupport::spin(200);
                const QString listed = keysOf(store().watchingArray()).filter(film).value(0);
                const QList<QJsonObject> sent = forms(add);
                // The count covers both starts, because the service is not reset between them. A
                // position sent in the first must not be sent again in the second.
                ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
                if (c.sent) {
                    EXPECT_EQ(sent.first().value("time").toString(), QStringLiteral("4"));
                    EXPECT_EQ(sent.first().value("update_time").toString(), saved);
                }
                // In the first start the local text "4.150000" must be unchanged. By the second
                // the service may have supplied its whole seconds, so "4" and "4.150000" both have
                // to pass and only the whole part is compared.
                if (!c.listed)
                    EXPECT_TRUE(listed.isEmpty()) << listed.toStdString();
                else if (start == 1)
                    EXPECT_EQ(listed, film + QString::fromLatin1(c.listed));
                else  // as the service now has it, at the same time
                    EXPECT_EQ(int(listed.mid(film.size()).toDouble()), int(QByteArray(c.listed).toDouble()));
            }
        }
        if (c.queue == Queue::Damaged) {
            const QDir folder = QFileInfo(path).dir();
            const QStringList aside = folder.entryList({QStringLiteral("syncAddRecord.plist.damaged-*")}, QDir::Files);
            // Two starts leave just one copy, so the second start no longer found a damaged file,
            // and the copy holds the random bytes as they were written.
            ASSERT_EQ(aside.size(), 1);
            QFile copy(folder.filePath(aside.first()));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), damaged);
        }
        // Gives the file its mode back after the unreadable case, before the user signs out.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        signOut();
    }
}

// The start's token renewal races the sync: the service ends the old token once the new
// one is first used, so a sync asked with the old one may be refused. Whatever order the
// service works and answers in, the list ends as the service has it and what waited is
// sent, with the token in force; a sync that failed for the network runs again when it
// comes back.
TEST_F(KPWatchingRecordStoreTest, TheStartupSyncSurvivesATokenRenewalAndALostNetwork)
{
    const QString sync = QStringLiteral("/api/film/myrecords");
    const QString renewal = QStringLiteral("/api/user/login/token");
    auto hold = [](const QString& path, int before, int after) {
        const QJsonObject json{{QStringLiteral("path"), path}, {QStringLiteral("before"), before},
                               {QStringLiteral("after"), after}};
        (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                      + QString::fromLatin1(QUrl::toPercentEncoding(
                                          QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)))));
    };
    struct Case {
        const char* name;
        int syncBefore;    // ms the sync waits before the service checks it
        int renewalBefore;  // ms the renewal waits before the service renews
        int renewalAfter;   // ms the renewal's reply waits once the token is renewed
        bool offline;       // the network is gone when the sync starts, back after
        bool used;          // the new token is used as soon as the service gave it
        int syncs;          // the syncs that reached the service
    };
    const Case cases[] = {
        {"slow renewal reply, fast sync reply", 300, 0, 1200, false, false, 1},
        {"fast renewal reply, slow sync reply", 600, 0, 0, false, false, 1},
        {"the new token used before the sync is checked, its reply slow", 2000, 0, 3000, false, true, 2},
        {"the new token used before the sync is checked, its reply fast", 2000, 0, 0, false, true, 2},
        {"sync served before the renewal", 0, 600, 0, false, false, 1},
        {"no network at the start", 0, 0, 0, true, false, 1},
    };
    // Uses the token the service gave in a renewal, whether the client has it yet or not.
    auto useNewToken = [](const QString& passport, const QString& oldToken) {
        // Asks the service, not the client, for the user's sessions, because the renewal's reply
        // may still be on its way. The first token that is not the old one is the new one, and
        // using it is what ends the old token.
        QString given;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            for (const QString& token : standIn().sessions(passport)) {
                if (token != oldToken)
                    given = token;
            }
            return !given.isEmpty();
        }));
        EXPECT_TRUE(standIn().useToken(passport, given));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(standIn().reset());
        relaunch();
        const QString passport = QStringLiteral("1380000%1").arg(int(&c - cases) + 20, 4, 10, QLatin1Char('0'));
        signIn(passport);
        setServiceRecords(passport, {serviceRecord("1001", "2001", "10"), serviceRecord("1002", "2002", "20")});
        // Watched while the service could not be told: it waits for the sync.
        store().addOneRecord(Record("1030", "2030", "77.000000"));
        const QString oldToken = KPUser::shareInstance().userInfo()->authToken;
        auto& network = platform::ReachabilityManager::sharedManager();

        if (c.offline) {
            // With no network the sync sends nothing, as the count of 0 shows. The later change of
            // status alone has to start it, since the test does not call the update again.
            network.setStatus(platform::ReachabilityManager::NotReachable);
            store().updateWatchingRecordsFromServer();
            testsupport::spin(200);
            EXPECT_EQ(standIn().requestCount(sync), 0);
            network.setStatus(platform::ReachabilityManager::ReachableViaWiFi);
        } else {
            // The holds have to be in place before either request leaves. They set the order in
            // which the service works and the order in which its replies arrive, separately.
            hold(sync, c.syncBefore, 0);
            hold(renewal, c.renewalBefore, c.renewalAfter);
            store().updateWatchingRecordsFromServer();
            // The sync has to be out with the old token before the renewal is asked for. In the
            // third case it then waits 2000 ms, the new token is used meanwhile, the old one is
            // refused, and a second sync follows with the new one.
            ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(sync) == 1; }));
            std::optional<bool> renewed;
            KPUser::shareInstance().refreshTokenForServerWithBlock([&renewed](bool ok) { renewed = ok; });
            if (c.used)
                useNewToken(passport, oldToken);
            ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000));
            EXPECT_TRUE(*renewed);
        }
        const QString token = KPUser::shareInstance().userInfo()->authToken;
        ASSERT_TRUE(testsupport::waitUntil([] { return store().syncAddArray().isEmpty(); }, 8000));
        testsupport::spin(300);
        // The unsent 1030 leads, and the service's two films follow in the service's order. The
        // list is the same in all the cases, whether one sync was needed or two.
        EXPECT_EQ(keysOf(store().watchingArray()),
                  QStringList({"1030/2030=77.000000", "1001/2001=10", "1002/2002=20"}));
        EXPECT_EQ(standIn().requestCount(sync), c.syncs);
        if (!c.offline) {
            EXPECT_EQ(forms(sync).first().value("auth_token").toString(), oldToken);
        }
        if (c.syncs > 1) {
            // The repeated sync must carry the renewed token; with the old one it would be refused
            // again.
            EXPECT_EQ(forms(sync).last().value("auth_token").toString(), token);
        }
        signOut();
    }
}

// A process that saves positions without a pause and says which it saved; killed
// at random moments, it must leave every announced position readable.
TEST(KPWatchingRecordKillTest, Writer)
{
    // This variable marks a run as the child process. In an ordinary run it is not set, and the
    // endless loop below must not start.
    const QByteArray root = qgetenv("KP_WRITER_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "run by KPWatchingRecordKillTest.NoSavedPositionIsLost";
    platform::Paths::setRoot(QString::fromLocal8Bit(root));
    platform::Services::reset();
    // Times keep growing across runs, so a later position is always a larger one.
    int first = 1;
    // Starts one above the largest time in the list that the killed run left, or at 1 when the
    // list is empty.
    for (const Record& r : store().watchingArray())
        first = std::max(first, int(r.playedTime.toDouble()) + 1);
    // The ids repeat after 40 steps, so records are overwritten as well as added. For example, i =
    // 1 and i = 41 both give 1001/2001, with times 1 and 41.
    for (int i = first;; ++i) {
        const Record record(QString::number(1000 + i % 40), QString::number(2000 + i % 40),
                            QStringLiteral("%1.000000").arg(i));
        store().addOneRecord(record);
        store().saveRecords();
        // The line is printed after saveRecords has returned, so it promises that the position is
        // stored. The flush is needed because output to a pipe is buffered, and a kill would lose
        // lines that were not yet passed on.
        std::printf("%s %s %s\n", qPrintable(record.aid), qPrintable(record.vid), qPrintable(record.playedTime));
        std::fflush(stdout);
    }
}

TEST(KPWatchingRecordKillTest, NoSavedPositionIsLost)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString ownRoot = platform::Paths::root();
    // The root and the services are shared by the whole process, so they are put back even when an
    // assertion leaves the test early.
    const auto restore = qScopeGuard([&] {
        platform::Services::reset();
        platform::Paths::setRoot(ownRoot);
    });
    // Carried across the rounds, since they share one folder: a position announced in the first
    // round has to be there after the last kill too.
    std::map<QString, int> saved;  // key -> last time announced
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KP_WRITER_ROOT"), root.path());
        writer.setProcessEnvironment(env);
        // Starts this same test program again, limited to the Writer test, with the folder passed
        // in the environment.
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=KPWatchingRecordKillTest.Writer")});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // Between 20 and 219 lines are read before the kill, so it falls at a different point of
        // the writing from round to round.
        const int lines = 20 + int(QRandomGenerator::global()->bounded(200));
        int seen = 0;
        QByteArray pending;
        while (seen < lines && writer.waitForReadyRead(10000)) {
            pending += writer.readAllStandardOutput();
            qsizetype end;
            // A read may end in the middle of a line, so only complete lines are taken and the
            // rest stays in pending for the next read.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> fields = pending.left(end).split(' ');
                pending.remove(0, end + 1);
                // The test framework prints its own lines to the same output; a line without
                // exactly three fields is passed over.
                if (fields.size() != 3)
                    continue;
                saved[QString::fromLatin1(fields.at(0) + '/' + fields.at(1))] = int(fields.at(2).toDouble());
                ++seen;
            }
        }
        ASSERT_GE(seen, lines);
        ::kill(pid_t(writer.processId()), SIGKILL);
        // The writer has to be gone before its folder is read, or the files could still change
        // under the reader.
        writer.waitForFinished(5000);

        platform::Paths::setRoot(root.path());
        // Drops the store made for the previous root, so that the next call to store() reads the
        // folder the writer left.
        platform::Services::reset();
        std::map<QString, int> stored;
        for (const Record& r : store().watchingArray())
            stored[r.aid + QLatin1Char('/') + r.vid] = int(r.playedTime.toDouble());
        for (const auto& [key, time] : saved) {
            ASSERT_TRUE(stored.count(key)) << key.toStdString();
            // The writer may have saved more after the last line that was read, so a stored time
            // may be larger than the announced one but not smaller.
            EXPECT_GE(stored[key], time) << key.toStdString();
        }
        // A write cut off by the kill must not leave a file that reads as damaged, so finding a
        // copy set aside counts as a failure even when the positions are all there.
        EXPECT_TRUE(QDir(store().folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
        // Lets go of the store on this folder before the next writer starts to use it.
        platform::Services::reset();
    }
}

}  // namespace

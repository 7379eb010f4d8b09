#pragma once
// The process-wide store of watch progress (a service of platform::Services): per
// album and video the position reached, newest first, kept in the signed-in user's
// folder (the device's folder when signed out) and followed to the new user's folder
// whenever the session changes. Two queues keep, per key, the adds and deletes made
// on the device that the service has not confirmed yet; they are sent again at the
// start-up sync and leave the queue once the service took them. Main thread.
//
// Files (keyed archives whose "root" is a list of records, written atomically):
// "watchingRecord.plist" (the list), "syncAddRecord.plist" and
// "syncDeleteRecord.plist" (the queues), in <user folder>/WatchingRecordCache. A
// damaged file is set aside (platform::Paths::setAside) and counts as empty; one that
// cannot be opened counts as empty too but stays as it is, never replaced while the
// folder is in use. While the add queue's file cannot be opened, the queue is kept in
// "syncAddRecord.plist.kept" beside it instead, read by the next starts and merged into
// the queue's file (and removed) once that file opens again. The add queue's file
// stands beside every list written; when it is missing, damaged or cannot be opened,
// every position of the list with a time may be one the service never took, and joins
// the queue. Between two positions of one film, the one saved later wins.

#include "service/KPWatchingRecordModel.h"

#include "platform/net/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KPAFDataSource;
struct KPUserInfo;

class KPWatchingRecordManager : public QObject {
    Q_OBJECT
public:
    static constexpr char kRecordsFileName[] = "watchingRecord.plist";
    static constexpr char kSyncAddFileName[] = "syncAddRecord.plist";
    static constexpr char kSyncDeleteFileName[] = "syncDeleteRecord.plist";
    // Added to the add queue's name for the file kept beside it while it cannot be opened.
    static constexpr char kKeptSuffix[] = ".kept";
    // How many records the start-up sync asks for.
    static constexpr int kSyncPageSize = 20;

    // Made by the services container; everyone else goes through shareInstance().
    KPWatchingRecordManager();
    ~KPWatchingRecordManager() override;

    [[nodiscard]] static KPWatchingRecordManager& shareInstance();

    // Newest first.
    [[nodiscard]] const QList<KPWatchingRecordModel>& watchingArray() const { return m_watchingArray; }
    [[nodiscard]] const QList<KPWatchingRecordModel>& syncAddArray() const { return m_syncAddArray; }
    [[nodiscard]] const QList<KPWatchingRecordModel>& syncDeleteArray() const { return m_syncDeleteArray; }
    // The folder of the three files for the current session.
    [[nodiscard]] QString folder() const { return m_folder; }

    // Puts record in front, replacing its key, stamped with the time now unless it
    // carries one; a position that is empty or "0" only removes the key. Queues the add
    // (saved at once); the list is saved by saveRecords().
    void addOneRecord(const KPWatchingRecordModel& record);
    void saveRecords();
    // Removes one key from the list (saved at once) and queues its delete.
    void removeRecordById(const QString& aid, const QString& vid);
    // Empties the list and both queues and deletes their files.
    void removeAllRecords();

    // Sends one position of the signed-in user to the service, with when it was saved;
    // nothing when signed out or when the position is below one second. Once the
    // service took it, the key's queued add goes.
    void uploadWatchingRecordToServer(const KPWatchingRecordModel& record);
    // Deletes a record on the service, then locally, in the lists of the user who asked
    // (their files when another user has signed in meanwhile). Ends in exactly one call of
    // success or failure unless cancelled: empty ids fail at once (code 1), a reply
    // whose status is not 200 fails with its text (code 6). The request belongs to
    // requester: it is cancelled with it or by cancelNetworkRequestOperation(requester).
    void deleteOneWatchingRecordFromServerRecordByAid(const QString& aid, const QString& vid,
                                                      std::function<void()> success,
                                                      std::function<void(const platform::Error&)> failure,
                                                      QObject* requester = nullptr);
    // Start-up: the first page of the service's records replaces the list, with the
    // positions and deletes not yet confirmed laid over it, but for a film whose position
    // on the service was saved at or after the one waiting here (which then goes no
    // more), and with a position of the list saved after the service's of the same film
    // (which then waits too); then the queues are sent again. A failure changes nothing;
    // a sync refused for a token renewed meanwhile is asked again with the new one, and
    // one that failed for the network when the network is next reported reachable.
    void updateWatchingRecordsFromServer();
    // Cancels the requests requester started (a cancelled request calls nothing).
    void cancelNetworkRequestOperation(QObject* requester);

signals:
    // The list changed (an add, a removal, a sync or a change of user).
    void watchingArrayChanged();

private:
    // How a list's file was found.
    enum class Found { Missing, Sound, Damaged, Unreadable };
    // Reads the list; answers how its file was found, which the queues' reading needs.
    Found resumeRecords();
    void resumeSyncRecords(Found listFound);
    void saveSyncRecords();
    void syncOneAddRecord(const KPWatchingRecordModel& record);
    void syncOneDeleteRecord(const KPWatchingRecordModel& record);
    void sendPendingRecords();
    void sessionChanged();
    void tokenRenewed();
    void networkChanged();
    [[nodiscard]] static bool isRenewedSince(const QString& token);
    [[nodiscard]] static bool isNetworkFailure(const platform::Error& error);
    void unqueue(QList<KPWatchingRecordModel>& queue, const KPWatchingRecordModel& record, bool sameTimeOnly);
    // The service deleted key for the user whose folder this is.
    void forgetDeleted(const QString& folder, const KPWatchingRecordModel& key);

    [[nodiscard]] QString pathOf(const char* fileName) const;
    [[nodiscard]] QString keptAddPath() const;
    [[nodiscard]] static QList<KPWatchingRecordModel> readListAt(const QString& path, Found* found);
    [[nodiscard]] QList<KPWatchingRecordModel> readList(const char* fileName, Found* found = nullptr);
    // The list's positions the add queue may have lost, or holds older, join it.
    void queueListedPositions(bool queueLost);
    // Puts record in the add queue in the order of when positions were saved.
    void queueBySavedTime(const KPWatchingRecordModel& record);
    void writeList(const char* fileName, const QList<KPWatchingRecordModel>& list) const;
    [[nodiscard]] static QString currentFolder();

    QList<KPWatchingRecordModel> m_watchingArray;
    QList<KPWatchingRecordModel> m_syncAddArray;
    QList<KPWatchingRecordModel> m_syncDeleteArray;
    // Files of the folder that could not be opened when it was read.
    QSet<QString> m_unreadable;
    bool m_syncAddDirty = false;
    bool m_syncDeleteDirty = false;
    QString m_folder;
    // The start-up sync's state: the token it went with, whether it is out, refused,
    // or waiting for the network.
    struct Sync {
        quint64 number = 0;
        QString token;
        bool pending = false;
        bool refused = false;
        bool waitsForNetwork = false;
        // Positions the service took while the sync was out, which its reply may predate.
        QList<KPWatchingRecordModel> confirmed;
    };
    Sync m_sync;
    // Uploads and the start-up sync: the store's own requests.
    std::unique_ptr<KPAFDataSource> m_dataSource;
    struct Requested {
        QPointer<QObject> requester;
        QPointer<KPAFDataSource> dataSource;
    };
    std::vector<Requested> m_requested;
};

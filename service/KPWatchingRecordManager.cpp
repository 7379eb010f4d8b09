#include "service/KPWatchingRecordManager.h"

#include "service/KPWatchingRecordArchive.h"

#include "service/KPAFDataSource.h"
#include "service/KPCacheManage.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPMyRecordsModel.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/KPUtility.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ReachabilityManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QVariantList>

#include <algorithm>
#include <utility>

namespace {

const QString kRootKey = QStringLiteral("root");

bool hasTime(const QString& playedTime)
{
    return !KPUtility::isEmptyString(playedTime) && playedTime != QLatin1String("0");
}

// How a position queued here stands to the service's of the same film, by when each was
// saved. Without both times nothing is known, and the device's unsent position goes, as
// it always has.
enum class Age { Newer, Same, Older };
Age ageAgainst(const KPWatchingRecordModel& queued, const KPWatchingRecordModel& service)
{
    const qint64 ours = KPJson::integerValue(queued.updatedAt);
    const qint64 theirs = KPJson::integerValue(service.updatedAt);
    if (ours <= 0 || theirs <= 0 || ours > theirs)
        return Age::Newer;
    return ours == theirs ? Age::Same : Age::Older;
}

// Whether a was saved after b; false unless both say when.
bool savedLater(const KPWatchingRecordModel& a, const KPWatchingRecordModel& b)
{
    const qint64 at = KPJson::integerValue(a.updatedAt);
    const qint64 bt = KPJson::integerValue(b.updatedAt);
    return at > 0 && bt > 0 && at > bt;
}

const KPWatchingRecordModel* findKey(const QList<KPWatchingRecordModel>& list, const KPWatchingRecordModel& record)
{
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&](const KPWatchingRecordModel& r) { return r.sameKey(record); });
    return found == list.cend() ? nullptr : &*found;
}

// The session's passport and token; empty ones before any session was installed.
std::pair<QString, QString> credentials()
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    return info ? std::pair(info->passport, info->authToken) : std::pair(QString(), QString());
}

void removeKey(QList<KPWatchingRecordModel>& list, const KPWatchingRecordModel& record)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).sameKey(record)) {
            list.removeAt(i);
            return;
        }
    }
}

}  // namespace

KPWatchingRecordManager::KPWatchingRecordManager() : m_dataSource(KPAFDataSource::manager())
{
    m_folder = currentFolder();
    resumeSyncRecords(resumeRecords());
    connect(&KPUser::shareInstance(), &KPUser::userInfoChanged, this,
            [this](std::shared_ptr<KPUserInfo> oldInfo, std::shared_ptr<KPUserInfo> newInfo) {
                sessionChanged();
                if (oldInfo && newInfo && oldInfo->passport == newInfo->passport
                    && oldInfo->authToken != newInfo->authToken)
                    tokenRenewed();
            });
    connect(&platform::ReachabilityManager::sharedManager(), &platform::ReachabilityManager::statusChanged, this,
            [this] { networkChanged(); });
}

KPWatchingRecordManager::~KPWatchingRecordManager() = default;

KPWatchingRecordManager& KPWatchingRecordManager::shareInstance()
{
    return platform::Services::get<KPWatchingRecordManager>();
}

QString KPWatchingRecordManager::currentFolder()
{
    const QString folder = KPCacheManage::shareInstance().usersPath() + QStringLiteral("/WatchingRecordCache");
    platform::Paths::ensureFolder(folder);
    return folder;
}

void KPWatchingRecordManager::sessionChanged()
{
    const QString folder = currentFolder();
    if (folder == m_folder)
        return;
    // Replies to the other user's requests must not touch this user's queues; what
    // they carried stays queued in that user's folder.
    m_dataSource->operationQueue()->cancelAllOperations();
    m_sync.pending = m_sync.refused = m_sync.waitsForNetwork = false;
    m_folder = folder;
    m_unreadable.clear();
    resumeSyncRecords(resumeRecords());
    emit watchingArrayChanged();
}

QString KPWatchingRecordManager::pathOf(const char* fileName) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(fileName);
}

QList<KPWatchingRecordModel> KPWatchingRecordManager::readListAt(const QString& path, Found* found)
{
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    switch (stored.state) {
    case platform::StoredFile::Missing:
        *found = Found::Missing;
        return {};
    case platform::StoredFile::Unreadable:
        *found = Found::Unreadable;
        return {};
    case platform::StoredFile::Open:
        break;
    }
    *found = Found::Damaged;
    if (!stored.root)
        return {};
    const auto root = stored.root->constFind(kRootKey);
    if (root == stored.root->constEnd() || root->typeId() != QMetaType::QVariantList) {
        platform::Paths::setAside(path, QStringLiteral("no list of watch records"));
        return {};
    }
    *found = Found::Sound;
    QList<KPWatchingRecordModel> list;
    for (const QVariant& element : root->toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            list.append(KPWatchingRecordModel::decode(element.toMap()));
    }
    return list;
}

QList<KPWatchingRecordModel> KPWatchingRecordManager::readList(const char* fileName, Found* found)
{
    const QString path = pathOf(fileName);
    Found state = Found::Missing;
    QList<KPWatchingRecordModel> list = readListAt(path, &state);
    if (state == Found::Unreadable)
        m_unreadable.insert(path);
    if (found)
        *found = state;
    return list;
}

QString KPWatchingRecordManager::keptAddPath() const
{
    return pathOf(kSyncAddFileName) + QLatin1String(kKeptSuffix);
}

void KPWatchingRecordManager::writeList(const char* fileName, const QList<KPWatchingRecordModel>& list) const
{
    // What could not be read may still hold what the service has not seen: it stays.
    // The positions not yet sent go to a file of their own beside it, so that a later
    // start still sends them; the other lists' changes live in memory only.
    QString path = pathOf(fileName);
    if (m_unreadable.contains(path)) {
        if (path != pathOf(kSyncAddFileName))
            return;
        path = keptAddPath();
        if (m_unreadable.contains(path))
            return;
    }
    KPWatchingRecordArchive::write(path, KPWatchingRecordArchive::encode(list));
}

KPWatchingRecordManager::Found KPWatchingRecordManager::resumeRecords()
{
    // A write cut short by the end of the process leaves its temporary file.
    QDir folder(m_folder);
    for (const QString& stale : folder.entryList({QStringLiteral("*.tmp")}, QDir::Files))
        folder.remove(stale);
    Found found = Found::Missing;
    m_watchingArray = readList(kRecordsFileName, &found);
    return found;
}

void KPWatchingRecordManager::resumeSyncRecords(Found listFound)
{
    m_syncDeleteArray = readList(kSyncDeleteFileName);
    Found queueFound = Found::Missing;
    m_syncAddArray = readList(kSyncAddFileName, &queueFound);
    m_syncAddDirty = m_syncDeleteDirty = false;
    const QString keptPath = keptAddPath();
    Found keptFound = Found::Missing;
    const QList<KPWatchingRecordModel> kept = readListAt(keptPath, &keptFound);
    // Every list is written with the queue's file beside it (or, while that cannot be
    // opened, the file kept instead): without one that reads, nothing tells which of the
    // list's positions the service took.
    const bool queueLost = queueFound == Found::Damaged
                           || (queueFound == Found::Unreadable && keptFound != Found::Sound)
                           || (queueFound == Found::Missing && listFound == Found::Sound);
    if (keptFound == Found::Unreadable) {
        m_unreadable.insert(keptPath);
    } else if (keptFound != Found::Missing && m_unreadable.contains(pathOf(kSyncAddFileName))) {
        m_syncAddArray = kept;
    } else if (keptFound != Found::Missing) {
        // The queue's file reads again. What was kept beside it is newer than what it
        // holds, unless saved earlier, and so is a delete queued meanwhile of a film it holds.
        for (const KPWatchingRecordModel& deleted : m_syncDeleteArray)
            removeKey(m_syncAddArray, deleted);
        for (const KPWatchingRecordModel& record : kept) {
            const KPWatchingRecordModel* there = findKey(m_syncAddArray, record);
            if (there && savedLater(*there, record))
                continue;
            removeKey(m_syncAddArray, record);
            m_syncAddArray.append(record);
        }
        if (KPWatchingRecordArchive::write(pathOf(kSyncAddFileName), KPWatchingRecordArchive::encode(m_syncAddArray)))
            QFile::remove(keptPath);
    }
    queueListedPositions(queueLost);
    saveSyncRecords();
}

void KPWatchingRecordManager::queueListedPositions(bool queueLost)
{
    for (const KPWatchingRecordModel& listed : m_watchingArray) {
        // Without its time nothing says which position is the newer.
        if (KPJson::integerValue(listed.updatedAt) <= 0 || findKey(m_syncDeleteArray, listed))
            continue;
        const KPWatchingRecordModel* queued = findKey(m_syncAddArray, listed);
        if (queued ? savedLater(listed, *queued) : queueLost)
            queueBySavedTime(listed);
    }
}

void KPWatchingRecordManager::queueBySavedTime(const KPWatchingRecordModel& record)
{
    removeKey(m_syncAddArray, record);
    qsizetype at = 0;
    while (at < m_syncAddArray.size() && !savedLater(m_syncAddArray.at(at), record))
        ++at;
    m_syncAddArray.insert(at, record);
    m_syncAddDirty = true;
}

void KPWatchingRecordManager::saveRecords()
{
    // A list never stands without the queue's file: a start that finds none knows the
    // queue was lost.
    const QString queue = pathOf(kSyncAddFileName);
    if (!m_watchingArray.isEmpty() && !m_unreadable.contains(queue) && !QFileInfo::exists(queue)
        && !QFileInfo(queue).isSymLink()) {
        m_syncAddDirty = true;
        saveSyncRecords();
    }
    // An empty list is written too, so a removed record never comes back.
    writeList(kRecordsFileName, m_watchingArray);
}

void KPWatchingRecordManager::saveSyncRecords()
{
    if (m_syncAddDirty)
        writeList(kSyncAddFileName, m_syncAddArray);
    if (m_syncDeleteDirty)
        writeList(kSyncDeleteFileName, m_syncDeleteArray);
    m_syncAddDirty = m_syncDeleteDirty = false;
}

void KPWatchingRecordManager::unqueue(QList<KPWatchingRecordModel>& queue, const KPWatchingRecordModel& record,
                                      bool sameTimeOnly)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (!queue.at(i).sameKey(record))
            continue;
        // A later position of the key queued meanwhile still waits for the service.
        if (sameTimeOnly && queue.at(i).playedTime != record.playedTime)
            return;
        queue.removeAt(i);
        (&queue == &m_syncAddArray ? m_syncAddDirty : m_syncDeleteDirty) = true;
        return;
    }
}

void KPWatchingRecordManager::syncOneAddRecord(const KPWatchingRecordModel& record)
{
    removeKey(m_syncAddArray, record);
    m_syncAddArray.append(record);
    m_syncAddDirty = true;
    // Watched again: the position sent later replaces the one the delete was for.
    unqueue(m_syncDeleteArray, record, false);
    saveSyncRecords();
}

void KPWatchingRecordManager::syncOneDeleteRecord(const KPWatchingRecordModel& record)
{
    removeKey(m_sync.confirmed, record);
    removeKey(m_syncDeleteArray, record);
    m_syncDeleteArray.append(record);
    m_syncDeleteDirty = true;
    // An add still waiting would bring the record back on the service.
    unqueue(m_syncAddArray, record, false);
    saveSyncRecords();
}

void KPWatchingRecordManager::addOneRecord(const KPWatchingRecordModel& record)
{
    sessionChanged();
    KPWatchingRecordModel saved = record;
    if (KPUtility::isEmptyString(saved.updatedAt))
        saved.updatedAt = QString::number(QDateTime::currentMSecsSinceEpoch());
    removeKey(m_watchingArray, saved);
    if (hasTime(saved.playedTime))
        m_watchingArray.prepend(saved);
    syncOneAddRecord(saved);
    emit watchingArrayChanged();
}

void KPWatchingRecordManager::removeRecordById(const QString& aid, const QString& vid)
{
    if (KPUtility::isEmptyString(aid) || KPUtility::isEmptyString(vid))
        return;
    sessionChanged();
    for (qsizetype i = 0; i < m_watchingArray.size(); ++i) {
        const KPWatchingRecordModel& record = m_watchingArray.at(i);
        if (record.aid == aid && record.vid == vid) {
            syncOneDeleteRecord(record);
            m_watchingArray.removeAt(i);
            saveRecords();
            emit watchingArrayChanged();
            return;
        }
    }
}

void KPWatchingRecordManager::removeAllRecords()
{
    sessionChanged();
    m_watchingArray.clear();
    m_syncAddArray.clear();
    m_syncDeleteArray.clear();
    m_syncAddDirty = m_syncDeleteDirty = false;
    for (const QString& path :
         {pathOf(kRecordsFileName), pathOf(kSyncAddFileName), pathOf(kSyncDeleteFileName), keptAddPath()}) {
        // What cannot be removed (a folder in a file's place) stays unreadable.
        if (QFile::remove(path) || !QFileInfo(path).exists())
            m_unreadable.remove(path);
    }
    emit watchingArrayChanged();
}

void KPWatchingRecordManager::uploadWatchingRecordToServer(const KPWatchingRecordModel& record)
{
    KPUser& user = KPUser::shareInstance();
    if (!user.isLogin() || KPUtility::isEmptyString(record.aid) || KPUtility::isEmptyString(record.vid)
        || KPUtility::isEmptyString(record.playedTime))
        return;
    const qint64 seconds = KPJson::integerValue(record.playedTime);
    if (seconds < 1)
        return;
    sessionChanged();
    const auto [passport, token] = credentials();
    // Ids go as the text they are: the service's ids need not be numbers.
    QVariantMap form{{QStringLiteral("aid"), record.aid},
                     {QStringLiteral("vid"), record.vid},
                     {QStringLiteral("time"), QString::number(seconds)},
                     {QStringLiteral("passport"), passport},
                     {QStringLiteral("auth_token"), token}};
    // The service keeps when the position was saved, which later decides between it and
    // another of the same film.
    if (!KPUtility::isEmptyString(record.updatedAt))
        form.insert(QStringLiteral("update_time"), record.updatedAt);
    m_dataSource->POST(
        KPProxyProtocol::uploadWatchingRecordURL(), form,
        [this, record](platform::RequestOperation*, const QJsonValue& reply) {
            if (!KPAFDataSource::statusIsNormal(reply))
                return;
            unqueue(m_syncAddArray, record, true);
            // A sync out now may have been answered before the service took it.
            if (m_sync.pending) {
                removeKey(m_sync.confirmed, record);
                m_sync.confirmed.append(record);
            }
            saveSyncRecords();
        },
        [](platform::RequestOperation*, const platform::Error&) {});
}

void KPWatchingRecordManager::deleteOneWatchingRecordFromServerRecordByAid(
    const QString& aid, const QString& vid, std::function<void()> success,
    std::function<void(const platform::Error&)> failure, QObject* requester)
{
    QObject* owner = requester ? requester : this;
    if (KPUtility::isEmptyString(aid) || KPUtility::isEmptyString(vid)) {
        platform::Dispatch::mainAsync(owner, [failure] {
            if (failure)
                failure(KPError::errorWithCode(1, QString()));
        });
        return;
    }
    sessionChanged();
    const QString folder = m_folder;
    const auto [passport, token] = credentials();
    const QVariantMap form{{QStringLiteral("vs"), vid + QLatin1Char('|') + aid},
                           {QStringLiteral("passport"), passport},
                           {QStringLiteral("auth_token"), token}};
    KPAFDataSource* dataSource = KPAFDataSource::transient(owner);
    std::erase_if(m_requested, [](const Requested& r) { return !r.dataSource; });
    m_requested.push_back({requester, dataSource});
    QPointer<KPWatchingRecordManager> self(this);
    dataSource->POST(
        KPProxyProtocol::deleteWatchingRecordURL(), form,
        [self, folder, aid, vid, success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            const QJsonObject envelope = reply.toObject();
            if (KPJson::integerValue(KPJson::text(envelope, QLatin1StringView("status"))) != 200) {
                if (failure)
                    failure(KPError::errorWithCode(6, KPJson::text(envelope, QLatin1StringView("statusText"))));
                return;
            }
            if (self)
                self->forgetDeleted(folder, KPWatchingRecordModel(aid, vid, QString()));
            if (success)
                success();
        },
        [failure](platform::RequestOperation*, const platform::Error& error) {
            if (failure)
                failure(KPError::errorWithError(error));
        });
}

void KPWatchingRecordManager::forgetDeleted(const QString& folder, const KPWatchingRecordModel& key)
{
    sessionChanged();
    if (folder == m_folder) {
        removeRecordById(key.aid, key.vid);
        unqueue(m_syncDeleteArray, key, false);
        unqueue(m_syncAddArray, key, false);
        saveSyncRecords();
        return;
    }
    // Another user signed in meanwhile: the answer is about the files of the one who
    // asked, and this session's lists stay as they are.
    const QString keptAdd = QLatin1String(kSyncAddFileName) + QLatin1String(kKeptSuffix);
    for (const QString& name : {QString::fromLatin1(kRecordsFileName), QString::fromLatin1(kSyncAddFileName),
                                QString::fromLatin1(kSyncDeleteFileName), keptAdd}) {
        const QString path = folder + QLatin1Char('/') + name;
        Found found = Found::Missing;
        QList<KPWatchingRecordModel> list = readListAt(path, &found);
        const qsizetype before = list.size();
        removeKey(list, key);
        if (found == Found::Sound && list.size() != before)
            KPWatchingRecordArchive::write(path, KPWatchingRecordArchive::encode(list));
    }
}

void KPWatchingRecordManager::cancelNetworkRequestOperation(QObject* requester)
{
    for (const Requested& r : m_requested) {
        if (r.dataSource && r.requester == requester)
            r.dataSource->operationQueue()->cancelAllOperations();
    }
    std::erase_if(m_requested, [requester](const Requested& r) { return !r.dataSource || r.requester == requester; });
}

void KPWatchingRecordManager::updateWatchingRecordsFromServer()
{
    KPUser& user = KPUser::shareInstance();
    if (!user.isLogin())
        return;
    sessionChanged();
    const auto [passport, token] = credentials();
    // Only the newest sync is heard: one asked again replaces the one before.
    const quint64 number = ++m_sync.number;
    m_sync.token = token;
    m_sync.confirmed.clear();
    m_sync.pending = true;
    m_sync.refused = false;
    m_sync.waitsForNetwork = false;
    m_dataSource->GET(
        KPProxyProtocol::userRecordsWithType(1, passport, token, 1, kSyncPageSize),
        [this, number](platform::RequestOperation*, const QJsonValue& reply) {
            if (number != m_sync.number)
                return;
            m_sync.pending = false;
            if (!KPAFDataSource::statusIsNormal(reply)) {
                // Refused for a token the start's renewal has replaced meanwhile: asked
                // again with the new one (a renewal still to come asks when it lands).
                m_sync.refused = true;
                if (isRenewedSince(m_sync.token))
                    updateWatchingRecordsFromServer();
                return;
            }
            const KPMyRecordsModel page(KPJson::object(reply.toObject(), QLatin1StringView("data")));
            QList<KPWatchingRecordModel> list;
            for (const KPHistoryModel& video : page.videos) {
                if (list.size() == kSyncPageSize)
                    break;
                list.append(
                    KPWatchingRecordModel(video.aid, video.vid, video.episode_time_position, video.update_time));
            }
            // What the device did and the service has not confirmed yet is newer, and so
            // is what it confirmed after this sync left; but a position waiting here is
            // not sent again when the service has it (the answer was lost), nor over one
            // the service has that was saved later.
            for (const KPWatchingRecordModel& deleted : m_syncDeleteArray)
                removeKey(list, deleted);
            // A position here saved after the service's of the same film is the newer,
            // whatever became of the queue.
            for (const KPWatchingRecordModel& listed : m_watchingArray) {
                const KPWatchingRecordModel* theirs = findKey(list, listed);
                const KPWatchingRecordModel* queued = findKey(m_syncAddArray, listed);
                if (theirs && savedLater(listed, *theirs) && (!queued || savedLater(listed, *queued)))
                    queueBySavedTime(listed);
            }
            QList<KPWatchingRecordModel> laid = std::exchange(m_sync.confirmed, {});
            const QList<KPWatchingRecordModel> queued = m_syncAddArray;
            for (const KPWatchingRecordModel& added : queued) {
                const KPWatchingRecordModel* kept = findKey(list, added);
                const Age age = kept ? ageAgainst(added, *kept) : Age::Newer;
                if (age != Age::Newer)
                    unqueue(m_syncAddArray, added, false);
                if (age != Age::Older)
                    laid.append(added);
            }
            for (const KPWatchingRecordModel& added : laid) {
                removeKey(list, added);
                if (hasTime(added.playedTime))
                    list.prepend(added);
            }
            m_watchingArray = list;
            saveRecords();
            emit watchingArrayChanged();
            sendPendingRecords();
        },
        [this, number](platform::RequestOperation*, const platform::Error& error) {
            if (number != m_sync.number)
                return;
            m_sync.pending = false;
            // Asked again at the next report of a reachable network.
            m_sync.waitsForNetwork = isNetworkFailure(error);
        });
}

bool KPWatchingRecordManager::isRenewedSince(const QString& token)
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    return KPUser::shareInstance().isLogin() && info && info->authToken != token;
}

bool KPWatchingRecordManager::isNetworkFailure(const platform::Error& error)
{
    if (error.domain() != QLatin1String(platform::ErrorDomain::kURL))
        return false;
    switch (error.code()) {
    case platform::URLError::kTimedOut:
    case platform::URLError::kCannotFindHost:
    case platform::URLError::kCannotConnectToHost:
    case platform::URLError::kNetworkConnectionLost:
    case platform::URLError::kNotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

void KPWatchingRecordManager::tokenRenewed()
{
    // A sync still out is judged when it answers.
    if (!m_sync.pending && m_sync.refused && isRenewedSince(m_sync.token))
        updateWatchingRecordsFromServer();
}

void KPWatchingRecordManager::networkChanged()
{
    if (m_sync.waitsForNetwork && !m_sync.pending && platform::ReachabilityManager::sharedManager().isReachable())
        updateWatchingRecordsFromServer();
}

void KPWatchingRecordManager::sendPendingRecords()
{
    if (!KPUser::shareInstance().isLogin())
        return;
    const QList<KPWatchingRecordModel> adds = m_syncAddArray;
    for (const KPWatchingRecordModel& record : adds) {
        if (KPJson::integerValue(record.playedTime) < 1)
            unqueue(m_syncAddArray, record, true);  // nothing the service would keep
        else
            uploadWatchingRecordToServer(record);
    }
    saveSyncRecords();
    const auto [passport, token] = credentials();
    for (const KPWatchingRecordModel& record : m_syncDeleteArray) {
        const QVariantMap form{{QStringLiteral("vs"), record.vid + QLatin1Char('|') + record.aid},
                               {QStringLiteral("passport"), passport},
                               {QStringLiteral("auth_token"), token}};
        m_dataSource->POST(
            KPProxyProtocol::deleteWatchingRecordURL(), form,
            [this, record](platform::RequestOperation*, const QJsonValue& reply) {
                if (KPJson::integerValue(KPJson::text(reply.toObject(), QLatin1StringView("status"))) != 200)
                    return;
                unqueue(m_syncDeleteArray, record, false);
                saveSyncRecords();
            },
            [](platform::RequestOperation*, const platform::Error&) {});
    }
}

#include "moc_KPWatchingRecordManager.cpp"

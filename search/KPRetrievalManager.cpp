#include "search/KPRetrievalManager.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Services.h"
#include "service/KPAFDataSource.h"
#include "service/KPCacheManage.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {
constexpr int kGoodStatus = 200;
constexpr qint64 kRowHeight = 40;
constexpr qint64 kMargin = 12;

// The file is written off the main thread (its replacement syncs the disk), one write
// at a time in the order asked for; every read of it waits for the writes before it.
// The pool lives as long as the process: the manager's end, which waits on it, may run
// in the services' own teardown at exit, after the function statics are gone.
QThreadPool& writer()
{
    static QThreadPool* const pool = [] {
        auto* serial = new QThreadPool;
        serial->setMaxThreadCount(1);
        return serial;
    }();
    return *pool;
}
}  // namespace

KPRetrievalManager::KPRetrievalManager() = default;

KPRetrievalManager::~KPRetrievalManager()
{
    // The next launch finds the file as this one left it.
    writer().waitForDone();
}

KPRetrievalManager& KPRetrievalManager::shareInstance()
{
    return platform::Services::get<KPRetrievalManager>();
}

void KPRetrievalManager::fetch(Done done)
{
    // The client dies with the manager, taking its request along.
    KPAFDataSource* client = KPAFDataSource::transient(this);
    client->GET(
        KPProxyProtocol::retrievalCondition(),
        [done](platform::RequestOperation*, const QJsonValue& reply) {
            const QJsonObject envelope = reply.toObject();
            if (KPJson::int32(envelope, QLatin1StringView("status")) != kGoodStatus) {
                done(std::nullopt);
                return;
            }
            const QJsonObject data = KPJson::object(envelope, QLatin1StringView("data"));
            KPRetrievalModel model(KPJson::array(data, QLatin1StringView("results")));
            // An answer without groups would wipe conditions that work.
            if (model.retrievalListArray.isEmpty()) {
                done(std::nullopt);
                return;
            }
            done(std::move(model));
        },
        [done](platform::RequestOperation*, const platform::Error&) { done(std::nullopt); });
}

void KPRetrievalManager::requestRetrievalCondition()
{
    QPointer<KPRetrievalManager> self(this);
    fetch([self](std::optional<KPRetrievalModel> fetched) {
        if (!self)
            return;
        if (fetched) {
            saveRetrievalModel(*fetched);
            self->m_retrievalModel = std::move(fetched);
            return;
        }
        std::optional<KPRetrievalModel> stored = retrievalModelFromPlist();
        if (stored || !self->hasConditions())
            self->m_retrievalModel = std::move(stored);
    });
}

void KPRetrievalManager::requestRetrievalConditionSuccess(std::function<void()> success, std::function<void()> failure)
{
    QPointer<KPRetrievalManager> self(this);
    fetch([self, success = std::move(success), failure = std::move(failure)](std::optional<KPRetrievalModel> fetched) {
        if (!self)
            return;
        if (!fetched) {
            if (failure)
                failure();
            return;
        }
        saveRetrievalModel(*fetched);
        self->m_retrievalModel = std::move(fetched);
        if (success)
            success();
    });
}

qint64 KPRetrievalManager::retrievalViewHeight() const
{
    const qint64 groups = m_retrievalModel ? m_retrievalModel->retrievalListArray.size() : 0;
    return kMargin + kRowHeight * groups;
}

QString KPRetrievalManager::retrievalURL() const
{
    QString url = KPProxyProtocol::retrievalBaseURL();
    for (const KPRetrievalSelModel& slot : m_retrievalLableArray) {
        // A value without an id has nothing the service could filter by.
        if (slot.itemID.isEmpty())
            continue;
        url += KPUtility::urlEncoded(slot.listKey) + QLatin1Char('=') + KPUtility::urlEncoded(slot.itemID) +
               QLatin1Char('&');
    }
    return url;
}

void KPRetrievalManager::claimSlots(const QObject* owner)
{
    m_retrievalLableArray.clear();
    m_slotsOwner = owner;
}

void KPRetrievalManager::releaseSlots(const QObject* owner)
{
    if (owner != m_slotsOwner)
        return;
    m_retrievalLableArray.clear();
    m_slotsOwner = nullptr;
}

bool KPRetrievalManager::hasConditions() const
{
    return m_retrievalModel && !m_retrievalModel->retrievalListArray.isEmpty();
}

QString KPRetrievalManager::filePath()
{
    return KPCacheManage::shareInstance().devicePath() + QLatin1Char('/') + QLatin1String(kFileName);
}

void KPRetrievalManager::saveRetrievalModel(const KPRetrievalModel& model)
{
    // The file found is looked at first: a damaged one is set aside before it is
    // replaced, and one that cannot be opened (or set aside) is not replaced at all.
    const Stored found = readStored();
    if (found.state == platform::StoredFile::Unreadable || (!found.model && QFileInfo::exists(filePath())))
        return;
    writer().start([path = filePath(), archive = model.encode()] { platform::KeyedArchive::write(path, archive); });
}

std::optional<KPRetrievalModel> KPRetrievalManager::retrievalModelFromPlist()
{
    return readStored().model;
}

KPRetrievalManager::Stored KPRetrievalManager::readStored()
{
    writer().waitForDone();
    const QString path = filePath();
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    Stored out{stored.state, std::nullopt};
    if (!stored.root)
        return out;
    out.model = KPRetrievalModel::decode(*stored.root);
    if (!out.model)
        platform::Paths::setAside(path, QStringLiteral("no filter conditions"));
    return out;
}

#include "moc_KPRetrievalManager.cpp"

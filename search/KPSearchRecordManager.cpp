#include "search/KPSearchRecordManager.h"

#include "platform/foundation/KeyedArchive.h"
#include "service/KPCacheManage.h"

#include <QVariantList>

namespace {
// The archive's root object, an array of texts, lies under the archiver's own key.
constexpr char kRootKey[] = "root";
}  // namespace

KPSearchRecordManager::KPSearchRecordManager()
{
    const std::optional<QVariantMap> archive = platform::KeyedArchive::read(filePath());
    if (!archive)
        return;
    const QVariant root = archive->value(QLatin1String(kRootKey));
    if (root.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& entry : root.toList()) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString text = entry.toString();
        if (!m_recordArray.contains(text))
            m_recordArray.append(text);
        if (m_recordArray.size() == kMaxRecords)
            break;
    }
}

void KPSearchRecordManager::addOneRecord(const QString& text)
{
    if (text.isNull())
        return;
    m_recordArray.removeAll(text);
    m_recordArray.prepend(text);
    while (m_recordArray.size() > kMaxRecords)
        m_recordArray.removeLast();
    const QString path = filePath();
    KPCacheManage::createDirectoryPath(KPCacheManage::shareInstance().searchHistoryPath());
    platform::KeyedArchive::write(path, {{QLatin1String(kRootKey), QVariantList(m_recordArray.cbegin(), m_recordArray.cend())}});
}

void KPSearchRecordManager::removeAllRecords()
{
    m_recordArray.clear();
    KPCacheManage::clearSearchRecordCache();
}

QString KPSearchRecordManager::filePath()
{
    return KPCacheManage::shareInstance().searchHistoryPath() + QStringLiteral("/searchRecord.plist");
}

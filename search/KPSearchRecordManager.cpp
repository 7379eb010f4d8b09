/*
 * Keeps the recent search texts in memory and mirrors them to an archive file. The constructor
 * loads the list, and an addition changes the list first and then writes all of it. m_fileKept
 * links the steps: set during loading, it stops later writes until removeAllRecords() finds the
 * file gone.
 */
#include "search/KPSearchRecordManager.h"

#include "platform/foundation/KeyedArchive.h"
#include "service/KPCacheManage.h"

#include <QFileInfo>
#include <QVariantList>

namespace {
// The archive's root object, an array of texts, lies under the archiver's own key.
constexpr char kRootKey[] = "root";
}  // namespace

KPSearchRecordManager::KPSearchRecordManager()
{
    const QString path = filePath();
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    if (!stored.root) {
        // A damaged file is gone once set aside; what is still there could not be read
        // or moved.
        m_fileKept = stored.state == platform::StoredFile::Unreadable || QFileInfo::exists(path);
        return;
    }
    const QVariant root = stored.root->value(QLatin1String(kRootKey));
    if (root.typeId() != QMetaType::QVariantList) {
        // An empty result is taken to mean that the file could not be moved and is still in place.
        m_fileKept = platform::Paths::setAside(path, QStringLiteral("no list of search texts")).isEmpty();
        return;
    }
    for (const QVariant& entry : root.toList()) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString text = entry.toString();
        // The first copy wins, which is the newest: a, b, a, c loads as a, b, c.
        if (!m_recordArray.contains(text))
            m_recordArray.append(text);
        if (m_recordArray.size() == kMaxRecords)
            break;
    }
}

void KPSearchRecordManager::addOneRecord(const QString& text)
{
    // An empty text that is not null passes this test and is recorded.
    if (text.isNull())
        return;
    // Removing before prepending prevents repeats: adding c to a, b, c, d, e gives c, a, b, d, e,
    // while adding f drops e.
    m_recordArray.removeAll(text);
    m_recordArray.prepend(text);
    while (m_recordArray.size() > kMaxRecords)
        m_recordArray.removeLast();
    // The list in memory has already changed, so the history works for this session even when
    // nothing is written.
    if (m_fileKept)
        return;
    const QString path = filePath();
    KPCacheManage::createDirectoryPath(KPCacheManage::shareInstance().searchHistoryPath());
    platform::KeyedArchive::write(path, {{QLatin1String(kRootKey), QVariantList(m_recordArray.cbegin(), m_recordArray.cend())}});
}

void KPSearchRecordManager::removeAllRecords()
{
    m_recordArray.clear();
    KPCacheManage::clearSearchRecordCache();
    // The flag can only fall here: once the unreadable file is gone, additions are written again.
    m_fileKept = m_fileKept && QFileInfo::exists(filePath());
}

QString KPSearchRecordManager::filePath()
{
    return KPCacheManage::shareInstance().searchHistoryPath() + QStringLiteral("/searchRecord.plist");
}

#pragma once
// Text fields in keyed archives of the user record: a null text is left out so that
// it comes back null, and a value of another kind in a damaged archive reads as text
// or as "". Stateless; any thread.

#include <QString>
#include <QVariantMap>

namespace kparchive {

inline void putText(QVariantMap& archive, const QString& key, const QString& value)
{
    if (!value.isNull())
        archive.insert(key, value);
}

inline QString text(const QVariantMap& archive, const QString& key)
{
    const auto it = archive.constFind(key);
    if (it == archive.constEnd())
        return {};
    switch (it->typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        // Present means set, even when the archive gives the empty text back as null.
        const QString value = it->toString();
        return value.isNull() ? QStringLiteral("") : value;
    }
    default:
        return QStringLiteral("");
    }
}

}  // namespace kparchive

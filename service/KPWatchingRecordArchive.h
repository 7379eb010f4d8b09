#pragma once
// The watch-record files: a keyed archive whose "root" is the list of records, written
// by a direct binary property-list encoder (the general archive writer takes
// milliseconds for a thousand records, and the player saves on every close) and
// replaced atomically without waiting for the disk: a killed process leaves the old
// file or the new one, never a part. Read back through the platform's keyed archives.
// Stateless; any thread.

#include "service/KPWatchingRecordModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KPWatchingRecordArchive final {
public:
    KPWatchingRecordArchive() = delete;

    // The archive of {"root": [record, ...]} as binary property-list bytes; a null
    // field is left out, as the records' own encoding does.
    [[nodiscard]] static QByteArray encode(const QList<KPWatchingRecordModel>& records);
    // Writes bytes to path through a temporary file in the same folder and a rename;
    // false when it could not.
    static bool write(const QString& path, const QByteArray& bytes);
};

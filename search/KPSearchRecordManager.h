#pragma once
// The search history: at most five texts, newest first, without repeats, kept in
// "searchRecord.plist" of the device's history folder and rewritten after every
// addition. Owned by the search logic; the file outlives it. Main thread.

#include <QString>
#include <QStringList>

class KPSearchRecordManager final {
public:
    static constexpr int kMaxRecords = 5;

    // Loads the file; a missing one gives an empty history, a damaged entry is skipped
    // and the others are kept. A damaged file is set aside (platform::Paths::setAside)
    // and gives an empty history; so does one that cannot be opened (or set aside),
    // which is left as it is and never written over by this manager.
    KPSearchRecordManager();

    // Puts text first (moving it when it is already there) and drops the oldest
    // beyond five; a null text is ignored. A failed write is not reported.
    void addOneRecord(const QString& text);
    // Empties the history and the history folder.
    void removeAllRecords();
    [[nodiscard]] const QStringList& recordArray() const { return m_recordArray; }

    [[nodiscard]] static QString filePath();

private:
    QStringList m_recordArray;
    // The file found at the load could not be read and is still there: it may hold
    // entries this list lacks, so it is never written over.
    bool m_fileKept = false;
};

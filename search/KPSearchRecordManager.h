#pragma once
// The search history: at most five texts, newest first, without repeats, kept in
// "searchRecord.plist" of the device's history folder and rewritten after every
// addition. Owned by the search logic; the file outlives it. Main thread.

#include <QString>
#include <QStringList>

class KPSearchRecordManager final {
public:
    static constexpr int kMaxRecords = 5;

    // Loads the file; a missing or unreadable one gives an empty history, a damaged
    // entry is skipped and the others are kept.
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
};

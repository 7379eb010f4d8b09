#pragma once
// The file that keeps the stand-in's lasting state across runs (--state-file): the
// parts the areas keep, by area, in one JSON object. Written atomically, readable by
// its owner only; a file that cannot be read back (damaged, cut short, of another
// kind) is set aside beside it with a message, and the stand-in starts empty. Used by
// the router under its handler lock.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class StateFile {
public:
    explicit StateFile(QString path);

    // The areas' parts ({"account": {...}, ...}); empty when there is no file yet or it
    // was set aside.
    [[nodiscard]] QJsonObject load();
    // Writes the parts unless they are what the file already holds. A failure is
    // reported once until a write succeeds again; the stand-in serves on.
    void save(const QJsonObject& areas);

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    void setAside(const QString& reason);

    QString m_path;
    QByteArray m_written;
    bool m_failing = false;
    bool m_disabled = false;
};

}  // namespace standin

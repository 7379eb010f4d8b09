#pragma once
// The file that keeps the stand-in's lasting state across runs (--state-file): the
// parts the areas keep, by area, in one JSON object. Written atomically, readable by
// its owner only; a file that cannot be read back (damaged, cut short, of another
// kind) is set aside beside it with a message, and the stand-in starts empty. One
// stand-in at a time keeps a file: it holds a lock beside it (FILE.lock) while it runs.
// Made by the process's entry, then used by the router under its handler lock.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class StateFile {
public:
    explicit StateFile(QString path);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // Takes the file for this process until it ends (an advisory lock on FILE.lock, which
    // names the process). False, with a message, when another process holds it. A lock
    // that cannot be made at all (a folder this user cannot write, where nothing could
    // be kept either) is reported, and the file used without it.
    [[nodiscard]] bool lock();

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
    int m_lockFd = -1;
    QByteArray m_written;
    bool m_failing = false;
    bool m_disabled = false;
};

}  // namespace standin

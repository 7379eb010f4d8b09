#pragma once
// The user defaults: a flat key-value store kept in an INI file under the
// preferences folder, readable by the owner only. Values are written through at once.
// A damaged file is set aside when the defaults are made (platform::Paths::setAside),
// and the keys that could still be read are kept. One that cannot be read
// (platform::Paths::openStored) is left as it is: that run's values are kept in a file
// of the temporary folder instead, removed with the defaults. Main thread.

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace platform {

class UserDefaults final {
public:
    UserDefaults();
    ~UserDefaults();

    // The process's defaults (a service of the container).
    static UserDefaults& standard();

    [[nodiscard]] QVariant value(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QString stringForKey(const QString& key) const;
    [[nodiscard]] bool boolForKey(const QString& key) const;
    [[nodiscard]] qint64 integerForKey(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void removeObject(const QString& key);
    void synchronize();

    // The stored file, also while this run's values are not kept in it.
    [[nodiscard]] QString filePath() const { return m_path; }

private:
    QString m_path;
    // Where this run's values are while the stored file cannot be read; else empty.
    QString m_unkept;
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace platform

#include "platform/security/Keychain.h"

#include "platform/foundation/Paths.h"
#include "platform/security/Crypto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

#include <functional>

namespace platform {

namespace {

QMutex g_mutex;

constexpr int kKeyLength = 32;
constexpr qint64 kMaxStoreSize = 16 * 1024 * 1024;
const QByteArray kMagic = QByteArrayLiteral("KPKC\x01");
const QString kPasswords = QStringLiteral("passwords");
const QString kKeys = QStringLiteral("keys");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray unb64(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

std::optional<QByteArray> readFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    return file.readAll();
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before any secret is written, so no moment exists with wider rights.
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return QFile::setPermissions(path, kOwnerOnly);
}

// The plain contents of the store: two arrays of items. A store that cannot be read
// for any reason is empty.
struct Store {
    QJsonArray passwords;
    QJsonArray keys;
};

std::optional<QByteArray> readKey()
{
    auto key = readFile(Keychain::keyPath(), kKeyLength);
    if (!key || key->size() != kKeyLength)
        return std::nullopt;
    return key;
}

Store load()
{
    const auto key = readKey();
    if (!key)
        return {};
    const auto sealed = readFile(Keychain::storePath(), kMaxStoreSize);
    if (!sealed || !sealed->startsWith(kMagic))
        return {};
    const auto plain = Crypto::aes256GcmOpen(sealed->mid(kMagic.size()), *key, kMagic);
    if (!plain)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*plain);
    if (!doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    return Store{root.value(kPasswords).toArray(), root.value(kKeys).toArray()};
}

bool save(const Store& store)
{
    auto key = readKey();
    if (!key) {
        key = Crypto::randomBytes(kKeyLength);
        if (key->size() != kKeyLength || !writePrivateFile(Keychain::keyPath(), *key))
            return false;
    }
    const QJsonObject root{{kPasswords, store.passwords}, {kKeys, store.keys}};
    const auto sealed = Crypto::aes256GcmSeal(QJsonDocument(root).toJson(QJsonDocument::Compact), *key, kMagic);
    if (!sealed)
        return false;
    return writePrivateFile(Keychain::storePath(), kMagic + *sealed);
}

int indexOf(const QJsonArray& items, const std::function<bool(const QJsonObject&)>& matches)
{
    for (int i = 0; i < items.size(); ++i) {
        if (matches(items.at(i).toObject()))
            return i;
    }
    return -1;
}

auto passwordItem(const QString& service, const QString& account)
{
    return [service, account](const QJsonObject& item) {
        return item.value(QLatin1String("service")).toString() == service
            && item.value(QLatin1String("account")).toString() == account;
    };
}

auto keyItem(const QByteArray& tag)
{
    return [tag](const QJsonObject& item) { return unb64(item.value(QLatin1String("tag"))) == tag; };
}

}  // namespace

QString Keychain::storePath()
{
    return Paths::keychainFolder() + QStringLiteral("/keychain.db");
}

QString Keychain::keyPath()
{
    return Paths::keychainFolder() + QStringLiteral("/keychain.key");
}

std::optional<QByteArray> Keychain::passwordData(const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    const Store store = load();
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i < 0)
        return std::nullopt;
    return unb64(store.passwords.at(i).toObject().value(QLatin1String("data")));
}

bool Keychain::setPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    Store store = load();
    const QJsonObject item{{QStringLiteral("service"), service},
                           {QStringLiteral("account"), account},
                           {QStringLiteral("data"), b64(data)}};
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i < 0)
        store.passwords.append(item);
    else
        store.passwords.replace(i, item);
    return save(store);
}

QString Keychain::password(const QString& service, const QString& account)
{
    const auto data = passwordData(service, account);
    if (!data)
        return {};
    // An item stored empty still reads as a (non-null) empty text.
    QString text = QString::fromUtf8(*data);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

bool Keychain::setPassword(const QString& password, const QString& service, const QString& account)
{
    return setPasswordData(password.toUtf8(), service, account);
}

bool Keychain::deletePassword(const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    Store store = load();
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i < 0)
        return false;
    store.passwords.removeAt(i);
    return save(store);
}

Keychain::AddResult Keychain::addKey(const QByteArray& tag, const QByteArray& keyData)
{
    QMutexLocker lock(&g_mutex);
    Store store = load();
    if (indexOf(store.keys, keyItem(tag)) >= 0)
        return {AddStatus::Duplicate, {}};
    const QByteArray ref = Crypto::randomBytes(16);
    if (ref.isEmpty())
        return {};
    store.keys.append(QJsonObject{{QStringLiteral("tag"), b64(tag)},
                                  {QStringLiteral("ref"), b64(ref)},
                                  {QStringLiteral("data"), b64(keyData)}});
    if (!save(store))
        return {};
    return {AddStatus::Added, ref};
}

std::optional<QByteArray> Keychain::keyForTag(const QByteArray& tag)
{
    QMutexLocker lock(&g_mutex);
    const Store store = load();
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return std::nullopt;
    return unb64(store.keys.at(i).toObject().value(QLatin1String("data")));
}

std::optional<QByteArray> Keychain::keyForPersistentRef(const QByteArray& persistentRef)
{
    if (persistentRef.isEmpty())
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    const Store store = load();
    const int i = indexOf(store.keys, [&persistentRef](const QJsonObject& item) {
        return unb64(item.value(QLatin1String("ref"))) == persistentRef;
    });
    if (i < 0)
        return std::nullopt;
    return unb64(store.keys.at(i).toObject().value(QLatin1String("data")));
}

bool Keychain::updateKey(const QByteArray& tag, const QByteArray& keyData)
{
    QMutexLocker lock(&g_mutex);
    Store store = load();
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return false;
    QJsonObject item = store.keys.at(i).toObject();
    item.insert(QStringLiteral("data"), b64(keyData));
    store.keys.replace(i, item);
    return save(store);
}

bool Keychain::deleteKey(const QByteArray& tag)
{
    QMutexLocker lock(&g_mutex);
    Store store = load();
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return false;
    store.keys.removeAt(i);
    return save(store);
}

}  // namespace platform

#include "platform/security/SealedFile.h"

#include "platform/foundation/Paths.h"
#include "platform/security/Crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// On a password item made by an add and never set since; older stores have none.
const QString kAdded = QStringLiteral("added");
const QString kKeys = QStringLiteral("keys");
// Password items removed while this file was the store: the keyring may hold them still.
const QString kRemoved = QStringLiteral("removed");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray unb64(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

enum class ReadStatus { Missing, Read, Unreadable };

// A file that exists but cannot be opened right now (a folder in its place, no rights,
// no descriptors left) is not proof of damage: it is left alone. why: what stands in the
// way, for the log.
ReadStatus readFile(const QString& path, qint64 limit, QByteArray* out, QString* why = nullptr)
{
    QFile file(path);
    if (!file.exists())
        return ReadStatus::Missing;
    if (QFileInfo(path).isDir()) {
        if (why)
            *why = QStringLiteral("%1 is a folder").arg(path);
        return ReadStatus::Unreadable;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("%1 cannot be read (%2)").arg(path, file.errorString());
        return ReadStatus::Unreadable;
    }
    if (file.size() > limit) {
        out->clear();
        return ReadStatus::Read;
    }
    *out = file.readAll();
    return ReadStatus::Read;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before any secret is written, so no moment exists with wider rights.
    Paths::makePrivate(file);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return QFile::setPermissions(path, kOwnerOnly);
}

// The plain contents of the store: arrays of items, and of names removed.
struct Store {
    QJsonArray passwords;
    QJsonArray keys;
    QJsonArray removed;
};

// What was found on disk. A damaged store reads as empty, and so does one that cannot
// be read now; neither may be overwritten with what a caller adds to that empty view.
struct Loaded {
    enum class State { Missing, Open, Damaged, Unreadable } state = State::Missing;
    Store store;
    QString why;  // what makes it unreadable
};

Loaded unreadable(const QString& why)
{
    return {Loaded::State::Unreadable, {}, why};
}

Loaded load()
{
    QByteArray sealed;
    QString why;
    switch (readFile(SealedFile::storePath(), kMaxStoreSize, &sealed, &why)) {
    case ReadStatus::Missing:
        return {};
    case ReadStatus::Unreadable:
        return unreadable(why);
    case ReadStatus::Read:
        break;
    }
    // Without the cipher a sound store cannot be told from a damaged one: it is left as it is.
    if (!Crypto::isAvailable())
        return unreadable(QStringLiteral("the crypto module is not loaded"));
    QByteArray key;
    if (readFile(SealedFile::keyPath(), kKeyLength, &key, &why) == ReadStatus::Unreadable)
        return unreadable(why);
    const Loaded damaged{Loaded::State::Damaged, {}, {}};
    if (key.size() != kKeyLength || !sealed.startsWith(kMagic))
        return damaged;
    const auto plain = Crypto::aes256GcmOpen(sealed.mid(kMagic.size()), key, kMagic);
    if (!plain)
        return damaged;
    const QJsonDocument doc = QJsonDocument::fromJson(*plain);
    if (!doc.isObject())
        return damaged;
    const QJsonObject root = doc.object();
    return {Loaded::State::Open,
            Store{root.value(kPasswords).toArray(), root.value(kKeys).toArray(), root.value(kRemoved).toArray()},
            {}};
}

// Keeps a damaged store and its key for whoever can mend them, under names no later
// write uses. False when the store could not be moved: it must not be overwritten.
bool setAsideDamagedPair()
{
    const QString store = Paths::setAside(SealedFile::storePath(), QStringLiteral("the sealed store does not open"));
    if (store.isEmpty())
        return false;
    const QString key = QFileInfo::exists(SealedFile::keyPath()) ? Paths::setAside(
                            SealedFile::keyPath(), QStringLiteral("the key of a sealed store that does not open"))
                                                                 : QString();
    qWarning("keychain: a store that could not be opened was set aside as %s%s%s", qPrintable(store),
             key.isEmpty() ? "" : " with its key ", qPrintable(key));
    return true;
}

bool save(const Loaded& loaded, const Store& store)
{
    if (loaded.state == Loaded::State::Unreadable)
        return false;
    if (loaded.state == Loaded::State::Damaged && !setAsideDamagedPair())
        return false;
    QByteArray key;
    if (readFile(SealedFile::keyPath(), kKeyLength, &key) == ReadStatus::Unreadable)
        return false;
    if (key.size() != kKeyLength) {
        // A key without a store seals nothing yet and may be replaced.
        key = Crypto::randomBytes(kKeyLength);
        if (key.size() != kKeyLength || !writePrivateFile(SealedFile::keyPath(), key))
            return false;
    }
    QJsonObject root{{kPasswords, store.passwords}, {kKeys, store.keys}};
    if (!store.removed.isEmpty())
        root.insert(kRemoved, store.removed);
    const auto sealed = Crypto::aes256GcmSeal(QJsonDocument(root).toJson(QJsonDocument::Compact), key, kMagic);
    if (!sealed)
        return false;
    return writePrivateFile(SealedFile::storePath(), kMagic + *sealed);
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

// A name set again is no longer removed: its item moves like any other.
void unmarkRemoved(Store& store, const QString& service, const QString& account)
{
    if (const int i = indexOf(store.removed, passwordItem(service, account)); i >= 0)
        store.removed.removeAt(i);
}

auto keyItem(const QByteArray& tag)
{
    return [tag](const QJsonObject& item) { return unb64(item.value(QLatin1String("tag"))) == tag; };
}

}  // namespace

QString SealedFile::storePath()
{
    return Paths::keychainFolder() + QStringLiteral("/keychain.db");
}

QString SealedFile::keyPath()
{
    return Paths::keychainFolder() + QStringLiteral("/keychain.key");
}

QStringList SealedFile::setAsideStores()
{
    const QDir folder(Paths::keychainFolder());
    QStringList out;
    for (const QString& name : folder.entryList({QStringLiteral("keychain.db.damaged-*")}, QDir::Files, QDir::Name))
        out.append(folder.filePath(name));
    return out;
}

std::optional<QByteArray> SealedFile::passwordData(const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    const Store store = load().store;
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i < 0)
        return std::nullopt;
    return unb64(store.passwords.at(i).toObject().value(QLatin1String("data")));
}

bool SealedFile::setPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    const QJsonObject item{{QStringLiteral("service"), service},
                           {QStringLiteral("account"), account},
                           {QStringLiteral("data"), b64(data)}};
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i < 0)
        store.passwords.append(item);
    else
        store.passwords.replace(i, item);
    unmarkRemoved(store, service, account);
    return save(loaded, store);
}

Keychain::AddStatus SealedFile::addPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    if (indexOf(store.passwords, passwordItem(service, account)) >= 0)
        return Keychain::AddStatus::Duplicate;
    QJsonObject item{{QStringLiteral("service"), service},
                     {QStringLiteral("account"), account},
                     {QStringLiteral("data"), b64(data)}};
    // Added where the keyring's item of that name was removed: nothing there to yield to.
    if (indexOf(store.removed, passwordItem(service, account)) < 0)
        item.insert(kAdded, true);
    store.passwords.append(item);
    unmarkRemoved(store, service, account);
    return save(loaded, store) ? Keychain::AddStatus::Added : Keychain::AddStatus::Failed;
}

bool SealedFile::deletePassword(const QString& service, const QString& account)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    const int i = indexOf(store.passwords, passwordItem(service, account));
    if (i >= 0)
        store.passwords.removeAt(i);
    // Remembered even when this file holds none: the keyring may, and is told at the move.
    const bool marked = indexOf(store.removed, passwordItem(service, account)) >= 0;
    if (!marked)
        store.removed.append(QJsonObject{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}});
    // A damaged store is set aside only by a write that keeps something.
    if (i < 0 && (marked || loaded.state == Loaded::State::Damaged))
        return false;
    const bool saved = save(loaded, store);
    return i >= 0 && saved;
}

Keychain::AddResult SealedFile::addKey(const QByteArray& tag, const QByteArray& keyData)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    if (indexOf(store.keys, keyItem(tag)) >= 0)
        return {Keychain::AddStatus::Duplicate, {}};
    const QByteArray ref = Crypto::randomBytes(16);
    if (ref.isEmpty())
        return {};
    store.keys.append(QJsonObject{{QStringLiteral("tag"), b64(tag)},
                                  {QStringLiteral("ref"), b64(ref)},
                                  {QStringLiteral("data"), b64(keyData)}});
    if (!save(loaded, store))
        return {};
    return {Keychain::AddStatus::Added, ref};
}

std::optional<QByteArray> SealedFile::keyForTag(const QByteArray& tag)
{
    QMutexLocker lock(&g_mutex);
    const Store store = load().store;
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return std::nullopt;
    return unb64(store.keys.at(i).toObject().value(QLatin1String("data")));
}

std::optional<QByteArray> SealedFile::keyForPersistentRef(const QByteArray& persistentRef)
{
    if (persistentRef.isEmpty())
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    const Store store = load().store;
    const int i = indexOf(store.keys, [&persistentRef](const QJsonObject& item) {
        return unb64(item.value(QLatin1String("ref"))) == persistentRef;
    });
    if (i < 0)
        return std::nullopt;
    return unb64(store.keys.at(i).toObject().value(QLatin1String("data")));
}

bool SealedFile::updateKey(const QByteArray& tag, const QByteArray& keyData)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return false;
    QJsonObject item = store.keys.at(i).toObject();
    item.insert(QStringLiteral("data"), b64(keyData));
    store.keys.replace(i, item);
    return save(loaded, store);
}

bool SealedFile::deleteKey(const QByteArray& tag)
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Store store = loaded.store;
    const int i = indexOf(store.keys, keyItem(tag));
    if (i < 0)
        return false;
    store.keys.removeAt(i);
    return save(loaded, store);
}

SealedFile::Contents SealedFile::contents()
{
    QMutexLocker lock(&g_mutex);
    const Loaded loaded = load();
    Contents out;
    switch (loaded.state) {
    case Loaded::State::Missing:
        out.state = State::Missing;
        break;
    case Loaded::State::Open:
        out.state = State::Open;
        break;
    case Loaded::State::Damaged:
        out.state = State::Damaged;
        break;
    case Loaded::State::Unreadable:
        out.state = State::Unreadable;
        out.why = loaded.why;
        break;
    }
    for (const QJsonValue& value : loaded.store.passwords) {
        const QJsonObject item = value.toObject();
        out.passwords.append({item.value(QLatin1String("service")).toString(),
                              item.value(QLatin1String("account")).toString(), unb64(item.value(QLatin1String("data"))),
                              item.value(kAdded).toBool()});
    }
    for (const QJsonValue& value : loaded.store.keys) {
        const QJsonObject item = value.toObject();
        out.keys.append({unb64(item.value(QLatin1String("tag"))), unb64(item.value(QLatin1String("ref"))),
                         unb64(item.value(QLatin1String("data")))});
    }
    for (const QJsonValue& value : loaded.store.removed) {
        const QJsonObject item = value.toObject();
        out.removed.append(
            {item.value(QLatin1String("service")).toString(), item.value(QLatin1String("account")).toString()});
    }
    return out;
}

bool SealedFile::setAsideDamaged()
{
    QMutexLocker lock(&g_mutex);
    return load().state == Loaded::State::Damaged && setAsideDamagedPair();
}

bool SealedFile::remove()
{
    QMutexLocker lock(&g_mutex);
    if (QFileInfo::exists(storePath()) && !QFile::remove(storePath()))
        return false;
    // A key without its store seals nothing: failing to remove it loses nothing.
    QFile::remove(keyPath());
    return true;
}

}  // namespace platform

/*
 * Keeps the keychain's items in a keyring reached through a KeyringEngine, which keyringEngine()
 * finds and loads. The operations on items lock m_mutex and go through read(), write() and
 * remove(), the only methods that call the engine; key items pass through readKey() and writeKey()
 * first, which turn them to and from JSON. The first failure is kept in m_failure, and from then
 * on those three return without calling the engine. Helpers that take no lock themselves rely on
 * their caller holding it.
 */
#include "platform/security/Keyring.h"

#include "BuildPaths.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Module.h"
#include "platform/security/Crypto.h"
#include "platform/security/KeyringEngine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

const QString kCheckAccount = QStringLiteral("keyring-check");
const QByteArray kCheckValue = QByteArrayLiteral("this client's secrets are kept here");
// Field names inside stored key items: if they change, key items already in the keyring read as
// missing.
const QString kRefField = QStringLiteral("ref");
const QString kDataField = QStringLiteral("data");

QString builtModule()
{
    return QStringLiteral(CINEMA_KEYRING_MODULE);
}

std::once_flag g_loadOnce;
// Null both before the load and after a failed one; g_loadOnce sees to it that a failed load is
// not tried again.
std::atomic<const KeyringEngine*> g_module{nullptr};
std::atomic<const KeyringEngine*> g_testing{nullptr};

// Where no session bus can be found there is no keyring to ask: the module is not even
// loaded (servers, CI).
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without the variable, a bus is assumed where the runtime folder holds an entry named "bus".
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

const KeyringEngine* keyringEngine(QString* why)
{
    // Comes before the bus check, so that a test engine works on a machine without a session bus.
    if (const KeyringEngine* testing = g_testing.load(std::memory_order_acquire))
        return testing;
    // Asked on each call and ahead of call_once, so a call made without a bus does not use up the
    // one attempt to load.
    if (!hasSessionBus()) {
        if (why)
            *why = QStringLiteral("no session bus");
        return nullptr;
    }
    std::call_once(g_loadOnce, [] {
        auto entry = reinterpret_cast<CinemaKeyringEntry>(loadModuleEntry(
            "keyring", moduleCandidates("CINEMA_KEYRING_MODULE", QStringLiteral("libcinema-keyring.so"), builtModule()),
            "cinemaKeyring"));
        g_module.store(entry ? entry() : nullptr, std::memory_order_release);
    });
    const KeyringEngine* engine = g_module.load(std::memory_order_acquire);
    if (!engine && why)
        *why = QStringLiteral("the keyring module could not be loaded");
    return engine;
}

const KeyringEngine* exchangeKeyringEngineForTesting(const KeyringEngine* engine)
{
    // Only the pointer is kept, so the engine must outlive its use. A Keyring already built keeps
    // the engine it was given.
    return g_testing.exchange(engine);
}

Keyring::Keyring(const KeyringEngine& engine)
    : m_engine(engine)
{
}

QString Keyring::ownService()
{
    const QString identifier = Bundle::identifier();
    // Part of the name items are found by: without an identifier it is "cinema.keychain", and
    // keyService() gives "cinema.keychain.keys".
    return (identifier.isEmpty() ? QStringLiteral("cinema") : identifier) + QStringLiteral(".keychain");
}

QString Keyring::keyService()
{
    return ownService() + QStringLiteral(".keys");
}

QString Keyring::keyAccount(const QByteArray& tag)
{
    // Space and control characters count as unprintable, and so do bytes from 0x80 up, whether
    // char is signed or not. The tag "a b" becomes "hex:612062", an empty one "hex:".
    const bool printable = !tag.isEmpty() && std::all_of(tag.begin(), tag.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    return printable ? QString::fromLatin1(tag) : QStringLiteral("hex:") + QString::fromLatin1(tag.toHex());
}

// A 16-byte ref and the tag "abc" give 20 bytes: 0x10, the ref, then the tag. The cut at 255 keeps
// the length within its one byte.
QByteArray Keyring::persistentRef(const QByteArray& tag, const QByteArray& ref)
{
    // The reference's length first: the tag is what follows it.
    return char(quint8(qMin(ref.size(), qsizetype(255)))) + ref.left(255) + tag;
}

int Keyring::timeout() const
{
    // The longer limit holds until the engine has answered once, and "not found" counts as an
    // answer.
    return m_answered ? kAnswerMs : kFirstAnswerMs;
}

void Keyring::fail(const QString& error)
{
    // The first error stays, as it is the one that stopped the keyring's use. A non-empty
    // m_failure is itself the flag, hence the stand-by text for an empty error.
    if (!m_failure.isEmpty())
        return;
    // Reported by whoever asked: the keychain, or the choice of its store.
    m_failure = error.isEmpty() ? QStringLiteral("an unknown error") : error;
}

bool Keyring::hasFailed() const
{
    // The lock is held during engine calls too, so this can wait for one to answer or time out.
    std::lock_guard lock(m_mutex);
    return !m_failure.isEmpty();
}

QString Keyring::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

// Writes to data only for Found::Yes. No and Failed must stay apart: callers may write after No,
// but never after Failed.
Keyring::Found Keyring::read(const QString& service, const QString& account, QByteArray* data)
{
    if (!m_failure.isEmpty())
        return Found::Failed;
    KeyringEngine::Answer answer = m_engine.read(service, account, timeout());
    switch (answer.status) {
    case KeyringEngine::Status::Done:
        m_answered = true;
        *data = std::move(answer.data);
        return Found::Yes;
    case KeyringEngine::Status::NotFound:
        m_answered = true;
        return Found::No;
    case KeyringEngine::Status::Failed:
        break;
    }
    fail(answer.error);
    return Found::Failed;
}

bool Keyring::write(const QString& service, const QString& account, const QByteArray& data)
{
    if (!m_failure.isEmpty())
        return false;
    const KeyringEngine::Answer answer = m_engine.write(service, account, data, timeout());
    // A write that ran out of time counts as failed, though the engine's job may still complete it
    // later.
    if (answer.status != KeyringEngine::Status::Done) {
        fail(answer.error);
        return false;
    }
    m_answered = true;
    return true;
}

bool Keyring::remove(const QString& service, const QString& account)
{
    if (!m_failure.isEmpty())
        return false;
    // The engine also answers Done when there was no such item, so callers that must report a
    // missing one read first.
    const KeyringEngine::Answer answer = m_engine.remove(service, account, timeout());
    if (answer.status != KeyringEngine::Status::Done) {
        fail(answer.error);
        return false;
    }
    m_answered = true;
    return true;
}

bool Keyring::answers(QString* why)
{
    std::lock_guard lock(m_mutex);
    QByteArray value;
    Found found = read(ownService(), kCheckAccount, &value);
    // A first read that finds nothing proves little, so the item is written and read back. With
    // each answer just in time, the three calls take up to 1500 + 1000 + 1000 = 3500 ms.
    if (found == Found::No && write(ownService(), kCheckAccount, kCheckValue)) {
        found = read(ownService(), kCheckAccount, &value);
        // Not found is no failure to read(), so it is recorded here; that way m_failure holds a
        // reason on every path that returns false.
        if (found == Found::No)
            fail(QStringLiteral("it did not keep what was written to it"));
    }
    if (found == Found::Yes)
        return true;
    if (why)
        *why = m_failure;
    return false;
}

std::optional<QByteArray> Keyring::passwordData(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    QByteArray data;
    // A missing item and a failed keyring look the same to the caller; hasFailed() tells them
    // apart.
    if (read(service, account, &data) != Found::Yes)
        return std::nullopt;
    return data;
}

bool Keyring::setPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    return write(service, account, data);
}

Keychain::AddStatus Keyring::addPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    // Held across the read and the write, so no other thread using this object can add the item in
    // between.
    std::lock_guard lock(m_mutex);
    QByteArray there;
    switch (read(service, account, &there)) {
    case Found::Yes:
        return Keychain::AddStatus::Duplicate;
    case Found::Failed:
        return Keychain::AddStatus::Failed;
    case Found::No:
        break;
    }
    return write(service, account, data) ? Keychain::AddStatus::Added : Keychain::AddStatus::Failed;
}

bool Keyring::deletePassword(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    QByteArray data;
    return read(service, account, &data) == Found::Yes && remove(service, account);
}

Keyring::Found Keyring::readKey(const QByteArray& tag, Key* key)
{
    QByteArray value;
    const Found found = read(keyService(), keyAccount(tag), &value);
    if (found != Found::Yes)
        return found;
    const QJsonObject item = QJsonDocument::fromJson(value).object();
    // A value that is not JSON gives an empty object and is caught here as well.
    if (!item.value(kRefField).isString() || !item.value(kDataField).isString()) {
        // Not what this client writes: it stands for no key, and the next key put
        // under its tag replaces it.
        qWarning("keychain: the keyring item %s of %s is no key item; it is read as missing",
                 qPrintable(keyAccount(tag)), qPrintable(keyService()));
        return Found::No;
    }
    key->ref = QByteArray::fromBase64(item.value(kRefField).toString().toLatin1());
    key->data = QByteArray::fromBase64(item.value(kDataField).toString().toLatin1());
    return Found::Yes;
}

bool Keyring::writeKey(const QByteArray& tag, const Key& key)
{
    // Base64, because JSON strings hold text while the reference and key may be any bytes.
    const QJsonObject item{{kRefField, QString::fromLatin1(key.ref.toBase64())},
                           {kDataField, QString::fromLatin1(key.data.toBase64())}};
    return write(keyService(), keyAccount(tag), QJsonDocument(item).toJson(QJsonDocument::Compact));
}

Keychain::AddResult Keyring::addKey(const QByteArray& tag, const QByteArray& keyData)
{
    std::lock_guard lock(m_mutex);
    Key key;
    switch (readKey(tag, &key)) {
    case Found::Yes:
        return {Keychain::AddStatus::Duplicate, {}};
    case Found::Failed:
        return {};
    case Found::No:
        break;
    }
    key = {Crypto::randomBytes(16), keyData};
    // An empty ref means no random bytes were had; nothing is written then, and the default result
    // says Failed.
    if (key.ref.isEmpty() || !writeKey(tag, key))
        return {};
    return {Keychain::AddStatus::Added, persistentRef(tag, key.ref)};
}

std::optional<QByteArray> Keyring::keyForTag(const QByteArray& tag)
{
    std::lock_guard lock(m_mutex);
    Key key;
    if (readKey(tag, &key) != Found::Yes)
        return std::nullopt;
    return key.data;
}

std::optional<QByteArray> Keyring::keyForPersistentRef(const QByteArray& persistentRef)
{
    if (persistentRef.isEmpty())
        return std::nullopt;
    const qsizetype refLength = quint8(persistentRef.at(0));
    // At least one byte of tag must follow: with a first byte of 16, the ref fills bytes 1 to 16,
    // the tag starts at 17, and 17 bytes or fewer are rejected.
    if (persistentRef.size() <= 1 + refLength)
        return std::nullopt;
    const QByteArray ref = persistentRef.mid(1, refLength);
    std::lock_guard lock(m_mutex);
    Key key;
    // An item added again under the same tag has a reference of its own.
    if (readKey(persistentRef.mid(1 + refLength), &key) != Found::Yes || key.ref != ref)
        return std::nullopt;
    return key.data;
}

bool Keyring::updateKey(const QByteArray& tag, const QByteArray& keyData)
{
    std::lock_guard lock(m_mutex);
    Key key;
    if (readKey(tag, &key) != Found::Yes)
        return false;
    // Only the data changes; the ref read above is written back, so persistent references handed
    // out earlier still find the key.
    key.data = keyData;
    return writeKey(tag, key);
}

bool Keyring::deleteKey(const QByteArray& tag)
{
    std::lock_guard lock(m_mutex);
    Key key;
    return readKey(tag, &key) == Found::Yes && remove(keyService(), keyAccount(tag));
}

bool Keyring::putKey(const QByteArray& tag, const QByteArray& ref, const QByteArray& keyData)
{
    std::lock_guard lock(m_mutex);
    // Written without a read first, so a key item already under this tag is replaced, its
    // reference included.
    return writeKey(tag, Key{ref, keyData});
}

}  // namespace platform

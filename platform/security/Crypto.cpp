/*
 * Passes cipher, key derivation and RSA work to an engine that a separately loaded module
 * supplies. Each such free function asks engine(), which loads the module on first use, and gives
 * an empty or false result when there is none; unavailableReason() then tells the cause. RSA
 * objects instead hold on to an engine and a key handle together, and free the handle when the
 * last copy goes.
 */
#include "platform/security/Crypto.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"
#include "platform/security/CryptoEngine.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

QString builtModule()
{
    return QStringLiteral(CINEMA_CRYPTO_MODULE);
}

std::once_flag g_loadOnce;
// Atomic because tests may swap the engine after the load, when the once flag no longer orders the
// threads.
std::atomic<const CryptoEngine*> g_engine{nullptr};
QString g_unavailable;  // written once, under g_loadOnce

// Loaded once, by whichever thread asks first (the start's worker, as a rule); the
// others wait for it.
const CryptoEngine* engine()
{
    // A failed load counts as done too: it is not tried again in this process, and later calls get
    // null at once.
    std::call_once(g_loadOnce, [] {
        QString error;
        const CryptoEngine* loaded = loadCryptoEngine(
            moduleCandidates("CINEMA_CRYPTO_MODULE", QStringLiteral("libcinema-crypto.so"), builtModule()), &error);
        if (!loaded) {
            g_unavailable = error;
            // An installation fault, not a bad key: said once, loudly, with what it stops.
            qCritical("%s; every cipher fails until it is installed: secrets kept in the sealed file are left "
                      "unread and untouched, and a new account's password cannot be sent",
                      qPrintable(error));
        }
        g_engine.store(loaded);
    });
    return g_engine.load(std::memory_order_acquire);
}

}  // namespace

const CryptoEngine* loadCryptoEngine(const QStringList& paths, QString* error)
{
    QString reason;
    // Nothing checks this cast: the module must export "cinemaCrypto" with the signature
    // CinemaCryptoEntry describes.
    auto entry = reinterpret_cast<CinemaCryptoEntry>(loadModuleEntry("crypto", paths, "cinemaCrypto", &reason));
    const CryptoEngine* loaded = entry ? entry() : nullptr;
    // Covers a module that was found but whose entry returned null, where the loader had nothing
    // to report.
    if (!loaded && reason.isEmpty())
        reason = QStringLiteral("crypto: the module gave no engine");
    if (error)
        *error = reason;
    return loaded;
}

// The real load is forced first; otherwise the first later call to engine() would run it and
// overwrite the replacement. The previous engine is returned so that a test can put it back, and a
// null replacement acts like a missing module.
const CryptoEngine* exchangeCryptoEngineForTesting(const CryptoEngine* replacement)
{
    (void)engine();
    return g_engine.exchange(replacement);
}

namespace Crypto {

bool isAvailable()
{
    return engine() != nullptr;
}

QString unavailableReason()
{
    // The fallback text serves the case where the load succeeded, leaving no reason, and the
    // engine was later exchanged for null.
    if (engine())
        return {};
    // Written before the engine is published, and only then.
    return g_unavailable.isEmpty() ? QStringLiteral("crypto: no cipher engine") : g_unavailable;
}

bool prepareCiphers()
{
    // False both when there is no engine and when the engine's own preparation fails.
    const CryptoEngine* library = engine();
    return library && library->prepareCiphers();
}

// Digests and random bytes come from Qt Core: the image cache names its files by MD5
// on the main thread at start, which must neither wait for the module nor fail.
QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray randomBytes(int count)
{
    if (count <= 0)
        return {};
    // Rounded up to whole 32-bit words: a count of 5 fills two words, 8 bytes, and the first 5 are
    // returned.
    QList<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), count);
}

// Encryption and decryption share one engine function, whose last argument picks the direction.
std::optional<QByteArray> aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv)
{
    const CryptoEngine* library = engine();
    return library ? library->aes256Cbc(plain, key, iv, true) : std::nullopt;
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key, const QByteArray& iv)
{
    const CryptoEngine* library = engine();
    return library ? library->aes256Cbc(cipher, key, iv, false) : std::nullopt;
}

std::optional<QByteArray> aes256GcmSeal(const QByteArray& plain, const QByteArray& key, const QByteArray& aad)
{
    const CryptoEngine* library = engine();
    return library ? library->aes256GcmSeal(plain, key, aad) : std::nullopt;
}

// An empty result may mean a missing engine as well as data the engine would not open, so check
// isAvailable() before blaming the key.
std::optional<QByteArray> aes256GcmOpen(const QByteArray& sealed, const QByteArray& key, const QByteArray& aad)
{
    const CryptoEngine* library = engine();
    return library ? library->aes256GcmOpen(sealed, key, aad) : std::nullopt;
}

std::optional<QByteArray> pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    const CryptoEngine* library = engine();
    return library ? library->pbkdf2HmacSha1(password, salt, rounds, length) : std::nullopt;
}

}  // namespace Crypto

// The key stays with the engine that made it, whichever engine later calls use.
struct RsaPublicKey::Key {
    Key(const CryptoEngine* made, RsaKeyHandle* key) : engine(made), handle(key) {}
    ~Key() { engine->rsaFree(handle); }
    // A copy would free the same handle twice. Copies of RsaPublicKey share one Key through the
    // shared pointer instead.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Not owned, and used by the destructor, so the engine must outlive every key it made.
    const CryptoEngine* engine;
    RsaKeyHandle* handle;
};

// The two factories below pass a filled pointer, and the methods after them use m_key without a
// check.
RsaPublicKey::RsaPublicKey(std::shared_ptr<Key> key) : m_key(std::move(key)) {}

std::optional<RsaPublicKey> RsaPublicKey::fromPkcs1Der(const QByteArray& der)
{
    const CryptoEngine* library = engine();
    // A missing engine and a key the engine refuses look the same to the caller: nullopt.
    RsaKeyHandle* key = library ? library->rsaFromPkcs1Der(der) : nullptr;
    if (!key)
        return std::nullopt;
    return RsaPublicKey(std::make_shared<Key>(library, key));
}

// Takes the X.509 form, in which an algorithm identifier wraps the key, whereas fromPkcs1Der takes
// the bare modulus and exponent.
std::optional<RsaPublicKey> RsaPublicKey::fromSubjectPublicKeyInfoDer(const QByteArray& der)
{
    const CryptoEngine* library = engine();
    RsaKeyHandle* key = library ? library->rsaFromSubjectPublicKeyInfoDer(der) : nullptr;
    if (!key)
        return std::nullopt;
    return RsaPublicKey(std::make_shared<Key>(library, key));
}

int RsaPublicKey::blockSize() const
{
    return m_key->engine->rsaBlockSize(m_key->handle);
}

QByteArray RsaPublicKey::pkcs1Der() const
{
    return m_key->engine->rsaPkcs1Der(m_key->handle);
}

// This padding needs at least 11 bytes of the block, so a 2048-bit key, with blocks of 256 bytes,
// has room for 245 bytes of plain text.
std::optional<QByteArray> RsaPublicKey::encryptPkcs1v15(const QByteArray& plain) const
{
    return m_key->engine->rsaEncryptPkcs1v15(m_key->handle, plain);
}

}  // namespace platform

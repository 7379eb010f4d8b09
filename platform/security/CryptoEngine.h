#pragma once
// What Crypto needs of a cipher library: AES, PBKDF2 and RSA public keys. The library
// is OpenSSL in the crypto module (CryptoModule.cpp, built as the cinema-crypto
// module), loaded by the first cipher call (the start makes that call on a worker),
// so that no program loads libcrypto and binds its symbols before main(). Everything
// here is inline or pure: the module uses nothing of the platform library. Any thread.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace platform {

// A public key of the module's own making; only the module that made it reads or frees it.
struct RsaKeyHandle;

class CryptoEngine {
public:
    virtual ~CryptoEngine() = default;
    // Readies the library and fetches the ciphers below, as their first use would;
    // false when it cannot.
    virtual bool prepareCiphers() const = 0;
    // As the functions of the same names in Crypto.h (which say what fails).
    [[nodiscard]] virtual std::optional<QByteArray> aes256Cbc(const QByteArray& input, const QByteArray& key,
                                                              const QByteArray& iv, bool encrypt) const = 0;
    [[nodiscard]] virtual std::optional<QByteArray> aes256GcmSeal(const QByteArray& plain, const QByteArray& key,
                                                                  const QByteArray& aad) const = 0;
    [[nodiscard]] virtual std::optional<QByteArray> aes256GcmOpen(const QByteArray& sealed, const QByteArray& key,
                                                                  const QByteArray& aad) const = 0;
    [[nodiscard]] virtual std::optional<QByteArray> pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt,
                                                                   int rounds, int length) const = 0;
    // Null when the DER is not exactly one RSA key.
    [[nodiscard]] virtual RsaKeyHandle* rsaFromPkcs1Der(const QByteArray& der) const = 0;
    [[nodiscard]] virtual RsaKeyHandle* rsaFromSubjectPublicKeyInfoDer(const QByteArray& der) const = 0;
    virtual void rsaFree(RsaKeyHandle* key) const = 0;
    [[nodiscard]] virtual int rsaBlockSize(const RsaKeyHandle* key) const = 0;
    [[nodiscard]] virtual QByteArray rsaPkcs1Der(const RsaKeyHandle* key) const = 0;
    [[nodiscard]] virtual std::optional<QByteArray> rsaEncryptPkcs1v15(const RsaKeyHandle* key,
                                                                       const QByteArray& plain) const = 0;
};

// The platform's side (Crypto.cpp), for tests: the engine of the first of paths that
// loads (null, with why in error, when none does), and swapping the engine every later
// call uses (null: none, as without the module); returns the one it replaces.
[[nodiscard]] const CryptoEngine* loadCryptoEngine(const QStringList& paths, QString* error = nullptr);
const CryptoEngine* exchangeCryptoEngineForTesting(const CryptoEngine* engine);

}  // namespace platform

// The module's one entry point.
extern "C" {
using CinemaCryptoEntry = const platform::CryptoEngine* (*)();
}

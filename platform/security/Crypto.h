#pragma once
// Digests and ciphers: MD5 and a random source (Qt Core), and AES-256 in CBC and GCM
// modes, PBKDF2-HMAC-SHA1 and RSA encryption with PKCS #1 v1.5 padding on OpenSSL 3 in
// the crypto module (CryptoEngine.h), loaded by the first of those calls. Without the
// module (an installation fault, logged once as an error naming where it was looked
// for) they all fail as a bad key would. Stateless apart from key objects; every
// function is safe from any thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

namespace Crypto {

// Whether the ciphers can work (their module loads); loads it on the first call, which
// readies OpenSSL for the process without its exit handler (CryptoModule.cpp): whatever
// else readies OpenSSL (Qt's TLS backend) calls it first.
[[nodiscard]] bool isAvailable();
// Why they cannot: where the module was looked for and what failed; empty when they can.
[[nodiscard]] QString unavailableReason();
// Loads the module and readies the ciphers the client uses (the library's
// configuration and the implementations it fetches), which the first cipher call
// would otherwise do; false without the module. For a start to do on a worker.
bool prepareCiphers();

// The 16-byte MD5 digest of bytes.
[[nodiscard]] QByteArray md5(const QByteArray& bytes);

// count bytes from the operating system's cryptographic random source.
[[nodiscard]] QByteArray randomBytes(int count);

// AES-256-CBC with PKCS #7 padding. The key must be 32 bytes and the IV 16;
// nullopt for other sizes and when the cipher fails (on decryption: bad padding).
[[nodiscard]] std::optional<QByteArray> aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key,
                                                         const QByteArray& iv);
[[nodiscard]] std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                                         const QByteArray& iv);

// AES-256-GCM sealing: the result is a fresh 12-byte nonce, the ciphertext and the
// 16-byte tag. aad is authenticated but not stored. open() refuses (nullopt) any
// input whose tag does not check, so a changed byte anywhere is detected.
[[nodiscard]] std::optional<QByteArray> aes256GcmSeal(const QByteArray& plain, const QByteArray& key,
                                                      const QByteArray& aad = {});
[[nodiscard]] std::optional<QByteArray> aes256GcmOpen(const QByteArray& sealed, const QByteArray& key,
                                                      const QByteArray& aad = {});

// PBKDF2 with HMAC-SHA1; nullopt when rounds or length are not positive.
[[nodiscard]] std::optional<QByteArray> pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt,
                                                       int rounds, int length);

}  // namespace Crypto

// An RSA public key. Copies share the one key object (it is never changed).
class RsaPublicKey final {
public:
    // From the DER of a PKCS #1 RSAPublicKey (modulus and exponent); nullopt without
    // the crypto module, as for bad DER.
    [[nodiscard]] static std::optional<RsaPublicKey> fromPkcs1Der(const QByteArray& der);
    // From the DER of a subject public key info holding an RSA key.
    [[nodiscard]] static std::optional<RsaPublicKey> fromSubjectPublicKeyInfoDer(const QByteArray& der);

    // The modulus size in bytes: the length of every ciphertext block.
    [[nodiscard]] int blockSize() const;
    // The key in PKCS #1 RSAPublicKey DER.
    [[nodiscard]] QByteArray pkcs1Der() const;

    // One block with PKCS #1 v1.5 padding; plain may be at most blockSize() - 11 bytes.
    // nullopt when it is longer or the cipher fails.
    [[nodiscard]] std::optional<QByteArray> encryptPkcs1v15(const QByteArray& plain) const;

private:
    struct Key;
    explicit RsaPublicKey(std::shared_ptr<Key> key);
    std::shared_ptr<Key> m_key;
};

}  // namespace platform

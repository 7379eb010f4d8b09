#pragma once
// Encryption of short texts for the service with its RSA public key (PKCS #1 v1.5,
// in blocks), the way the registration request sends a new password. The key is
// configuration; a copy is kept as a keychain key item. No instances; any thread.

#include "platform/security/Crypto.h"

#include <QByteArray>
#include <QString>

#include <optional>

class SecKeyWrapper final {
public:
    SecKeyWrapper() = delete;

    // Application tag of the key item that holds the service's key.
    static constexpr char kPublicKeyTag[] = "com.varn.publickey";

    // Base64 (standard alphabet, "=" padding) of encrypt(text, the configured key);
    // nullopt when it fails. The empty text gives the empty text.
    [[nodiscard]] static std::optional<QString> encrypt(const QString& text);
    // The UTF-8 bytes of text cut into chunks of (block size - 11) bytes, each
    // encrypted to one block; publicKey is the Base64 of a DER subject public key
    // info. nullopt when the key cannot be read or kept, or any block fails.
    [[nodiscard]] static std::optional<QByteArray> encrypt(const QString& text, const QString& publicKey);

    // Keeps the RSA key bytes (PKCS #1) as the key item tagged tag and answers the
    // key; nullopt when keyBits is no RSA key or cannot be kept. An item already there
    // under the tag is used, its bytes first replaced when they differ from keyBits.
    [[nodiscard]] static std::optional<platform::RsaPublicKey> addPeerPublicKey(const QString& tag,
                                                                              const QByteArray& keyBits);
    // The key of the key item a persistent reference names.
    [[nodiscard]] static std::optional<platform::RsaPublicKey> getKeyRefWithPersistentKeyRef(
        const QByteArray& persistentRef);
    // The RSA public key inside a DER subject public key info; nullopt when the bytes
    // do not have that shape.
    [[nodiscard]] static std::optional<QByteArray> stripPublicKeyHeader(const QByteArray& der);
};

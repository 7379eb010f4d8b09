#pragma once
// The data cipher: AES-256-CBC keyed from a text, either through PBKDF2 with the
// configured salt and initialisation vector (Base64 text in and out), or with the
// text's bytes themselves as key and a zero initialisation vector. No instances;
// any thread.

#include <QByteArray>
#include <QString>

#include <optional>

class KPDataCipher final {
public:
    KPDataCipher() = delete;

    // PBKDF2-HMAC-SHA1, 10000 rounds, the configured salt, over the UTF-8 bytes of
    // password: 32 bytes.
    [[nodiscard]] static QByteArray AESKeyForPassword(const QString& password);

    // Base64 of AES-256-CBC (PKCS #7 padding, the configured IV) over the UTF-8 bytes
    // of plainText with the key AESKeyForPassword(key); empty when the cipher fails.
    [[nodiscard]] static QString AES256EncryptWithPlainText(const QString& plainText, const QString& key);
    // The reverse; nullopt when the text is not Base64, the cipher fails or the
    // result is not UTF-8.
    [[nodiscard]] static std::optional<QString> AES256DecryptWithCiphertext(const QString& ciphertext,
                                                                            const QString& key);

    // Base64 decoding with the lenient layout rules of platform::Base64::decode().
    [[nodiscard]] static std::optional<QByteArray> dataWithBase64EncodedString(const QString& text);
    // Standard Base64 with "=" padding and no line breaks; "" for empty data.
    [[nodiscard]] static QString base64Encoding(const QByteArray& data);

    // AES-256-CBC with the UTF-8 bytes of key zero-padded to 32 bytes and an all-zero
    // IV, PKCS #7 padding. nullopt when the cipher fails or the key is longer than
    // 32 bytes.
    [[nodiscard]] static std::optional<QByteArray> AES256EncryptWithKey(const QByteArray& data, const QString& key);
    [[nodiscard]] static std::optional<QByteArray> AES256DecryptWithKey(const QByteArray& data, const QString& key);
};

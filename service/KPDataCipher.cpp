/*
 * Encrypts and decrypts with AES-256-CBC along two separate paths. The text path derives its key
 * from a password with PBKDF2, takes salt and initialisation vector from the configuration and
 * carries the ciphertext as Base64. The byte path uses the key text's own UTF-8 bytes and leaves
 * the data raw. In each path both directions build key and vector the same way, so a change to one
 * side must be made to the other.
 */
#include "service/KPDataCipher.h"

#include "platform/security/Base64.h"
#include "platform/security/Crypto.h"
#include "service/KPConfig.h"

#include <QStringDecoder>

namespace {

constexpr int kKeyLength = 32;
// Part of the key derivation: another count gives another key, and text encrypted before can no
// longer be decrypted.
constexpr int kRounds = 10000;

QByteArray salt()
{
    return QByteArray::fromHex(kpconfig::kAesSaltHex);
}

QByteArray iv()
{
    return QByteArray::fromHex(kpconfig::kAesIvHex);
}

std::optional<QByteArray> paddedKey(const QString& key)
{
    QByteArray bytes = key.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 11 characters of three bytes each make 33 and
    // are refused. It also keeps the padding length below from going negative.
    if (bytes.size() > kKeyLength)
        return std::nullopt;
    bytes.append(QByteArray(kKeyLength - bytes.size(), '\0'));
    return bytes;
}

}  // namespace

QByteArray KPDataCipher::AESKeyForPassword(const QString& password)
{
    return platform::Crypto::pbkdf2HmacSha1(password.toUtf8(), salt(), kRounds, kKeyLength).value_or(QByteArray());
}

QString KPDataCipher::AES256EncryptWithPlainText(const QString& plainText, const QString& key)
{
    const auto cipher = platform::Crypto::aes256CbcEncrypt(plainText.toUtf8(), AESKeyForPassword(key), iv());
    if (!cipher)
        return {};
    return base64Encoding(*cipher);
}

std::optional<QString> KPDataCipher::AES256DecryptWithCiphertext(const QString& ciphertext, const QString& key)
{
    const auto data = dataWithBase64EncodedString(ciphertext);
    if (!data)
        return std::nullopt;
    const auto plain = platform::Crypto::aes256CbcDecrypt(*data, AESKeyForPassword(key), iv());
    if (!plain)
        return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end an error instead of keeping it for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*plain);
    if (decoder.hasError())
        return std::nullopt;
    // An empty plaintext may decode to a null text; a successful result is made non-null.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

std::optional<QByteArray> KPDataCipher::dataWithBase64EncodedString(const QString& text)
{
    return platform::Base64::decode(text);
}

QString KPDataCipher::base64Encoding(const QByteArray& data)
{
    return platform::Base64::encode(data);
}

std::optional<QByteArray> KPDataCipher::AES256EncryptWithKey(const QByteArray& data, const QString& key)
{
    const auto keyBytes = paddedKey(key);
    if (!keyBytes)
        return std::nullopt;
    return platform::Crypto::aes256CbcEncrypt(data, *keyBytes, QByteArray(16, '\0'));
}

std::optional<QByteArray> KPDataCipher::AES256DecryptWithKey(const QByteArray& data, const QString& key)
{
    const auto keyBytes = paddedKey(key);
    if (!keyBytes)
        return std::nullopt;
    return platform::Crypto::aes256CbcDecrypt(data, *keyBytes, QByteArray(16, '\0'));
}

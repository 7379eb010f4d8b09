/*
 * Turns text into RSA-encrypted Base64 for sending. The one-argument call supplies the configured
 * key. The other decodes it, cuts the bare key out of its DER wrapper, passes it through the
 * keychain and then encrypts chunk by chunk. A failing step ends the whole call with nullopt, so
 * partial cipher text is not handed out.
 */
#include "service/SecKeyWrapper.h"

#include "platform/security/Base64.h"
#include "platform/security/Keychain.h"
#include "service/KPConfig.h"

std::optional<QString> SecKeyWrapper::encrypt(const QString& text)
{
    const auto cipher = encrypt(text, QString::fromLatin1(kpconfig::kRsaPublicKey));
    if (!cipher)
        return std::nullopt;
    return platform::Base64::encode(*cipher);
}

std::optional<QByteArray> SecKeyWrapper::encrypt(const QString& text, const QString& publicKey)
{
    const auto der = platform::Base64::decode(publicKey);
    if (!der)
        return std::nullopt;
    const auto keyBits = stripPublicKeyHeader(*der);
    if (!keyBits)
        return std::nullopt;
    const auto key = addPeerPublicKey(QString::fromLatin1(kPublicKeyTag), *keyBits);
    if (!key)
        return std::nullopt;

    const QByteArray plain = text.toUtf8();
    const int block = key->blockSize();
    // PKCS #1 v1.5 padding needs at least 11 bytes of a block: a 128-byte block carries up to 117
    // bytes of text.
    const int chunk = block - 11;
    if (chunk <= 0)
        return std::nullopt;
    QByteArray out;
    // Chunks rounded up: 200 bytes with a 128-byte block give (200 + 116) / 117 = 2 blocks, 256
    // bytes.
    out.reserve((plain.size() + chunk - 1) / chunk * block);
    for (qsizetype at = 0; at < plain.size(); at += chunk) {
        const auto encrypted = key->encryptPkcs1v15(plain.mid(at, chunk));
        if (!encrypted)
            return std::nullopt;
        out += *encrypted;
    }
    return out;
}

std::optional<platform::RsaPublicKey> SecKeyWrapper::addPeerPublicKey(const QString& tag, const QByteArray& keyBits)
{
    // Bytes that are no RSA key are not kept.
    const auto key = platform::RsaPublicKey::fromPkcs1Der(keyBits);
    if (!key)
        return std::nullopt;
    const QByteArray tagBytes = tag.toUtf8();
    const platform::Keychain::AddResult added = platform::Keychain::addKey(tagBytes, keyBits);
    if (added.status == platform::Keychain::AddStatus::Added)
        return getKeyRefWithPersistentKeyRef(added.persistentRef);

    // Not added, so the tag may already have an item; without one the failure is final.
    const auto stored = platform::Keychain::keyForTag(tagBytes);
    if (!stored)
        return std::nullopt;
    // A key changed by an update replaces the one kept by an earlier run.
    if (*stored != keyBits && !platform::Keychain::updateKey(tagBytes, keyBits))
        return std::nullopt;
    return key;
}

std::optional<platform::RsaPublicKey> SecKeyWrapper::getKeyRefWithPersistentKeyRef(const QByteArray& persistentRef)
{
    const auto bytes = platform::Keychain::keyForPersistentRef(persistentRef);
    if (!bytes)
        return std::nullopt;
    return platform::RsaPublicKey::fromPkcs1Der(*bytes);
}

std::optional<QByteArray> SecKeyWrapper::stripPublicKeyHeader(const QByteArray& der)
{
    const qsizetype n = der.size();
    auto at = [&der](qsizetype index) { return quint8(der.at(index)); };
    if (n < 2 || at(0) != 0x30)
        return std::nullopt;
    // From 0x81 on, the low bits count the length bytes that follow: 0x82 puts the content at 2 +
    // 2 = 4.
    qsizetype i = at(1) < 0x81 ? 2 : 2 + (at(1) - 0x80);
    // The 15-byte RSA algorithm identifier, then the bit string.
    if (i >= n || at(i) != 0x30 || !(i + 15 < n - 2) || at(i + 15) != 0x03)
        return std::nullopt;
    const qsizetype j = at(i + 16) < 0x81 ? i + 17 : i + 17 + (at(i + 16) - 0x80);
    // A bit string opens with its count of unused bits, which must be 0 here; the key starts one
    // byte later.
    if (j >= n || at(j) != 0x00 || !(j + 1 < n))
        return std::nullopt;
    return der.mid(j + 1);
}

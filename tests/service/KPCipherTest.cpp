/*
 * Checks two ciphers against OpenSSL and fixed expected values: RSA encryption of text with a
 * public key, and AES-256 encryption with a password or a key text. The RSA tests take their key
 * pair from the fixture, which makes a new one before each test. The public half goes in as Base64
 * text and the private half decrypts the result through OpenSSL directly, so the encrypting class
 * is not checked against itself. Some of these tests also read the keychain item that an
 * encryption leaves under kTag. The AES tests use neither the pair nor the keychain item.
 */
#include "BuildPaths.h"

#include "platform/security/Base64.h"
#include "platform/security/Keychain.h"
#include "service/KPConfig.h"
#include "service/KPDataCipher.h"
#include "service/SecKeyWrapper.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

const QByteArray kTag("com.varn.publickey");

QByteArray subjectPublicKeyInfo(EVP_PKEY* key)
{
    // Because the pointer starts as null, OpenSSL allocates the buffer and leaves it to the
    // caller, hence the OPENSSL_free once QByteArray has made its own copy.
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key, &out);
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

// For an RSA key this is the bare sequence of modulus and exponent, the same bytes that
// subjectPublicKeyInfo wraps in an algorithm header and a bit string.
QByteArray pkcs1PublicKey(EVP_PKEY* key)
{
    unsigned char* out = nullptr;
    const int length = i2d_PublicKey(key, &out);
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

QString publicKeyText(EVP_PKEY* key)
{
    return QString::fromLatin1(subjectPublicKeyInfo(key).toBase64());
}

// Decrypts block by block with the private key; "<failed>" when a block does not decrypt.
QByteArray decryptBlocks(EVP_PKEY* key, const QByteArray& cipher)
{
    // Modulus size in bytes, 64 for a 512-bit key. An RSA cipher block has exactly this length, so
    // it is also the step through the ciphertext.
    const int block = EVP_PKEY_get_size(key);
    QByteArray plain;
    for (qsizetype at = 0; at < cipher.size(); at += block) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                         &EVP_PKEY_CTX_free);
        EVP_PKEY_decrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
        const QByteArray in = cipher.mid(at, block);
        unsigned char out[512];
        // Goes in as the room in the buffer and comes back as the plaintext length, so it has to
        // be set anew for each block. 512 bytes are enough for keys of up to 4096 bits.
        size_t length = sizeof out;
        if (EVP_PKEY_decrypt(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(in.constData()),
                             size_t(in.size())) != 1)
            return "<failed>";
        plain.append(reinterpret_cast<const char*>(out), qsizetype(length));
    }
    return plain;
}

class KPCipherTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        // The sizes expected below rest on this key length: a 512-bit modulus gives 64-byte
        // blocks, and PKCS#1 v1.5 padding takes at least 11 of those bytes, which leaves 53 for
        // text. If the assert after it fails, the test body does not run.
        m_pair.reset(EVP_RSA_gen(512));
        ASSERT_TRUE(m_pair);
    }
    Pkey m_pair;
};

TEST_F(KPCipherTest, TextIsEncryptedIn53ByteChunksOfOneBlockEach)
{
    struct Case {
        int bytes;
        int blocks;
    };
    // The lengths sit on both sides of the chunk limits: 53 bytes fill one chunk and 54 open a
    // second, 106 fill two and 107 need a third.
    for (const Case& c : {Case{1, 1}, Case{53, 1}, Case{54, 2}, Case{100, 2}, Case{106, 2}, Case{107, 3}}) {
        SCOPED_TRACE(c.bytes);
        QString text;
        // The alphabet repeats every 26 letters and 53 is no multiple of that, so the second chunk
        // starts with "b" and not "a". Chunks joined in the wrong order would therefore show.
        for (int i = 0; i < c.bytes; ++i)
            text += QChar(u'a' + i % 26);
        const auto cipher = SecKeyWrapper::encrypt(text, publicKeyText(m_pair.get()));
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), c.blocks * 64);
        EXPECT_EQ(decryptBlocks(m_pair.get(), *cipher), text.toUtf8());
    }
    // Multi-byte characters are cut by bytes, and come back whole once joined.
    const QString chinese = QStringLiteral("密码中文密码中文密码中文密码中文密码中文");
    // Twenty characters of three bytes make 60 bytes, hence two blocks. The first chunk ends two
    // bytes into the 18th character, so the blocks must be joined before they are read as UTF-8.
    const auto cipher = SecKeyWrapper::encrypt(chinese, publicKeyText(m_pair.get()));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), 128);
    EXPECT_EQ(QString::fromUtf8(decryptBlocks(m_pair.get(), *cipher)), chinese);

    // Empty text has nothing to cut into chunks. The result is present but empty, unlike the
    // missing result that a bad key gives.
    const auto empty = SecKeyWrapper::encrypt(QString(), publicKeyText(m_pair.get()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(KPCipherTest, KeyItemIsKeptFoundAgainAndReplacedWhenTheKeyChanges)
{
    const QString text(100, QLatin1Char('x'));
    ASSERT_TRUE(SecKeyWrapper::encrypt(text, publicKeyText(m_pair.get())));
    // The key went in with its header but is stored in the PKCS#1 form, so the header is stripped
    // before the item is written.
    EXPECT_EQ(platform::Keychain::keyForTag(kTag), pkcs1PublicKey(m_pair.get()));

    // A second encryption, in this run and the next, finds the stored item.
    const auto again = SecKeyWrapper::encrypt(text, publicKeyText(m_pair.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 128);
    relaunch();
    const auto nextRun = SecKeyWrapper::encrypt(text, publicKeyText(m_pair.get()));
    ASSERT_TRUE(nextRun);
    EXPECT_EQ(nextRun->size(), 128);
    EXPECT_EQ(decryptBlocks(m_pair.get(), *nextRun), text.toUtf8());

    // A new key from an update is used, not the one kept by an earlier run.
    Pkey newPair(EVP_RSA_gen(512));
    // The tag is the same for both keys. If the stored item won over the key passed in, this
    // ciphertext would belong to the old pair and newPair could not read it.
    const auto withNewKey = SecKeyWrapper::encrypt(text, publicKeyText(newPair.get()));
    ASSERT_TRUE(withNewKey);
    EXPECT_EQ(decryptBlocks(newPair.get(), *withNewKey), text.toUtf8());
    EXPECT_EQ(platform::Keychain::keyForTag(kTag), pkcs1PublicKey(newPair.get()));
}

TEST_F(KPCipherTest, UnreadableKeysGiveNoCiphertext)
{
    const QByteArray spki = subjectPublicKeyInfo(m_pair.get());
    QByteArray wrongCount = spki;
    wrongCount[19] = 0x01;  // the bit string's unused-bits byte
    // In order: a character outside the Base64 alphabet, good Base64 of bytes that are no key, a
    // key cut off after 30 bytes, a wrong unused-bits byte, and no key at all.
    for (const QString& key : {QStringLiteral("not*base64"), QString::fromLatin1(QByteArray("garbage").toBase64()),
                               QString::fromLatin1(spki.left(30).toBase64()),
                               QString::fromLatin1(wrongCount.toBase64()), QString()}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(SecKeyWrapper::encrypt(QStringLiteral("secret"), key));
    }
    // A refused key must not be left in the keychain under the tag.
    EXPECT_FALSE(platform::Keychain::keyForTag(kTag));
}

TEST_F(KPCipherTest, PublicKeyHeaderIsStrippedFromShortAndLongForms)
{
    // A 512-bit key uses short DER lengths, a 2048-bit one long forms.
    Pkey large(EVP_RSA_gen(2048));
    for (EVP_PKEY* key : {m_pair.get(), large.get()}) {
        const QByteArray spki = subjectPublicKeyInfo(key);
        EXPECT_EQ(SecKeyWrapper::stripPublicKeyHeader(spki), pkcs1PublicKey(key));
    }
    // The offsets below hold for the 512-bit key only, where each length takes one byte: outer
    // sequence at 0, algorithm sequence at 2 to 16, bit string tag at 17, its length at 18 and the
    // unused-bits byte at 19. The long forms of the 2048-bit key would shift them.
    const QByteArray spki = subjectPublicKeyInfo(m_pair.get());
    QByteArray notSequence = spki;
    notSequence[0] = 0x31;
    QByteArray notAlgorithm = spki;
    notAlgorithm[2] = 0x31;
    QByteArray notBitString = spki;
    notBitString[17] = 0x04;
    // The short inputs stop at awkward places: before anything, after a tag with no length, after
    // the bit string tag, and after the unused-bits byte with no key bytes behind it.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x30", 1), notSequence, notAlgorithm, notBitString,
                                    spki.left(18), spki.left(20)}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_FALSE(SecKeyWrapper::stripPublicKeyHeader(bytes));
    }
}

TEST_F(KPCipherTest, ConfiguredKeyGivesBase64OfTheServiceBlocks)
{
    const QString text(100, QLatin1Char('p'));
    const auto encoded = SecKeyWrapper::encrypt(text);
    ASSERT_TRUE(encoded);
    // 172 characters stand for 128 bytes: 42 groups of three bytes and a last one of two make 43
    // groups of four characters.
    EXPECT_EQ(encoded->size(), 172);
    EXPECT_FALSE(encoded->contains(QLatin1Char('\n')));
    // The optional itself is compared, so a missing result would fail here. Empty text has to give
    // a present, empty string.
    EXPECT_EQ(SecKeyWrapper::encrypt(QString()), QString(""));

    // The service stand-in holds the private half of the default key.
    QFile pem(QStringLiteral(CINEMA_TESTS_DIR "/../tools/service-standin/data/keys/service_rsa_private.pem"));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QByteArray pemBytes = pem.readAll();
    // The BIO reads straight from pemBytes without copying, so pemBytes has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pemBytes.constData(), int(pemBytes.size())),
                                                  &BIO_free);
    Pkey service(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(service);
    // The private key can only read the blocks if its public half is the configured one. With
    // another key just the decryption is skipped; the size and format checks above have already
    // run.
    if (publicKeyText(service.get()) != QString::fromLatin1(kpconfig::kRsaPublicKey))
        GTEST_SKIP() << "built with another service key";
    EXPECT_EQ(decryptBlocks(service.get(), *platform::Base64::decode(*encoded)), text.toUtf8());
}

TEST_F(KPCipherTest, PasswordCipherMatchesAnIndependentImplementation)
{
    // The expected values below depend on both constants. Wrapping them in QByteArray compares
    // their contents, where two bare C strings would compare as pointers.
    if (QByteArray(kpconfig::kAesSaltHex) != "7f3c9ae1b5d2468fe0a7c3b91d5e2f64"
        || QByteArray(kpconfig::kAesIvHex) != "c58e2b7d94f1a036e7d2b4c9815fa03e")
        GTEST_SKIP() << "built with other cipher constants";
    // Worked out with Python's hashlib and the openssl command line.
    EXPECT_EQ(KPDataCipher::AESKeyForPassword(QStringLiteral("password")).toHex(),
              QByteArray("f5f59a41a44697d0cb37310e9a4a5c0676865ffa54901e4c2d15975d425ffd8f"));
    EXPECT_EQ(KPDataCipher::AESKeyForPassword(QStringLiteral("key文本")).toHex(),
              QByteArray("386801c642a84d08ecaf6e7c87024dff28faa5fe56ba4c934568bd41b17ba75c"));
    // The plaintext is 13 bytes of UTF-8, padded to one 16-byte block, which makes 24 Base64
    // characters.
    EXPECT_EQ(KPDataCipher::AES256EncryptWithPlainText(QStringLiteral("你好, world"), QStringLiteral("key文本")),
              QStringLiteral("fQetI7YbEhHT24kjLVqeRw=="));
    EXPECT_EQ(KPDataCipher::AES256DecryptWithCiphertext(QStringLiteral("fQetI7YbEhHT24kjLVqeRw=="),
                                                        QStringLiteral("key文本")),
              QStringLiteral("你好, world"));
}

TEST_F(KPCipherTest, PasswordCipherRoundTripsAndRefusesBadInput)
{
    for (const QString& plain : {QStringLiteral("hello"), QStringLiteral(""), QStringLiteral("中文|42|4294967295"),
                                 QString(1000, QLatin1Char('z'))}) {
        SCOPED_TRACE(plain.left(20).toStdString());
        const QString cipher = KPDataCipher::AES256EncryptWithPlainText(plain, QStringLiteral("k"));
        // Holds for the empty text too: padding adds a whole block when there is nothing to fill,
        // so a ciphertext is not empty.
        ASSERT_FALSE(cipher.isEmpty());
        EXPECT_EQ(KPDataCipher::AES256DecryptWithCiphertext(cipher, QStringLiteral("k")), plain);
        // Line breaks between groups do not matter.
        QString wrapped;
        // Eight characters are two whole Base64 groups, and the last piece gets a line break as
        // well.
        for (qsizetype at = 0; at < cipher.size(); at += 8)
            wrapped += cipher.mid(at, 8) + QLatin1Char('\n');
        EXPECT_EQ(KPDataCipher::AES256DecryptWithCiphertext(wrapped, QStringLiteral("k")), plain);
        // A wrong key can by chance yield a last block whose padding looks valid, so either a
        // refusal or a different text is accepted.
        const auto withOtherKey = KPDataCipher::AES256DecryptWithCiphertext(cipher, QStringLiteral("K"));
        EXPECT_TRUE(!withOtherKey || *withOtherKey != plain);
    }
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithCiphertext(QStringLiteral("fQetI7Yb*EhHT24k"), QStringLiteral("k")));
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithCiphertext(QStringLiteral("abc"), QStringLiteral("k")));
    // An empty ciphertext is refused and not read as an empty text, since even that encrypts to a
    // full block.
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithCiphertext(QString(), QStringLiteral("k")));
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithCiphertext(QStringLiteral("密文"), QStringLiteral("k")));
    // The length is one Base64 group past the decoder's limit.
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithCiphertext(QString(platform::Base64::kMaxDecodeLength + 4, QLatin1Char('A')),
                                                           QStringLiteral("k")));
}

TEST_F(KPCipherTest, Base64HelpersFollowTheDecodingRules)
{
    EXPECT_EQ(KPDataCipher::base64Encoding(QByteArray()), QString(""));
    EXPECT_EQ(KPDataCipher::base64Encoding("any carnal pleas"), QStringLiteral("YW55IGNhcm5hbCBwbGVhcw=="));
    EXPECT_EQ(KPDataCipher::dataWithBase64EncodedString(QStringLiteral("YW55IGNh\ncm5hbCBw\r\nbGVhcw==")),
              QByteArray("any carnal pleas"));
    // Without the asterisk the rest would be two complete groups, so this shows that unknown
    // characters are refused and not skipped the way line breaks are.
    EXPECT_FALSE(KPDataCipher::dataWithBase64EncodedString(QStringLiteral("YW55*IGNh")));
    EXPECT_FALSE(KPDataCipher::dataWithBase64EncodedString(QStringLiteral("YW55IGNhé")));
    // One character left over after a full group carries only six bits, too few for a byte.
    EXPECT_FALSE(KPDataCipher::dataWithBase64EncodedString(QStringLiteral("YW55I")));
    // Decoding nothing succeeds with empty bytes; it is the decryption that refuses an empty text.
    EXPECT_EQ(KPDataCipher::dataWithBase64EncodedString(QStringLiteral("")), QByteArray());
}

TEST_F(KPCipherTest, KeyTextCipherPadsShortKeysAndRefusesLongOnes)
{
    // Worked out with the openssl command line: key "secret" and 26 zero bytes, zero IV.
    EXPECT_EQ(KPDataCipher::AES256EncryptWithKey("hello", QStringLiteral("secret"))->toHex(),
              QByteArray("210ca09eb642ea37730c780a7e4304ec"));

    const QString exact(32, QLatin1Char('k'));
    const QString tooLong(33, QLatin1Char('k'));
    const QString cjk32 = QStringLiteral("密钥密钥密钥密钥密钥") + QStringLiteral("kk");   // 30 + 2 bytes
    const QString cjk33 = QStringLiteral("密钥密钥密钥密钥密钥密");                         // 33 bytes
    // The 32-byte limit counts UTF-8 bytes, not characters: cjk32 has 12 characters and fits,
    // while cjk33 has only 11 and is refused below. An empty key is accepted as well.
    for (const QString& key : {QString(), QStringLiteral("secret"), exact, cjk32}) {
        SCOPED_TRACE(key.toStdString());
        const auto cipher = KPDataCipher::AES256EncryptWithKey("payload bytes", key);
        ASSERT_TRUE(cipher);
        // 13 bytes of payload are padded up to one AES block.
        EXPECT_EQ(cipher->size(), 16);
        EXPECT_EQ(KPDataCipher::AES256DecryptWithKey(*cipher, key), QByteArray("payload bytes"));
    }
    for (const QString& key : {tooLong, cjk33}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(KPDataCipher::AES256EncryptWithKey("payload", key));
        EXPECT_FALSE(KPDataCipher::AES256DecryptWithKey(QByteArray(16, 'x'), key));
    }
    // A key is not confused with its 32-byte prefix.
    EXPECT_NE(KPDataCipher::AES256EncryptWithKey("payload", QStringLiteral("ab")),
              KPDataCipher::AES256EncryptWithKey("payload", QStringLiteral("abc")));
    // Ciphertext has to be a whole number of 16-byte blocks.
    EXPECT_FALSE(KPDataCipher::AES256DecryptWithKey(QByteArray(15, 'x'), QStringLiteral("secret")));
}

}  // namespace

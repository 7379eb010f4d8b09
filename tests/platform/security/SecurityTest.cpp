/*
 * Checks the keychain's sealed files, the ciphers, digests and RSA keys, Base64, and what happens
 * once the crypto engine is gone. The keychain tests write through Keychain, use readAll and
 * writeAll to look at or damage its files from outside, and call relaunch() before the reads that
 * must rely on what is on disk. Tests of a missing engine make their inputs first and then swap
 * the engine out for the length of a scope, so the order of those lines matters. One test starts
 * this same executable again as a child, because what it looks for happens only while a process
 * exits.
 */
#include "BuildPaths.h"

#include "platform/foundation/Paths.h"
#include "platform/net/NetworkSession.h"
#include "platform/security/Base64.h"
#include "platform/security/Crypto.h"
#include "platform/security/CryptoEngine.h"
#include "platform/security/Keychain.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace {

using platform::Base64;
using platform::Keychain;
namespace Crypto = platform::Crypto;

using KeychainTest = testsupport::Test;

// A file that cannot be opened and an empty file both come back as an empty array. Where the
// difference matters, the caller has to test for existence as well, as the damage test does with
// hadKey.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// test that called it. Truncating keeps the tail of a longer old file from surviving, and the
// QFile destructor flushes and closes, so the bytes are in the file when this returns.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Three service and account pairs get four writes: ("svc", "uuid") is written twice, so "second"
// has to replace "first", while the other two pairs share either the account or the service with
// it and must keep their own values.
TEST_F(KeychainTest, PasswordItemsAreKeptPerServiceAndAccountAcrossLaunches)
{
    EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("uuid")).isNull());
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("first 中文"), QStringLiteral("svc"), QStringLiteral("uuid")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("other"), QStringLiteral("svc"), QStringLiteral("token")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("sandbox"), QStringLiteral("svc.sandbox"), QStringLiteral("uuid")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("second"), QStringLiteral("svc"), QStringLiteral("uuid")));

    // Nothing is stored between this call and the next three reads, so the values they find must
    // have outlived the relaunch.
    relaunch();
    EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("uuid")), QStringLiteral("second"));
    EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("token")), QStringLiteral("other"));
    EXPECT_EQ(Keychain::password(QStringLiteral("svc.sandbox"), QStringLiteral("uuid")), QStringLiteral("sandbox"));

    // The result says whether an item was there to remove: true once, then false for the same
    // pair. The neighbour under the same service must stay.
    EXPECT_TRUE(Keychain::deletePassword(QStringLiteral("svc"), QStringLiteral("token")));
    EXPECT_FALSE(Keychain::deletePassword(QStringLiteral("svc"), QStringLiteral("token")));
    EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("token")).isNull());
    EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("uuid")), QStringLiteral("second"));

    // An item stored empty is there, and distinct from a missing one.
    ASSERT_TRUE(Keychain::setPassword(QString(), QStringLiteral("svc"), QStringLiteral("blank")));
    // The value went in as a null QString but has to come out non-null, since isNull() is the one
    // sign by which a caller recognises a missing item.
    const QString blank = Keychain::password(QStringLiteral("svc"), QStringLiteral("blank"));
    EXPECT_FALSE(blank.isNull());
    EXPECT_TRUE(blank.isEmpty());
}

TEST_F(KeychainTest, FilesArePrivateSealedAndLeaveNoTemporaries)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("secret-token-value"), QStringLiteral("svc"), QStringLiteral("a")));
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("secret-token-value2"), QStringLiteral("svc"), QStringLiteral("b")));

    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Qt can also report the ReadUser family of flags for the current user. Masking down to the
    // nine owner, group and other bits leaves a value that compares exactly with 0600.
    const QFile::Permissions mask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(Keychain::storePath()).permissions() & mask, ownerOnly);
    EXPECT_EQ(QFileInfo(Keychain::keyPath()).permissions() & mask, ownerOnly);
    // The folder needs the owner's execute bit too (0700), because without it the owner could not
    // reach the files inside.
    EXPECT_EQ(QFileInfo(platform::Paths::keychainFolder()).permissions() & mask,
              ownerOnly | QFile::ExeOwner);
    EXPECT_NE(QFileInfo(Keychain::storePath()).absolutePath(), QString());
    EXPECT_NE(QFileInfo(Keychain::storePath()).fileName(), QFileInfo(Keychain::keyPath()).fileName());

    // The second password begins with the first one's text, so a single search of the raw bytes
    // would find either of them.
    const QByteArray store = readAll(Keychain::storePath());
    EXPECT_FALSE(store.contains("secret-token-value"));
    // The text is 18 bytes, a multiple of three, so its Base64 is 24 characters without padding
    // and would also be the start of the second password's encoding. The search therefore covers
    // both values here as well.
    EXPECT_FALSE(store.contains(QByteArray("secret-token-value").toBase64()));
    EXPECT_FALSE(store.contains("svc"));

    // QDir::Hidden makes a leftover with a leading dot count too. After two writes just the store
    // and its key file may remain.
    const QStringList files = QDir(platform::Paths::keychainFolder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 2) << files.join(QLatin1Char(',')).toStdString();
}

// Each case damages a good store or its key, then checks two stages: reads and deletes report
// nothing found and move no file, and the first write afterwards keeps the damaged files under new
// names before a fresh store takes their place.
TEST_F(KeychainTest, DamagedStoreReadsEmptyAndIsSetAsideNotOverwrittenByTheNextWrite)
{
    struct Damage {
        const char* name;
        // Runs when both the store and the key file exist and before the relaunch, so it may read
        // either file and change it in place.
        std::function<void()> apply;
    };
    const std::vector<Damage> damages{
        {"flipped byte in the sealed body",
         [] {
             // A single flipped bit in the middle of the file has to be enough to make the whole
             // store unreadable, rather than yield altered items.
             QByteArray bytes = readAll(Keychain::storePath());
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
             writeAll(Keychain::storePath(), bytes);
         }},
        {"flipped byte in the tag",
         [] {
             QByteArray bytes = readAll(Keychain::storePath());
             bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x80);
             writeAll(Keychain::storePath(), bytes);
         }},
        {"truncated store", [] { writeAll(Keychain::storePath(), readAll(Keychain::storePath()).left(20)); }},
        {"empty store", [] { writeAll(Keychain::storePath(), QByteArray()); }},
        {"plain text store", [] { writeAll(Keychain::storePath(), R"({"passwords":[]})"); }},
        {"key file removed", [] { QFile::remove(Keychain::keyPath()); }},
        {"key file replaced", [] { writeAll(Keychain::keyPath(), Crypto::randomBytes(32)); }},
        {"key file too short", [] { writeAll(Keychain::keyPath(), QByteArray(8, 'k')); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Starting without the folder keeps one case's set-aside files out of the next case's
        // count, and makes the following setPassword create the folder, key and store anew.
        QDir(platform::Paths::keychainFolder()).removeRecursively();
        // One password item and one key item are stored, so the loss of both kinds can be checked
        // after the damage.
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("v"), QStringLiteral("svc"), QStringLiteral("a")));
        ASSERT_EQ(Keychain::addKey("tag", "key").status, Keychain::AddStatus::Added);
        damage.apply();
        // These copies are taken after the damage and before anything reopens the store, so they
        // are the exact bytes that must be preserved. With the key file removed, damagedKey is
        // empty and hadKey is false.
        const QByteArray damagedStore = readAll(Keychain::storePath());
        const bool hadKey = QFileInfo::exists(Keychain::keyPath());
        const QByteArray damagedKey = readAll(Keychain::keyPath());
        relaunch();
        EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("a")).isNull());
        EXPECT_FALSE(Keychain::keyForTag("tag").has_value());
        // A delete that finds nothing must not write either; if it did, the damaged store would be
        // replaced or moved, and the next check would see it.
        EXPECT_FALSE(Keychain::deletePassword(QStringLiteral("svc"), QStringLiteral("a")));
        EXPECT_TRUE(Keychain::setAsideStores().isEmpty());  // reading moves nothing

        // The first write keeps the damaged pair under new names and starts afresh.
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("w"), QStringLiteral("svc"), QStringLiteral("b")));
        const QStringList aside = Keychain::setAsideStores();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(aside[0]), damagedStore);
        // The key is set aside with the same ending as its store: keychain.db.X goes with
        // keychain.key.X. Sharing the ending keeps the pair together, which matters since a store
        // can be opened only with its own key. The copy is needed because replace() changes the
        // string it is called on.
        const QString asideKey = QString(aside[0]).replace(QStringLiteral("keychain.db."), QStringLiteral("keychain.key."));
        // Existence is compared separately because readAll gives an empty array for a missing file
        // as well as for an empty one.
        EXPECT_EQ(QFileInfo::exists(asideKey), hadKey);
        EXPECT_EQ(readAll(asideKey), damagedKey);

        // A second write finds a healthy store and must add to it: "b" stays readable, and the
        // list of set-aside stores does not grow.
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("x"), QStringLiteral("svc"), QStringLiteral("c")));
        relaunch();
        EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("b")), QStringLiteral("w"));
        EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("c")), QStringLiteral("x"));
        EXPECT_EQ(Keychain::setAsideStores(), aside);
        EXPECT_EQ(readAll(aside[0]), damagedStore);
        EXPECT_EQ(readAll(asideKey), damagedKey);
    }
}

TEST_F(KeychainTest, SecondDamageIsSetAsideBesideTheFirst)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("v"), QStringLiteral("svc"), QStringLiteral("a")));
    QStringList contents;
    // The second round damages the fresh store that the first round's write created. Each round
    // must therefore leave its own set-aside file, and the second may not take the name of the
    // first.
    for (const char* garbage : {"first damage", "second damage"}) {
        writeAll(Keychain::storePath(), garbage);
        relaunch();
        ASSERT_TRUE(Keychain::setPassword(QStringLiteral("v"), QStringLiteral("svc"), QStringLiteral("a")));
    }
    const QStringList aside = Keychain::setAsideStores();
    ASSERT_EQ(aside.size(), 2);
    for (const QString& path : aside)
        contents.append(QString::fromLatin1(readAll(path)));
    // Sorting makes the comparison independent of the order in which setAsideStores lists the
    // files.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("first damage"), QStringLiteral("second damage")}));
}

// A store that opens but cannot be unsealed is set aside, whereas one that cannot be opened at all
// may still be good. Here writes have to fail, because starting afresh would put an empty store in
// the place of items that can still come back.
TEST_F(KeychainTest, StoreThatCannotBeReadNowIsLeftAloneAndRefusesWrites)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("v"), QStringLiteral("svc"), QStringLiteral("a")));
    const QByteArray store = readAll(Keychain::storePath());
    // A folder in the store's place cannot be opened as a file, whoever runs the test.
    ASSERT_TRUE(QFile::rename(Keychain::storePath(), Keychain::storePath() + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(Keychain::storePath()));
    relaunch();
    EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("a")).isNull());
    EXPECT_FALSE(Keychain::setPassword(QStringLiteral("w"), QStringLiteral("svc"), QStringLiteral("b")));
    EXPECT_EQ(Keychain::addKey("tag", "key").status, Keychain::AddStatus::Failed);
    EXPECT_TRUE(QFileInfo(Keychain::storePath()).isDir());
    EXPECT_TRUE(Keychain::setAsideStores().isEmpty());

    // rmdir removes only an empty folder, so this also shows that the refused writes left nothing
    // inside it.
    ASSERT_TRUE(QDir().rmdir(Keychain::storePath()));
    ASSERT_TRUE(QFile::rename(Keychain::storePath() + QStringLiteral(".kept"), Keychain::storePath()));
    EXPECT_EQ(readAll(Keychain::storePath()), store);
    // There is no relaunch after the store returns, so the earlier failed read must not have been
    // remembered as an empty keychain.
    EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("a")), QStringLiteral("v"));
}

TEST_F(KeychainTest, KeyItemsAreFoundByTagAndPersistentReference)
{
    const auto added = Keychain::addKey("com.example.key", "key-one");
    // An added key can be reached in two ways, by its tag and by the reference handed out here.
    // That reference is returned on a successful add; a duplicate yields an empty one.
    ASSERT_EQ(added.status, Keychain::AddStatus::Added);
    ASSERT_FALSE(added.persistentRef.isEmpty());
    EXPECT_EQ(Keychain::keyForPersistentRef(added.persistentRef), QByteArray("key-one"));

    // Adding under a tag in use changes nothing: "key-two" is dropped, and the tag still leads to
    // "key-one" after the relaunch. Replacing a key is the work of updateKey.
    const auto again = Keychain::addKey("com.example.key", "key-two");
    EXPECT_EQ(again.status, Keychain::AddStatus::Duplicate);
    EXPECT_TRUE(again.persistentRef.isEmpty());

    relaunch();
    EXPECT_EQ(Keychain::keyForTag("com.example.key"), QByteArray("key-one"));
    EXPECT_FALSE(Keychain::keyForTag("com.example.other").has_value());
    EXPECT_FALSE(Keychain::keyForPersistentRef("no such reference").has_value());

    EXPECT_TRUE(Keychain::updateKey("com.example.key", "key-three"));
    EXPECT_EQ(Keychain::keyForTag("com.example.key"), QByteArray("key-three"));
    // An update does not create: a tag without an item gives false, so a caller has to add the key
    // first.
    EXPECT_FALSE(Keychain::updateKey("com.example.other", "x"));

    // Key items and password items do not see each other.
    EXPECT_TRUE(Keychain::password(QStringLiteral("com.example.key"), QString()).isNull());
    EXPECT_TRUE(Keychain::deleteKey("com.example.key"));
    EXPECT_FALSE(Keychain::keyForTag("com.example.key").has_value());
    EXPECT_FALSE(Keychain::deleteKey("com.example.key"));
}

TEST(CryptoTest, Md5MatchesKnownDigests)
{
    // Empty input is valid and has a digest of its own; it is not treated as a failure.
    EXPECT_EQ(Crypto::md5("").toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Crypto::md5("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(Crypto::md5("The quick brown fox jumps over the lazy dog").toHex(),
              QByteArray("9e107d9d372bb6826bd81d3542a419d6"));
}

TEST(CryptoTest, Aes256CbcMatchesTheStandardVectorAndChecksItsInputs)
{
    const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const auto cipher = Crypto::aes256CbcEncrypt(plain, key, iv);
    ASSERT_TRUE(cipher);
    // One full block of padding follows a block-sized input.
    ASSERT_EQ(cipher->size(), 32);
    // The published vector covers one block without padding, so just the first 16 of the 32 bytes
    // are compared with it. The padding block is checked by decrypting, which must give back the
    // 16 original bytes.
    EXPECT_EQ(cipher->left(16).toHex(), QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));
    EXPECT_EQ(Crypto::aes256CbcDecrypt(*cipher, key, iv), plain);

    // Padding is added even to nothing, so empty text becomes one full block of 16 bytes.
    EXPECT_EQ(Crypto::aes256CbcEncrypt("", key, iv)->size(), 16);
    // The key must be exactly 32 bytes and the IV exactly 16. One byte less is refused, not filled
    // up.
    EXPECT_FALSE(Crypto::aes256CbcEncrypt(plain, key.left(31), iv));
    EXPECT_FALSE(Crypto::aes256CbcEncrypt(plain, key, iv.left(15)));
    // Padded CBC output is a whole number of 16-byte blocks and at least one of them, so neither
    // 31 bytes nor an empty input can be genuine.
    EXPECT_FALSE(Crypto::aes256CbcDecrypt(cipher->left(31), key, iv));
    EXPECT_FALSE(Crypto::aes256CbcDecrypt("", key, iv));
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 1);
    // A wrong key almost always breaks the padding; when it does not, the text differs.
    const auto wrong = Crypto::aes256CbcDecrypt(*cipher, otherKey, iv);
    EXPECT_TRUE(!wrong || *wrong != plain);
}

TEST(CryptoTest, Pbkdf2HmacSha1MatchesPublishedVectors)
{
    struct Case {
        int rounds;
        const char* hex;
    };
    for (const Case& c : {Case{1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
                          Case{2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
                          Case{4096, "4b007901b765489abead49d926f721d065a429c1"}}) {
        SCOPED_TRACE(c.rounds);
        // The length of 20 bytes is one SHA-1 output, hence 40 hex digits in each expected value.
        EXPECT_EQ(Crypto::pbkdf2HmacSha1("password", "salt", c.rounds, 20)->toHex(), QByteArray(c.hex));
    }
    // Zero rounds and a zero output length are both refused with an empty optional, not answered
    // with an empty key.
    EXPECT_FALSE(Crypto::pbkdf2HmacSha1("password", "salt", 0, 20));
    EXPECT_FALSE(Crypto::pbkdf2HmacSha1("password", "salt", 1, 0));
}

TEST(CryptoTest, GcmSealingDetectsEveryChange)
{
    const QByteArray key = Crypto::randomBytes(32);
    const auto sealed = Crypto::aes256GcmSeal("payload", key, "aad");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Crypto::aes256GcmOpen(*sealed, key, "aad"), QByteArray("payload"));
    // Key, text and extra data are the same as before, so a random part must make the two outputs
    // differ. Reusing a nonce under one key would break GCM's protection.
    EXPECT_NE(Crypto::aes256GcmSeal("payload", key, "aad"), sealed) << "a fresh nonce each time";
    EXPECT_FALSE(Crypto::aes256GcmOpen(*sealed, key, "other aad"));
    // One bit is flipped in each position in turn, so no byte of the sealed form, whichever part
    // it belongs to, may go unchecked.
    for (int i = 0; i < sealed->size(); ++i) {
        QByteArray changed = *sealed;
        changed[i] = char(changed[i] ^ 0x04);
        EXPECT_FALSE(Crypto::aes256GcmOpen(changed, key, "aad")) << "byte " << i;
    }
    // 27 bytes are one short of GCM's usual 12-byte nonce and 16-byte tag together, so such an
    // input must be turned away by its length.
    EXPECT_FALSE(Crypto::aes256GcmOpen(sealed->left(27), key, "aad"));
}

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// With a null output pointer i2d_PUBKEY allocates the buffer itself. The QByteArray copies those
// bytes, after which the buffer has to go back through OPENSSL_free.
QByteArray subjectPublicKeyInfo(EVP_PKEY* key)
{
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key, &out);
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

// Decrypts with OpenSSL directly, so the blocks made by RsaPublicKey are checked by code other
// than its own. A failure comes back as readable text, which then shows up in the failed
// comparison.
QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& cipher)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                     &EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    // The call without an output buffer only asks for the largest possible size. For a 512-bit key
    // that is 64; the second call then sets length to the real size, such as 53, and the array is
    // cut down to it.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, size_t(cipher.size())) != 1)
        return "decrypt failed";
    QByteArray plain(int(length), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                         size_t(cipher.size())) != 1)
        return "decrypt failed";
    plain.truncate(int(length));
    return plain;
}

TEST(CryptoTest, RsaPkcs1BlocksDecryptWithThePrivateKey)
{
    Pkey pair(EVP_RSA_gen(512));
    ASSERT_TRUE(pair);
    const auto key = platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(subjectPublicKeyInfo(pair.get()));
    ASSERT_TRUE(key);
    // The block is as long as the modulus: 512 bits are 64 bytes.
    EXPECT_EQ(key->blockSize(), 64);

    // PKCS #1 v1.5 padding takes at least 11 bytes, so 64 - 11 = 53 is the longest text that fits.
    // 54 bytes are refused further down.
    const QByteArray plain(53, 'p');
    const auto block = key->encryptPkcs1v15(plain);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 64);
    EXPECT_EQ(rsaDecrypt(pair.get(), *block), plain);
    EXPECT_NE(key->encryptPkcs1v15(plain), block) << "padding is random";
    EXPECT_FALSE(key->encryptPkcs1v15(QByteArray(54, 'p')));

    // The PKCS #1 form of the same key encrypts for the same private key.
    const auto pkcs1 = platform::RsaPublicKey::fromPkcs1Der(key->pkcs1Der());
    ASSERT_TRUE(pkcs1);
    EXPECT_EQ(rsaDecrypt(pair.get(), *pkcs1->encryptPkcs1v15("hello")), QByteArray("hello"));
}

TEST(CryptoTest, RsaKeysRefuseMalformedInput)
{
    Pkey pair(EVP_RSA_gen(512));
    const QByteArray spki = subjectPublicKeyInfo(pair.get());
    EXPECT_FALSE(platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(QByteArray()));
    EXPECT_FALSE(platform::RsaPublicKey::fromSubjectPublicKeyInfoDer("not a key"));
    EXPECT_FALSE(platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(spki.left(spki.size() - 3)));
    // OpenSSL's DER readers stop where the structure ends, so bytes after it go unnoticed unless
    // the caller compares how much was consumed.
    EXPECT_FALSE(platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(spki + "x"));
    EXPECT_FALSE(platform::RsaPublicKey::fromPkcs1Der(spki)) << "an SPKI is not a bare RSA key";
    EXPECT_FALSE(platform::RsaPublicKey::fromPkcs1Der(QByteArray(70, '\0')));
}

TEST(Base64Test, DecodesByTheLenientLayoutAndStrictAlphabetRules)
{
    struct Case {
        QString text;
        // An empty optional stands for refused text, which differs from a present but empty array,
        // the right answer for text that holds no data.
        std::optional<QByteArray> bytes;
    };
    // Blanks, line ends and '=' are skipped wherever they stand, and the letters left over decide.
    // Two of them in a last group give one byte and three give two, but a single one holds just 6
    // bits and is refused: "Zm9vY" has 5 letters, 5 mod 4 = 1. Signs outside the standard
    // alphabet, the URL-safe '-' and '_' included, refuse the whole text. A null string is refused
    // while an empty one decodes to nothing.
    const std::vector<Case> cases{
        {QStringLiteral(""), QByteArray()},
        {QStringLiteral("Zg=="), QByteArray("f")},
        {QStringLiteral("Zm8="), QByteArray("fo")},
        {QStringLiteral("Zm9v"), QByteArray("foo")},
        {QStringLiteral("Zm9vYmFy"), QByteArray("foobar")},
        {QStringLiteral("Zg"), QByteArray("f")},
        {QStringLiteral("Zm8"), QByteArray("fo")},
        {QStringLiteral("Zm9v\nYmFy\r\n"), QByteArray("foobar")},
        {QStringLiteral(" Zm 9v\tYm=Fy=== "), QByteArray("foobar")},
        {QStringLiteral("+/+/"), QByteArray::fromHex("fbffbf")},
        {QStringLiteral("===="), QByteArray()},
        {QStringLiteral("Z"), std::nullopt},
        {QStringLiteral("Zm9vY"), std::nullopt},
        {QStringLiteral("Zm9v*"), std::nullopt},
        {QStringLiteral("Zm9v-_"), std::nullopt},
        {QStringLiteral("Zm9vé"), std::nullopt},
        {QStringLiteral("Zm9v中"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Base64::decode(c.text), c.bytes);
    }
}

TEST(Base64Test, RefusesOverLongTextAndRoundTripsEncoding)
{
    // The limit is inclusive: one character more is refused, while text of exactly that length
    // decodes.
    EXPECT_FALSE(Base64::decode(QString(Base64::kMaxDecodeLength + 1, QLatin1Char('A'))));
    const auto longest = Base64::decode(QString(Base64::kMaxDecodeLength, QLatin1Char('A')));
    ASSERT_TRUE(longest);
    // Every four characters carry three bytes, and the text has no '=' to shorten the last group.
    EXPECT_EQ(longest->size(), Base64::kMaxDecodeLength / 4 * 3);

    EXPECT_EQ(Base64::encode(QByteArray()), QString(""));
    EXPECT_EQ(Base64::encode("f"), QStringLiteral("Zg=="));
    EXPECT_EQ(Base64::encode("foobar"), QStringLiteral("Zm9vYmFy"));
    // 1000 bytes make 334 groups, or 1336 characters, well beyond the 64 or 76 at which some
    // encoders break lines. A break would therefore show in the next check.
    const QByteArray random = Crypto::randomBytes(1000);
    const QString text = Base64::encode(random);
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_EQ(Base64::decode(text), random);
}

// Without the crypto module (missing or not loadable) the ciphers fail as a bad key
// would, digests and random bytes still work, and the keychain neither shows a secret
// nor touches its stored files.
struct WithoutCryptoModule {
    // The exchange hands back the engine that was in use, and the destructor reinstalls it, also
    // when a failed ASSERT leaves the test early. Without that, later tests in the process would
    // run with no engine.
    const platform::CryptoEngine* engine = platform::exchangeCryptoEngineForTesting(nullptr);
    ~WithoutCryptoModule() { platform::exchangeCryptoEngineForTesting(engine); }
};

TEST(CryptoModuleTest, NoModuleAtThoseAddressesGivesNoEngine)
{
    // The two paths fail differently: the first does not exist, the second is a real file, this
    // source text, that is no shared library. Neither failure may disturb the engine already in
    // use.
    EXPECT_EQ(platform::loadCryptoEngine({QStringLiteral("/nonexistent/libcinema-crypto.so"),
                                          QStringLiteral(CINEMA_TESTS_DIR "/platform/security/SecurityTest.cpp")}),
              nullptr);
    EXPECT_TRUE(Crypto::isAvailable());
}

TEST(CryptoModuleTest, WithoutTheModuleCiphersFailAndDigestsStillWork)
{
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    // Everything the engine must produce is made while it is still there. The refusals below are
    // then due to its absence and not to malformed input.
    const auto sealed = Crypto::aes256GcmSeal("plain", key);
    const auto cbc = Crypto::aes256CbcEncrypt("plain", key, iv);
    ASSERT_TRUE(sealed && cbc);
    Pkey pair(EVP_RSA_gen(512));
    ASSERT_TRUE(pair);
    const QByteArray spki = subjectPublicKeyInfo(pair.get());
    const auto keptKey = platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(spki);
    ASSERT_TRUE(keptKey);
    const QByteArray pkcs1 = keptKey->pkcs1Der();

    // The guard lasts to the end of the test. It is declared after keptKey and so destroyed before
    // it, which means the engine is back when that key is released.
    WithoutCryptoModule without;
    EXPECT_FALSE(Crypto::isAvailable());
    EXPECT_FALSE(Crypto::aes256GcmSeal("plain", key));
    EXPECT_FALSE(Crypto::aes256GcmOpen(*sealed, key));
    EXPECT_FALSE(Crypto::aes256CbcEncrypt("plain", key, iv));
    EXPECT_FALSE(Crypto::aes256CbcDecrypt(*cbc, key, iv));
    EXPECT_FALSE(Crypto::pbkdf2HmacSha1("password", "salt", 2, 32));
    EXPECT_FALSE(platform::RsaPublicKey::fromPkcs1Der(pkcs1));
    EXPECT_FALSE(platform::RsaPublicKey::fromSubjectPublicKeyInfoDer(spki));
    // A key made before keeps working with the engine that made it.
    EXPECT_EQ(keptKey->pkcs1Der(), pkcs1);
    EXPECT_TRUE(keptKey->encryptPkcs1v15("plain"));
    EXPECT_EQ(Crypto::md5("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(Crypto::randomBytes(7).size(), 7);
    EXPECT_NE(Crypto::randomBytes(16), Crypto::randomBytes(16));
}

// The client's side of CryptoModuleTest.OpenSslHasNoExitHandler, run only as its child:
// OpenSSL readied as the client readies it, first by the road KP_TLS_FIRST names (Qt's TLS
// backend for the network's trust, or the ciphers), then asked to say whether its exit
// handler runs.
constexpr char kTlsFirstVariable[] = "KP_TLS_FIRST";
// Printed by the child and searched for by the parent; one constant keeps the two sides in step.
constexpr char kExitHandlerRan[] = "OpenSSL's exit handler ran";

TEST(CryptoModuleChild, Run)
{
    // In an ordinary run of the suite the variable is unset and the test skips itself.
    if (qEnvironmentVariableIsEmpty(kTlsFirstVariable))
        GTEST_SKIP() << "runs as a child process only";
    const bool trustFirst = qEnvironmentVariable(kTlsFirstVariable) == QLatin1String("trust");
    // Called for its side effect of readying TLS, so the result is dropped. The same call stands
    // on both sides of prepareCiphers, and the variable decides which of the two is first to touch
    // OpenSSL.
    if (trustFirst)
        (void)platform::NetworkSession::shared().sslConfiguration();
    EXPECT_TRUE(Crypto::prepareCiphers());
    if (!trustFirst)
        (void)platform::NetworkSession::shared().sslConfiguration();
    // Handlers given to OPENSSL_atexit run inside the library's own cleanup, so the line is
    // printed only if that cleanup takes place at exit. The flush is needed because stdout is a
    // pipe here and would otherwise be buffered.
    OPENSSL_atexit([] {
        std::printf("%s\n", kExitHandlerRan);
        std::fflush(stdout);
    });
}

// OpenSSL's exit handler frees the state every thread keeps in the library without a
// lock. A worker of Qt's pools that built the network's trust is waited for, not joined,
// and may still be freeing its own state as the client exits: the heap was left damaged
// ("malloc_consolidate(): invalid chunk size" at the end). The client readies the library
// without that handler, whichever of its roads comes first.
TEST(CryptoModuleTest, OpenSslHasNoExitHandler)
{
    for (const char* first : {"trust", "ciphers"}) {
        SCOPED_TRACE(first);
        QProcess child;
        // The child inherits the full environment plus one variable, so that it finds its
        // libraries and settings as the parent did.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kTlsFirstVariable), QLatin1String(first));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CryptoModuleChild.Run")});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ended = child.waitForFinished(60000);
        const QByteArray output = child.readAll();
        // The child is stopped and waited for before the assertion, which would leave the test at
        // once and destroy a QProcess that is still running.
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped test also ends with exit code 0. The count of one passed test proves that the
        // child really did the work.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(output.contains(kExitHandlerRan)) << output.toStdString();
    }
}

TEST_F(KeychainTest, WithoutTheCryptoModuleTheStoreIsNeitherReadNorChanged)
{
    ASSERT_TRUE(Keychain::setPassword(QStringLiteral("secret"), QStringLiteral("svc"), QStringLiteral("a")));
    ASSERT_EQ(Keychain::addKey("tag", "key").status, Keychain::AddStatus::Added);
    const QByteArray store = readAll(Keychain::storePath());
    const QByteArray key = readAll(Keychain::keyPath());
    {
        WithoutCryptoModule without;
        // There was no relaunch after the write, so even a value the keychain may still hold in
        // memory must not be given out while the engine is missing.
        EXPECT_TRUE(Keychain::password(QStringLiteral("svc"), QStringLiteral("a")).isNull());
        EXPECT_FALSE(Keychain::keyForTag("tag").has_value());
        EXPECT_FALSE(Keychain::setPassword(QStringLiteral("new"), QStringLiteral("svc"), QStringLiteral("b")));
        EXPECT_FALSE(Keychain::deletePassword(QStringLiteral("svc"), QStringLiteral("a")));
        EXPECT_EQ(Keychain::addKey("other", "key").status, Keychain::AddStatus::Failed);
        // Comparing both files byte for byte shows that the refused calls rewrote nothing, not
        // even with equivalent content under a new nonce.
        EXPECT_EQ(readAll(Keychain::storePath()), store);
        EXPECT_EQ(readAll(Keychain::keyPath()), key);
        EXPECT_TRUE(Keychain::setAsideStores().isEmpty());
    }
    // The guard's scope has ended, so the engine is back. The items must be readable at once,
    // without a relaunch, which means the failed reads left no empty state behind.
    EXPECT_EQ(Keychain::password(QStringLiteral("svc"), QStringLiteral("a")), QStringLiteral("secret"));
    EXPECT_EQ(Keychain::keyForTag("tag"), QByteArray("key"));
}

}  // namespace

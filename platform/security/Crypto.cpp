#include "platform/security/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>

namespace platform {

namespace {

constexpr int kAesKeyLength = 32;
constexpr int kAesBlock = 16;
constexpr int kGcmNonceLength = 12;
constexpr int kGcmTagLength = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

std::optional<QByteArray> aes256Cbc(const QByteArray& input, const QByteArray& key, const QByteArray& iv, bool encrypt)
{
    if (key.size() != kAesKeyLength || iv.size() != kAesBlock || input.size() > INT_MAX - 2 * kAesBlock)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray out(input.size() + kAesBlock, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), bytesOf(out), &written, bytesOf(input), int(input.size())) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), bytesOf(out) + written, &last) != 1)
        return std::nullopt;
    out.truncate(written + last);
    return out;
}

}  // namespace

namespace Crypto {

QByteArray md5(const QByteArray& bytes)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), bytesOf(digest), &length, EVP_md5(), nullptr) != 1)
        return {};
    digest.truncate(int(length));
    return digest;
}

QByteArray randomBytes(int count)
{
    if (count <= 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(bytesOf(bytes), count) != 1)
        return {};
    return bytes;
}

std::optional<QByteArray> aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv)
{
    return aes256Cbc(plain, key, iv, true);
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key, const QByteArray& iv)
{
    return aes256Cbc(cipher, key, iv, false);
}

std::optional<QByteArray> aes256GcmSeal(const QByteArray& plain, const QByteArray& key, const QByteArray& aad)
{
    if (key.size() != kAesKeyLength || plain.size() > INT_MAX - kGcmNonceLength - kGcmTagLength)
        return std::nullopt;
    const QByteArray nonce = randomBytes(kGcmNonceLength);
    if (nonce.size() != kGcmNonceLength)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return std::nullopt;
    int written = 0;
    if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytesOf(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray out = nonce;
    out.resize(kGcmNonceLength + plain.size() + kAesBlock);
    written = 0;
    if (EVP_EncryptUpdate(ctx.get(), bytesOf(out) + kGcmNonceLength, &written, bytesOf(plain), int(plain.size())) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), bytesOf(out) + kGcmNonceLength + written, &last) != 1)
        return std::nullopt;
    out.truncate(kGcmNonceLength + written + last);
    QByteArray tag(kGcmTagLength, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLength, tag.data()) != 1)
        return std::nullopt;
    return out + tag;
}

std::optional<QByteArray> aes256GcmOpen(const QByteArray& sealed, const QByteArray& key, const QByteArray& aad)
{
    if (key.size() != kAesKeyLength || sealed.size() < kGcmNonceLength + kGcmTagLength)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kGcmNonceLength);
    const QByteArray body = sealed.mid(kGcmNonceLength, sealed.size() - kGcmNonceLength - kGcmTagLength);
    QByteArray tag = sealed.right(kGcmTagLength);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return std::nullopt;
    int written = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytesOf(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray out(body.size() + kAesBlock, Qt::Uninitialized);
    written = 0;
    if (EVP_DecryptUpdate(ctx.get(), bytesOf(out), &written, bytesOf(body), int(body.size())) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLength, tag.data()) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(out) + written, &last) != 1)
        return std::nullopt;
    out.truncate(written + last);
    return out;
}

std::optional<QByteArray> pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    if (rounds <= 0 || length <= 0)
        return std::nullopt;
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), bytesOf(salt), int(salt.size()), rounds,
                               length, bytesOf(out)) != 1)
        return std::nullopt;
    return out;
}

}  // namespace Crypto

struct RsaPublicKey::Key {
    explicit Key(EVP_PKEY* key) : pkey(key) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    EVP_PKEY* pkey;
};

RsaPublicKey::RsaPublicKey(std::shared_ptr<Key> key) : m_key(std::move(key)) {}

std::optional<RsaPublicKey> RsaPublicKey::fromPkcs1Der(const QByteArray& der)
{
    if (der.isEmpty())
        return std::nullopt;
    const unsigned char* p = bytesOf(der);
    EVP_PKEY* pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
    if (!pkey)
        return std::nullopt;
    auto key = std::make_shared<Key>(pkey);
    // Trailing bytes mean the input was not one key.
    if (p != bytesOf(der) + der.size() || !EVP_PKEY_is_a(pkey, "RSA"))
        return std::nullopt;
    return RsaPublicKey(std::move(key));
}

std::optional<RsaPublicKey> RsaPublicKey::fromSubjectPublicKeyInfoDer(const QByteArray& der)
{
    if (der.isEmpty())
        return std::nullopt;
    const unsigned char* p = bytesOf(der);
    EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, long(der.size()));
    if (!pkey)
        return std::nullopt;
    auto key = std::make_shared<Key>(pkey);
    if (p != bytesOf(der) + der.size() || !EVP_PKEY_is_a(pkey, "RSA"))
        return std::nullopt;
    return RsaPublicKey(std::move(key));
}

int RsaPublicKey::blockSize() const
{
    return EVP_PKEY_get_size(m_key->pkey);
}

QByteArray RsaPublicKey::pkcs1Der() const
{
    unsigned char* out = nullptr;
    const int length = i2d_PublicKey(m_key->pkey, &out);
    if (length <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

std::optional<QByteArray> RsaPublicKey::encryptPkcs1v15(const QByteArray& plain) const
{
    const int block = blockSize();
    if (block <= 11 || plain.size() > block - 11)
        return std::nullopt;
    struct ContextDeleter {
        void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key->pkey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    size_t length = size_t(block);
    QByteArray out(block, Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), bytesOf(out), &length, bytesOf(plain), size_t(plain.size())) != 1)
        return std::nullopt;
    out.truncate(int(length));
    return out;
}

}  // namespace platform

// The crypto module: OpenSSL 3 (EVP) behind the CryptoEngine interface. Built as a
// module of its own and loaded by Crypto at the first cipher call; the platform
// library itself never links libcrypto.

#include "platform/security/CryptoEngine.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

// Runs AES-256, PBKDF2 and RSA encryption through OpenSSL and hands callers one stateless engine
// from the exported entry point. The engine holds no fields: a cipher call builds its own context
// and frees it on every return path, so calls share nothing but the library. Arguments are checked
// before OpenSSL sees them, and failures come back as nullopt, null, false or an empty array. RSA
// keys are the one thing that outlives a call: both DER readers pass through rsaKey, which wraps
// the parsed key in a handle that owns it until rsaFree.
struct platform::RsaKeyHandle {
    EVP_PKEY* pkey;
};

namespace {

using platform::RsaKeyHandle;

constexpr int kAesKeyLength = 32;
constexpr int kAesBlock = 16;
constexpr int kGcmNonceLength = 12;
constexpr int kGcmTagLength = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// data() detaches, so a buffer shared with another QByteArray is copied before OpenSSL writes into
// it. The pointer holds only until the array is next resized.
unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// Trailing bytes mean the input was not one key.
RsaKeyHandle* rsaKey(EVP_PKEY* parsed, const unsigned char* end, const QByteArray& der)
{
    // Takes ownership at once, so every refusal below frees the parsed key.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(parsed);
    // The d2i readers move their pointer past what they consumed, so end meets the end of der only
    // when no byte is left over. A null key is tested first, since EVP_PKEY_is_a needs a real one.
    if (!pkey || end != bytesOf(der) + der.size() || !EVP_PKEY_is_a(pkey.get(), "RSA"))
        return nullptr;
    return new RsaKeyHandle{pkey.release()};
}

class OpenSslEngine final : public platform::CryptoEngine {
public:
    bool prepareCiphers() const override
    {
        // Initialising the library reads its configuration and loads the default
        // provider; fetching a cipher builds the provider's method tables.
        if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) != 1)
            return false;
        bool fetched = true;
        for (const char* name : {"AES-256-GCM", "AES-256-CBC"}) {
            EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
            // Only the side effect of the fetch is wanted, so the cipher is freed straight away.
            // One failure makes the result false but the other cipher is still fetched.
            fetched = fetched && cipher;
            EVP_CIPHER_free(cipher);
        }
        return fetched;
    }

    std::optional<QByteArray> aes256Cbc(const QByteArray& input, const QByteArray& key, const QByteArray& iv,
                                        bool encrypt) const override
    {
        // The bound keeps the padded length within the int counts that EVP takes and returns.
        if (key.size() != kAesKeyLength || iv.size() != kAesBlock || input.size() > INT_MAX - 2 * kAesBlock)
            return std::nullopt;
        CipherContext ctx(EVP_CIPHER_CTX_new());
        if (!ctx
            || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv), encrypt ? 1 : 0) != 1)
            return std::nullopt;
        // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes in give 32 out, and
        // 16 in also give 32.
        QByteArray out(input.size() + kAesBlock, Qt::Uninitialized);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), bytesOf(out), &written, bytesOf(input), int(input.size())) != 1)
            return std::nullopt;
        int last = 0;
        // On decryption this is where the padding is checked; it also fails when the input is not
        // a whole number of blocks. The output so far is then dropped.
        if (EVP_CipherFinal_ex(ctx.get(), bytesOf(out) + written, &last) != 1)
            return std::nullopt;
        out.truncate(written + last);
        return out;
    }

    std::optional<QByteArray> aes256GcmSeal(const QByteArray& plain, const QByteArray& key,
                                            const QByteArray& aad) const override
    {
        if (key.size() != kAesKeyLength || plain.size() > INT_MAX - kGcmNonceLength - kGcmTagLength)
            return std::nullopt;
        QByteArray nonce(kGcmNonceLength, Qt::Uninitialized);
        // GCM loses its protection if a nonce repeats under one key, so each call draws a new one.
        if (RAND_bytes(bytesOf(nonce), kGcmNonceLength) != 1)
            return std::nullopt;
        CipherContext ctx(EVP_CIPHER_CTX_new());
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
            return std::nullopt;
        int written = 0;
        // A null output buffer tells EVP that the bytes are aad, which must be fed before any
        // text. Written then holds the aad's length, hence the reset before the text.
        if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytesOf(aad), int(aad.size())) != 1)
            return std::nullopt;
        // The nonce leads the result and the ciphertext goes in behind it. For 5 bytes of plain
        // the buffer is 12 + 5 + 16 = 33, cut to 17 after the final call, and the tag brings it
        // back to 33.
        QByteArray out = nonce;
        out.resize(kGcmNonceLength + plain.size() + kAesBlock);
        written = 0;
        if (EVP_EncryptUpdate(ctx.get(), bytesOf(out) + kGcmNonceLength, &written, bytesOf(plain), int(plain.size()))
            != 1)
            return std::nullopt;
        int last = 0;
        if (EVP_EncryptFinal_ex(ctx.get(), bytesOf(out) + kGcmNonceLength + written, &last) != 1)
            return std::nullopt;
        out.truncate(kGcmNonceLength + written + last);
        QByteArray tag(kGcmTagLength, Qt::Uninitialized);
        // The tag can be read only after the final call has completed it.
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLength, tag.data()) != 1)
            return std::nullopt;
        return out + tag;
    }

    std::optional<QByteArray> aes256GcmOpen(const QByteArray& sealed, const QByteArray& key,
                                            const QByteArray& aad) const override
    {
        // The shortest valid input is 28 bytes, a nonce and a tag around an empty text.
        if (key.size() != kAesKeyLength || sealed.size() < kGcmNonceLength + kGcmTagLength)
            return std::nullopt;
        const QByteArray nonce = sealed.left(kGcmNonceLength);
        // What lies between nonce and tag: of 33 sealed bytes, the 5 from offset 12.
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
        // The text written here is not yet authenticated, so it must not leave the function before
        // the final call succeeds.
        if (EVP_DecryptUpdate(ctx.get(), bytesOf(out), &written, bytesOf(body), int(body.size())) != 1)
            return std::nullopt;
        // The expected tag has to be set before the final call, which compares it.
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLength, tag.data()) != 1)
            return std::nullopt;
        int last = 0;
        if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(out) + written, &last) != 1)
            return std::nullopt;
        out.truncate(written + last);
        return out;
    }

    std::optional<QByteArray> pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int rounds,
                                             int length) const override
    {
        if (rounds <= 0 || length <= 0)
            return std::nullopt;
        QByteArray out(length, Qt::Uninitialized);
        if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), bytesOf(salt), int(salt.size()),
                                   rounds, length, bytesOf(out))
            != 1)
            return std::nullopt;
        return out;
    }

    RsaKeyHandle* rsaFromPkcs1Der(const QByteArray& der) const override
    {
        if (der.isEmpty())
            return nullptr;
        // A separate pointer, because the parser advances it; rsaKey compares where it stopped
        // with the end of der.
        const unsigned char* p = bytesOf(der);
        EVP_PKEY* pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
        return rsaKey(pkey, p, der);
    }

    RsaKeyHandle* rsaFromSubjectPublicKeyInfoDer(const QByteArray& der) const override
    {
        if (der.isEmpty())
            return nullptr;
        const unsigned char* p = bytesOf(der);
        // This form names its algorithm, so a key of another kind can parse here; rsaKey refuses
        // it.
        EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, long(der.size()));
        return rsaKey(pkey, p, der);
    }

    void rsaFree(RsaKeyHandle* key) const override
    {
        if (!key)
            return;
        // The handle has no destructor, so the OpenSSL key must be freed before the handle itself.
        EVP_PKEY_free(key->pkey);
        delete key;
    }

    int rsaBlockSize(const RsaKeyHandle* key) const override { return EVP_PKEY_get_size(key->pkey); }

    QByteArray rsaPkcs1Der(const RsaKeyHandle* key) const override
    {
        unsigned char* out = nullptr;
        // Given a null pointer, i2d allocates the buffer itself; it is copied into the QByteArray
        // and then released with OpenSSL's own free.
        const int length = i2d_PublicKey(key->pkey, &out);
        if (length <= 0)
            return {};
        QByteArray der(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
        return der;
    }

    std::optional<QByteArray> rsaEncryptPkcs1v15(const RsaKeyHandle* key, const QByteArray& plain) const override
    {
        const int block = rsaBlockSize(key);
        // The padding takes at least 11 bytes: two leading bytes, eight or more random nonzero
        // ones and a zero separator. A 2048-bit key has 256-byte blocks and so takes at most 245
        // bytes of plain.
        if (block <= 11 || plain.size() > block - 11)
            return std::nullopt;
        struct ContextDeleter {
            void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
        };
        std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key->pkey, nullptr));
        if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1
            || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
            return std::nullopt;
        // Passed in as the room in out, and set by the call to the bytes written.
        size_t length = size_t(block);
        QByteArray out(block, Qt::Uninitialized);
        if (EVP_PKEY_encrypt(ctx.get(), bytesOf(out), &length, bytesOf(plain), size_t(plain.size())) != 1)
            return std::nullopt;
        out.truncate(int(length));
        return out;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT const platform::CryptoEngine* cinemaCrypto()
{
    // OpenSSL 3.0's exit handler frees the library's state, every thread's with it, as if
    // no other thread were left. The threads of Qt's pools that used it (a trust built, a
    // TLS connection) are waited for but not joined: one may still be freeing its own
    // state as the process exits, which damages the heap. The library is readied here
    // without that handler, before anything else in the process readies it
    // (Crypto::isAvailable; docs/ARCHITECTURE.md, "What the code knows of Qt"); its
    // memory goes with the process.
    [[maybe_unused]] static const int readied = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Built once, on the first call, and shared by every caller; the pointer stays the module's
    // and must not be deleted.
    static const OpenSslEngine engine;
    return &engine;
}

#include "Tls.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>

namespace standin {

namespace {

Key newKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// value is in OpenSSL's configuration syntax. The context carries both certificates because "hash"
// is worked out from the subject's public key and "keyid" from the issuer's key identifier.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension)
        return false;
    // X509_add_ext adds a copy, so the extension is freed either way.
    const bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A certificate for key, signed by signerKey as issuer (itself when issuer is null).
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* signerKey, long notBeforeSeconds,
              long notAfterSeconds, bool isCa)
{
    Cert cert(X509_new());
    if (!cert)
        return {};
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial needs no leading zero byte in DER: 0x9c becomes 0x1c.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Both times are offsets in seconds from now, so a negative one lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Service stand-in"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509* issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
    bool ok = true;
    if (isCa) {
        ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature");
        ok = ok && addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    ok = ok && addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    if (issuer)
        ok = ok && addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    // Signed last, as the signature covers every field and extension set above.
    if (!ok || X509_sign(cert.get(), signerKey, EVP_sha256()) <= 0)
        return {};
    return cert;
}

constexpr long kDay = 24 * 60 * 60;

}  // namespace

Certificates makeCertificates()
{
    Certificates out;
    out.ca.key = newKey();
    out.leaf.key = newKey();
    out.selfSigned.key = newKey();
    out.expired.key = newKey();
    out.otherCa.key = newKey();
    out.otherLeaf.key = newKey();
    if (!out.ca.key || !out.leaf.key || !out.selfSigned.key || !out.expired.key || !out.otherCa.key
        || !out.otherLeaf.key)
        return {};
    out.ca.cert = makeCert(out.ca.key.get(), "Service stand-in test CA", nullptr, out.ca.key.get(), -kDay,
                           3650 * kDay, true);
    // A null issuer means self-signed to makeCert(), so without this check the leaves would name
    // themselves as issuer while carrying the CA's signature.
    if (!out.ca.cert)
        return {};
    out.leaf.cert = makeCert(out.leaf.key.get(), "127.0.0.1", out.ca.cert.get(), out.ca.key.get(), -kDay,
                             365 * kDay, false);
    out.selfSigned.cert = makeCert(out.selfSigned.key.get(), "127.0.0.1", nullptr, out.selfSigned.key.get(), -kDay,
                                   365 * kDay, false);
    // Valid for 29 days, from 30 days ago until yesterday.
    out.expired.cert = makeCert(out.expired.key.get(), "127.0.0.1", out.ca.cert.get(), out.ca.key.get(),
                                -30 * kDay, -kDay, false);
    out.otherCa.cert = makeCert(out.otherCa.key.get(), "Service stand-in other CA", nullptr, out.otherCa.key.get(),
                                -kDay, 3650 * kDay, true);
    if (!out.otherCa.cert)
        return {};
    out.otherLeaf.cert = makeCert(out.otherLeaf.key.get(), "127.0.0.1", out.otherCa.cert.get(), out.otherCa.key.get(),
                                  -kDay, 365 * kDay, false);
    return out;
}

bool writePem(const X509* cert, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    // fclose below runs even after a failed write, and its result counts because buffered bytes
    // may reach the disk only then.
    const bool ok = PEM_write_X509(file, cert) == 1;
    return std::fclose(file) == 0 && ok;
}

bool writeIdentityPem(const Identity& identity, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    ::fchmod(::fileno(file), 0600);
    // The mode is set before the key goes in, and on the open file, so it applies to one that
    // existed before as well. No cipher is given: the key is written unencrypted.
    const bool ok = PEM_write_X509(file, identity.cert.get()) == 1
                    && PEM_write_PrivateKey(file, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(file) == 0 && ok;
}

}  // namespace standin

#pragma once
// Certificates of the stand-in, made at start-up with OpenSSL: a test CA, a leaf
// it signs for 127.0.0.1 and localhost, a self-signed leaf, an expired leaf (signed by
// the CA, so only its dates are wrong) and a leaf of a second CA that nobody is told
// of. EC P-256 keys: quick to make.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace standin {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

struct Identity {
    Key key;
    Cert cert;
};

struct Certificates {
    Identity ca;
    Identity leaf;        // signed by ca, valid now
    Identity selfSigned;  // signs itself
    Identity expired;     // signed by ca, expired yesterday
    Identity otherCa;     // a second CA, written nowhere
    Identity otherLeaf;   // signed by otherCa, valid now
};

// Empty identities (null pointers) when OpenSSL fails.
Certificates makeCertificates();
// The certificate in PEM; false when it cannot be written.
bool writePem(const X509* cert, const std::string& path);
// The certificate and then its private key in PEM, readable by the owner alone: for a
// test's own server that the client trusts as it trusts the stand-in.
bool writeIdentityPem(const Identity& identity, const std::string& path);

}  // namespace standin

/*
 * Generates a throwaway two-level PKI with OpenSSL and writes it as PEM files. A fresh P-256 key
 * gets a self-signed CA certificate, then a second key gets a server certificate the CA signs.
 * NewKey and NewCert build these objects, AddExtension attaches each X.509v3 extension in the
 * signer's context, and WritePem opens, writes and closes each file. Keys and certificates live in
 * unique_ptrs with TDeleter, so they are freed on every path, including when Check throws
 * std::runtime_error.
 */
#include "tests/hos_sandbox/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace hos_sandbox {
namespace {

// Takes the OpenSSL free function as a non-type template argument, so the deleter is stateless and
// the unique_ptr stays the size of a raw pointer.
template <auto Free>
struct TDeleter {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};
using TKey = std::unique_ptr<EVP_PKEY, TDeleter<EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TDeleter<X509_free>>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Making a test certificate failed: ") + what);
}

TKey NewKey() {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject both go into the context because "hash" is computed from the subject's
    // public key and "keyid:always" reads the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, value);
    // X509_add_ext adds a copy, so the local extension is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer and issuerKey are null together for a self-signed CA; otherwise they name and sign the
// new certificate.
TCert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, int days) {
    TCert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour back keeps small clock differences from making a fresh certificate not yet
    // valid; with days of 2, notAfter lands 172800 seconds ahead, multiplied in long.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400);
    // The public key has to be in place before the "hash" subject key identifier below is computed
    // from it.
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("HOS sandbox"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate signs itself, so its issuer name equals its subject name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

template <class Write>
void WritePem(const std::string& path, Write write) {
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, path.c_str());
    bool ok = write(f);
    // fclose is evaluated before the &&, so the file is closed even after a failed write, and a
    // failed close also counts as failure.
    ok = std::fclose(f) == 0 && ok;
    Check(ok, path.c_str());
}

}  // namespace

TTestPki MakeTestPki(const std::string& dir, const std::string& name, int days) {
    std::filesystem::create_directories(dir);
    TKey caKey = NewKey();
    TCert ca = NewCert(caKey.get(), (name + " test CA").c_str(), nullptr, nullptr, 1, days);
    TKey serverKey = NewKey();
    // Serial 1 for the CA and 2 for the server keeps the two distinct under one issuer.
    TCert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, days);

    TTestPki pki;
    auto base = (std::filesystem::path(dir) / name).string();
    pki.CAFile = base + "-ca.pem";
    pki.CertFile = base + "-server.pem";
    pki.KeyFile = base + "-server.key";
    WritePem(pki.CAFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
    WritePem(pki.CertFile, [&](FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
    WritePem(pki.KeyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    // Narrows the private key file to owner read and write once it is written.
    std::filesystem::permissions(pki.KeyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return pki;
}

}  // namespace hos_sandbox

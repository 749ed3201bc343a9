#pragma once
// A key and a self-signed certificate for 127.0.0.1, made in memory when a test runs, so no
// private key is ever kept in the repository. The certificate names the loopback address as
// its subject and alternative name: a client that refuses it refuses it for being unsigned by
// any authority it trusts, not for naming another host.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace ma::testing_support {

class SelfSignedCertificate {
public:
    SelfSignedCertificate() {
        key_.reset(EVP_EC_gen("P-256"));
        cert_.reset(X509_new());
        if (!key_ || !cert_) return;
        X509* c = cert_.get();
        X509_set_version(c, 2);  // version 3, which carries extensions
        ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
        X509_gmtime_adj(X509_getm_notBefore(c), -60);
        X509_gmtime_adj(X509_getm_notAfter(c), 60L * 60 * 24);
        X509_set_pubkey(c, key_.get());
        X509_NAME* name = X509_get_subject_name(c);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(c, name);  // self-signed: issuer and subject are one
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, c, c, nullptr, nullptr, 0);
        X509_EXTENSION* alt =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        const bool named = alt && X509_add_ext(c, alt, -1) == 1;
        X509_EXTENSION_free(alt);
        valid_ = named && X509_sign(c, key_.get(), EVP_sha256()) > 0;
    }

    /// False if OpenSSL could not make the key or the certificate.
    bool valid() const { return valid_; }
    X509* certificate() const { return cert_.get(); }
    EVP_PKEY* key() const { return key_.get(); }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct CertFree {
        void operator()(X509* c) const { X509_free(c); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
    std::unique_ptr<X509, CertFree> cert_;
    bool valid_ = false;
};

}  // namespace ma::testing_support

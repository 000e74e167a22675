/*
 * Builds a two-level certificate chain in memory: a self-signed CA, then a server certificate
 * signed with the CA's key. Both go through the same order of fields, extensions and signature,
 * because the signature covers everything set before it. OpenSSL failures become exceptions
 * through Check, and the smart pointers then free what was made so far.
 */
#include "sim/standin/Certificates.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace standin {
namespace {

constexpr long kValidSeconds = 2 * 24 * 3600;

void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("OpenSSL failed to ") + what);
  }
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "make a key");
  return key;
}

void SetRandomSerial(X509* certificate) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  // 63 bits keep the serial below 2^63, so it is never negative and fits in 8 bytes.
  Check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY),
        "make a serial number");
  Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) !=
            nullptr,
        "set the serial number");
}

// A certificate for `common_name` over `key`, issued by `issuer` (itself
// when null), not yet signed.
CertificatePtr NewCertificate(const std::string& common_name, EVP_PKEY* key,
                              X509* issuer) {
  CertificatePtr certificate(X509_new());
  Check(certificate != nullptr, "make a certificate");
  X509* cert = certificate.get();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(cert, 2), "set the version");
  SetRandomSerial(cert);
  // Both offsets count from the current time: one hour back, which tolerates a client clock
  // running slightly behind, and 172,800 seconds ahead, 49 hours in all.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), kValidSeconds) != nullptr,
        "set the validity");
  Check(X509_set_pubkey(cert, key), "set the public key");
  X509_NAME* subject = X509_get_subject_name(cert);
  Check(X509_NAME_add_entry_by_txt(
            subject, "CN", MBSTRING_UTF8,
            reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
            -1, 0),
        "set the subject");
  // A self-issued certificate copies its own subject here, so the subject must be filled in first.
  Check(X509_set_issuer_name(
            cert, issuer == nullptr ? subject : X509_get_subject_name(issuer)),
        "set the issuer");
  return certificate;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context supplies what computed values need: "hash" digests the subject's public key, and
  // "keyid:always" takes the issuer's key identifier.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "make an extension");
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed before Check can raise.
  X509_EXTENSION_free(extension);
  Check(added, "add an extension");
}

void Sign(X509* certificate, EVP_PKEY* issuer_key) {
  Check(X509_sign(certificate, issuer_key, EVP_sha256()) > 0, "sign");
}

std::string ToPem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()),
                                                   &BIO_free);
  Check(memory && PEM_write_bio_X509(memory.get(), certificate),
        "write a certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory.get(), &data);
  // The bytes belong to the BIO, so they are copied out before it is freed.
  return std::string(data, std::size_t(size));
}

}  // namespace

Certificates MakeCertificates(const std::string& host_name) {
  // The CA's key is dropped once it has signed: nothing else can sign for
  // this CA, not even the stand-in.
  const KeyPtr ca_key = NewKey();
  const CertificatePtr ca_certificate =
      NewCertificate("Lendwatch throw-away CA", ca_key.get(), nullptr);
  X509* ca = ca_certificate.get();
  AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must come before the server's authority key identifier, which is taken from this extension.
  AddExtension(ca, ca, NID_subject_key_identifier, "hash");
  Sign(ca, ca_key.get());

  Certificates made;
  made.server_key = NewKey();
  made.server = NewCertificate(host_name, made.server_key.get(), ca);
  X509* server = made.server.get();
  // For "localhost" this gives "DNS:localhost", the entry TLS clients match the host name against.
  const std::string alt_name = "DNS:" + host_name;
  AddExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server, ca, NID_key_usage, "critical,digitalSignature");
  AddExtension(server, ca, NID_ext_key_usage, "serverAuth");
  AddExtension(server, ca, NID_subject_alt_name, alt_name.c_str());
  AddExtension(server, ca, NID_subject_key_identifier, "hash");
  AddExtension(server, ca, NID_authority_key_identifier, "keyid:always");
  Sign(server, ca_key.get());

  made.ca_pem = ToPem(ca);
  return made;
}

}  // namespace standin

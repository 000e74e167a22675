// The stand-in's TLS identity, made fresh for every session: a throw-away
// certificate authority and a server certificate it signed for one host
// name. Only a client told to trust this CA accepts the server.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace standin {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

struct Certificates {
  KeyPtr server_key;
  CertificatePtr server;
  std::string ca_pem;  // the CA certificate, for the client to trust
};

// Raises std::runtime_error when OpenSSL fails.
Certificates MakeCertificates(const std::string& host_name);

}  // namespace standin

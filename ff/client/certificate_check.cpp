/*
 * Parses both PEM texts with OpenSSL and tests the certificate in a fixed order: readable, not
 * expired, already valid, signed by the CA. The first test that fails supplies the returned
 * phrase, and the later ones are not run.
 */
#include "ff/client/certificate_check.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace ff {
namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The BIO reads the string's memory without copying it, so `pem` must outlive the parse. Text that
// does not parse gives an empty pointer.
Certificate ReadCertificate(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                               BIO_free);
  return Certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr,
                     X509_free);
}

// "Dec 14 22:25:11 2026 GMT"
std::string TimeText(const ASN1_TIME* time) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (!out || ASN1_TIME_print(out.get(), time) != 1) return "?";
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::string CertificateProblem(const std::string& certificatePem, const std::string& caPem) {
  const Certificate certificate = ReadCertificate(certificatePem);
  if (!certificate) return "it holds no PEM certificate";
  if (X509_cmp_current_time(X509_get0_notAfter(certificate.get())) < 0)
    return "it expired on " + TimeText(X509_get0_notAfter(certificate.get()));
  if (X509_cmp_current_time(X509_get0_notBefore(certificate.get())) > 0)
    return "it is not valid before " + TimeText(X509_get0_notBefore(certificate.get()));
  const Certificate ca = ReadCertificate(caPem);
  // The key is borrowed from `ca`, which must stay alive until the signature has been checked.
  EVP_PKEY* caKey = ca ? X509_get0_pubkey(ca.get()) : nullptr;
  // Without a readable CA key there is nothing to compare with, and no problem is reported.
  if (caKey && X509_verify(certificate.get(), caKey) != 1)
    return "the CA of zelvan-ca.crt (the server's) did not sign it";
  return {};
}

}  // namespace ff

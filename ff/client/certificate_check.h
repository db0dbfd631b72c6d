// What the client can tell, from its own files, about why a server that
// wants client certificates would refuse its certificate.
#pragma once

#include <string>

namespace ff {

// The reason, or empty when the client sees none: the certificate
// (PEM) has expired or is not valid yet, or the CA (PEM, the one the
// client trusts for the server, which signs the clients' too) did not
// sign it.
std::string CertificateProblem(const std::string& certificatePem, const std::string& caPem);

}  // namespace ff

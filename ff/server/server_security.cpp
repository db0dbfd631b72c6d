/*
 * Turns the listen settings into gRPC server credentials, and a caller's certificate into a name.
 * ListenCredentials settles the address, the combination of TLS files and the exposure first, and
 * only then reads the PEM files, so a refused configuration costs no file access. The two address
 * tests strip brackets in the same way and parse text only: no host name is looked up. PeerName
 * runs later, per call, and has a name to give only where the credentials made gRPC verify a
 * client certificate. No state is kept between calls.
 */
#include "ff/server/server_security.h"

#include <arpa/inet.h>
#include <grpc/grpc_security_constants.h>
#include <grpcpp/security/auth_context.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "ff/util/text.h"

namespace ff::server {

namespace {

// The PEM text of `path` when it holds a block "-----BEGIN ...`kind`-----".
Status ReadPem(const std::string& key, const std::string& path, const std::string& kind,
               std::string* pem) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  *pem = text.str();
  // A failed open shows in the stream's state. An empty file gets past this test and is refused
  // below, as it holds no block.
  if (!in) return {kErrConfig, "[Server] " + key + ": cannot read " + path};
  const auto begin = pem->find("-----BEGIN ");
  // The search starts behind the 11 characters of the opening mark; from `begin` it would find the
  // opening dashes themselves and the label would be empty. Only the first block counts, and its
  // label need only contain `kind`: "RSA PRIVATE KEY" passes for "PRIVATE KEY".
  const auto end = begin == std::string::npos ? begin : pem->find("-----", begin + 11);
  if (end == std::string::npos || pem->substr(begin, end - begin).find(kind) == std::string::npos)
    return {kErrConfig, "[Server] " + key + ": " + path + " holds no PEM " + kind};
  return kOk;
}

}  // namespace

bool IsListenAddress(const std::string& host) {
  std::string bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
    bare = bare.substr(1, bare.size() - 2);
  in_addr v4{};
  in6_addr v6{};
  return EqualsIgnoringAsciiCase(bare, "localhost") || inet_pton(AF_INET, bare.c_str(), &v4) == 1 ||
         inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
}

bool IsLoopback(const std::string& host) {
  std::string bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
    bare = bare.substr(1, bare.size() - 2);
  if (EqualsIgnoringAsciiCase(bare, "localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // In an IPv4-mapped address the bytes 12 to 15 are the IPv4 address, so byte 12 is its first
  // octet.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

Status ListenCredentials(const ServerConfig& config,
                         std::shared_ptr<grpc::ServerCredentials>* credentials,
                         std::string* warning) {
  warning->clear();
  if (!IsListenAddress(config.listen))
    return {kErrConfig, "[Server] Listen is not an IP address or localhost: " + config.listen};
  // One of the two files is enough to count as TLS, so half a pair is refused below instead of
  // falling back to plaintext.
  const bool tls = !config.certificate.empty() || !config.privateKey.empty();
  if (tls && (config.certificate.empty() || config.privateKey.empty()))
    return {kErrConfig, "[Server] Certificate and PrivateKey go together: TLS needs both"};
  if (!tls && !config.clientCA.empty())
    return {kErrConfig,
            "[Server] ClientCA needs Certificate and PrivateKey: client certificates need TLS"};
  if (!config.access.empty() && config.clientCA.empty())
    return {kErrConfig,
            "[Access] needs [Server] ClientCA: without client certificates no client has a name"};
  const bool authenticated = tls && !config.clientCA.empty();
  // TLS without ClientCA is held to the same rule as plaintext: beyond loopback both need
  // AllowPlaintext.
  if (!authenticated && !IsLoopback(config.listen)) {
    const std::string exposure = std::string(tls ? "TLS without client certificates"
                                                 : "plaintext") +
                                 " on " + config.listen +
                                 ": any client that reaches the port can read and change the "
                                 "databases";
    if (!config.allowPlaintext)
      return {kErrConfig, "refusing " + exposure +
                              "; set [Server] Certificate, PrivateKey and ClientCA, listen on "
                              "loopback, or set AllowPlaintext=yes"};
    *warning = "warning: AllowPlaintext=yes: " + exposure;
  }
  if (!tls) {
    *credentials = grpc::InsecureServerCredentials();
    return kOk;
  }

  grpc::SslServerCredentialsOptions options(
      authenticated ? GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY
                    : GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
  grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
  // `pem` points into `pair`, so the pair may be moved into the options only after the loop.
  for (const auto& [key, path, kind, pem] :
       {std::tuple{"Certificate", &config.certificate, "CERTIFICATE", &pair.cert_chain},
        std::tuple{"PrivateKey", &config.privateKey, "PRIVATE KEY", &pair.private_key}})
    if (Status read = ReadPem(key, *path, kind, pem); !read.ok()) return read;
  options.pem_key_cert_pairs.push_back(std::move(pair));
  if (authenticated)
    if (Status read = ReadPem("ClientCA", config.clientCA, "CERTIFICATE", &options.pem_root_certs);
        !read.ok())
      return read;
  *credentials = grpc::SslServerCredentials(options);
  return kOk;
}

std::string PeerName(const grpc::ServerContext& context) {
  const std::shared_ptr<const grpc::AuthContext> auth = context.auth_context();
  if (!auth || !auth->IsPeerAuthenticated()) return {};
  const auto names = auth->FindPropertyValues(GRPC_X509_CN_PROPERTY_NAME);
  // The property can have several values; the first one is the name. It is copied by length,
  // because a string_ref need not end in a null character.
  return names.empty() ? std::string() : std::string(names.front().data(), names.front().size());
}

}  // namespace ff::server

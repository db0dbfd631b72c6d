// Who may talk to zelvan-server: TLS with client certificates, plaintext
// only on loopback unless the configuration allows it explicitly, and the
// name each client's certificate gives it.
#pragma once

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_context.h>

#include <memory>
#include <string>

#include "ff/server/server_config.h"

namespace ff::server {

// An IPv4 or IPv6 address (bracketed or not) or "localhost".
bool IsListenAddress(const std::string& host);

// 127.0.0.0/8, ::1 (bracketed or not, also as ::ffff:127.x.x.x) and
// "localhost".
bool IsLoopback(const std::string& host);

// The credentials `config` asks for: TLS with its Certificate and
// PrivateKey (and with ClientCA, a client certificate that CA signed is
// required and verified), plaintext without them, in *credentials.
// kErrConfig, with the cause as its message, when Listen is no address
// (IsListenAddress), when the files are incomplete
// or unreadable, when [Access] names clients but no ClientCA gives them
// names, or when the server would listen beyond loopback without TLS and
// client certificates and AllowPlaintext=yes is not set. *warning tells
// what is exposed when AllowPlaintext=yes lets it listen all the same.
Status ListenCredentials(const ServerConfig& config,
                         std::shared_ptr<grpc::ServerCredentials>* credentials,
                         std::string* warning);

// The common name of the certificate the caller presented; empty without
// one (plaintext, or TLS without ClientCA).
std::string PeerName(const grpc::ServerContext& context);

}  // namespace ff::server

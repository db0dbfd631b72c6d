// The TCP/IP transport: a Service that forwards every call to a
// zelvan-server over the network, in TLS when the client has certificate
// files.
//
// The handshake opens the connection's session on the server (the server
// closes the session's databases when the connection ends). A call that
// cannot reach the server answers kErrNotConnected; a request the server
// refuses as too large answers kErrBadRequest; one over the server's budget
// (or with no thread free to answer it) kErrBusy.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ff/client/client_options.h"
#include "ff/engine/service.h"
#include "ff/proto/protocol.h"

namespace ff {

// HOST:PORT as the transport reaches it ("127.0.0.1:24801"), for messages;
// the text as given when it is malformed.
std::string TcpEndpoint(const std::string& hostAndPort);

// The client's certificate files. When the folder of the program's
// configuration (ClientOptions::ConfigDir()) holds all three, the transport speaks TLS: it presents the certificate
// and accepts only a server whose certificate the CA signed for the host
// it connects to. Without them it speaks plaintext; with only some of them
// it does not connect.
inline constexpr const char* kClientCertificateFile = "zelvan-client.crt";
inline constexpr const char* kClientKeyFile = "zelvan-client.key";
inline constexpr const char* kClientCaFile = "zelvan-ca.crt";

// The calls this process has made over TCP/IP so far, the handshake's and
// the connection probes' included: each is one round trip to a server.
std::int64_t TcpRoundTrips();

// Connects to HOST[:PORT] (an IPv6 address in brackets). Fails when no
// server can be reached: kErrNotConnected when it refuses (also the TLS
// handshake or the client's certificate) or the address is malformed,
// kErrTimeout when it does not answer within the call deadline (10 s at
// most); the cause for the user is the message. The handshake is the
// caller's. `options` give the call deadline and the certificates' folder;
// their wrapper is the comms engine's to apply.
Status ConnectTcp(const std::string& hostAndPort, std::shared_ptr<Service>* service,
                  const ClientOptions& options = {});

// The press next to the data, on the session of `service` (a connection of
// ConnectTcp after its handshake): `request` is a PressRequest in wire form
// (its session is filled in), and each event the server sends is handed to
// `event` in wire form, in order, up to the outcome. Once `interrupted`
// holds (asked again whenever a signal raises the interrupt wake of
// ff/util/interrupt_wake.h, and every second) the server is asked to end
// the press at its next safe point, and the events go on to the outcome;
// without it within a call's deadline the call is cancelled. kOk once the
// outcome (or the server's refusal) came; *unsupported when the server
// lacks the call, which then did nothing.
Status CallPress(Service& service, const std::string& request,
                 const std::function<void(const std::string&)>& event,
                 const std::function<bool()>& interrupted, bool* unsupported);

}  // namespace ff

/*
 * Refuses every TCP connection with kErrNotConnected and sets no service.
 */
#include "ff/client/tcp_transport.h"

#include "ff/dictionary/result.h"

namespace ff {

int ConnectTcp(const std::string&, std::shared_ptr<Service>*) { return kErrNotConnected; }

}  // namespace ff

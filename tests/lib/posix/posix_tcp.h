// Real TCP connections for host tests: the blocking socket calls run on worker threads and the
// results come back on the loop.
#pragma once

#include "lib/services/engine_ports.h"

namespace app::testing {

class PosixTcpDialer : public TcpDialer {
 public:
  toolkit::Future<std::shared_ptr<TcpStream>> connect(const std::string& host, uint16_t port,
                                                      toolkit::Duration timeout) override;
};

}  // namespace app::testing

// A stand-in application library for the engine tests. On "fake/trigger" it calls "fake/ping" on
// the platform side and answers the trigger with ping's answer; "fake/exit" asks the engine to
// exit with code 3; lifecycle messages are sent back on "fake/lifecycle". Started with the
// argument "fail", it refuses to start.
#include <cstring>
#include <string>

#include "lib/app_api.h"

namespace {

const QuorvelHostApi* g_host = nullptr;

struct Forward {
  QuorvelReplyFn reply;
  void* context;
};

void ForwardReply(void* context, const uint8_t* bytes, size_t size) {
  auto* forward = static_cast<Forward*>(context);
  forward->reply(forward->context, bytes, size);
  delete forward;
}

}  // namespace

extern "C" QUORVEL_APP_EXPORT int quorvel_app_abi_version() { return kQuorvelAppAbiVersion; }

extern "C" QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int argc, const char* const* argv) {
  if (argc > 0 && std::strcmp(argv[0], "fail") == 0) return 1;
  g_host = host;
  return 0;
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_deliver(const char* channel, const uint8_t* bytes, size_t size,
                                                       QuorvelReplyFn reply, void* reply_context) {
  const std::string name = channel;
  if (name == "fake/trigger") {
    g_host->send(g_host->host, "fake/ping", bytes, size, &ForwardReply, new Forward{reply, reply_context});
    return;
  }
  if (name == "fake/exit") g_host->request_exit(g_host->host, 3);
  reply(reply_context, nullptr, 0);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char* message) {
  g_host->send(g_host->host, "fake/lifecycle", reinterpret_cast<const uint8_t*>(message), std::strlen(message), nullptr,
               nullptr);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_stop() { g_host = nullptr; }

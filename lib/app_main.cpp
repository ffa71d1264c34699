// Entry points of app.dll, the application library the runner's engine loads.
#include <mutex>

#include "lib/app_api.h"

namespace {

// The application's side of the engine link until the application proper takes it over.
struct AppState {
  std::mutex mutex;
  const QuorvelHostApi* host = nullptr;
};

AppState& State() {
  static AppState state;
  return state;
}

}  // namespace

extern "C" QUORVEL_APP_EXPORT int quorvel_app_abi_version() { return kQuorvelAppAbiVersion; }

extern "C" QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int, const char* const*) {
  if (host == nullptr || host->send == nullptr) return 1;
  std::lock_guard lock(State().mutex);
  State().host = host;
  return 0;
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_deliver(const char*, const uint8_t*, size_t, QuorvelReplyFn reply,
                                                       void* reply_context) {
  if (reply != nullptr) reply(reply_context, nullptr, 0);  // no application handler yet
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char*) {}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_stop() {
  std::lock_guard lock(State().mutex);
  State().host = nullptr;
}

// A stand-in application library for the engine tests. On "fake/trigger" it calls "fake/ping" on
// the platform side and answers the trigger with ping's answer; "fake/exit" asks the engine to
// exit with code 3 and "fake/close" to close the window; lifecycle messages are sent back on
// "fake/lifecycle"; view events are sent back described as text on "fake/view", and a paint
// request is answered with a drawn frame. Started with the argument "fail", it refuses to start;
// with "close-on-detach" or "exit-on-detach" it asks to close, or to exit with code 7, when it is
// detached. Built with FAKE_APP_ABI_VERSION it reports that interface version instead of this one.
#include <cstring>
#include <string>

#ifndef FAKE_APP_ABI_VERSION
#define FAKE_APP_ABI_VERSION kQuorvelAppAbiVersion
#endif

#include "toolkit/windows/app_api.h"

namespace {

const QuorvelHostApi* g_host = nullptr;
std::string g_on_detach;
std::string g_view_log;  // every view event, one line each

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

extern "C" QUORVEL_APP_EXPORT int quorvel_app_abi_version() { return FAKE_APP_ABI_VERSION; }

extern "C" QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int argc, const char* const* argv) {
  if (argc > 0 && std::strcmp(argv[0], "fail") == 0) return 1;
  g_host = host;
  g_view_log.clear();
  g_on_detach = argc > 0 ? argv[0] : "";
  return 0;
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_deliver(const char* channel, const uint8_t* bytes, size_t size,
                                                       QuorvelReplyFn reply, void* reply_context) {
  const std::string name = channel;
  if (name == "fake/trigger") {
    g_host->send(g_host->host, "fake/ping", bytes, size, &ForwardReply, new Forward{reply, reply_context});
    return;
  }
  if (name == "fake/view-log") {
    reply(reply_context, reinterpret_cast<const uint8_t*>(g_view_log.data()), g_view_log.size());
    return;
  }
  if (name == "fake/exit") g_host->request_exit(g_host->host, 3);
  if (name == "fake/close") g_host->request_close(g_host->host);
  reply(reply_context, nullptr, 0);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_view_event(const QuorvelViewEvent* event) {
  if (g_host == nullptr) return;
  std::string text = std::to_string(event->kind);
  for (const int32_t value : {event->width, event->height, event->dpi, event->x, event->y, event->button,
                              event->wheel_delta, event->horizontal, event->key, event->modifiers, event->repeat}) {
    text += " " + std::to_string(value);
  }
  if (event->kind == kQuorvelViewAttach) text += event->window != nullptr ? " window" : " none";
  if (event->text != nullptr) text += " " + std::string(event->text, event->text_size);
  if (event->kind == kQuorvelViewVisibility) text += " visible " + std::to_string(event->visible);
  g_view_log += text + "\n";
  g_host->send(g_host->host, "fake/view", reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
               nullptr);
  if (event->kind == kQuorvelViewPaint) g_host->frame_drawn(g_host->host);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char* message) {
  g_host->send(g_host->host, "fake/lifecycle", reinterpret_cast<const uint8_t*>(message), std::strlen(message), nullptr,
               nullptr);
  if (std::strcmp(message, kQuorvelLifecycleDetached) != 0) return;
  if (g_on_detach == "close-on-detach") g_host->request_close(g_host->host);
  if (g_on_detach == "exit-on-detach") g_host->request_exit(g_host->host, 7);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_stop() { g_host = nullptr; }

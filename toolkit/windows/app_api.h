// The toolkit's embedding contract: the C interface between the engine (hosted by the runner) and
// an application library (app.dll), which implements the quorvel_app_* entry points. Both sides
// can be rebuilt apart and meet only here and in the view's part of it (toolkit/view/view_api.h:
// view events, the host's functions). Everything is called on the platform thread unless said
// otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "toolkit/view/view_api.h"

#ifdef _WIN32
#define QUORVEL_APP_EXPORT __declspec(dllexport)
#else
#define QUORVEL_APP_EXPORT
#endif

inline constexpr int kQuorvelAppAbiVersion = 4;

// Lifecycle messages the engine hands to quorvel_app_lifecycle.
inline constexpr char kQuorvelLifecycleExitRequest[] = "exit_request";  // the user or system asks to exit
// The window is being closed for good (tray Exit, end of the Windows session): the application
// winds down and then asks to close or exit; stop follows, at the latest after the engine's bound.
inline constexpr char kQuorvelLifecycleDetached[] = "detached";

extern "C" {

// Version of this interface; the engine refuses an app.dll with another one.
QUORVEL_APP_EXPORT int quorvel_app_abi_version();
// Starts the application with its UTF-8 arguments; 0 on success.
QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int argc, const char* const* argv);
// A message from the platform side on channel. The application calls reply(reply_context, ...)
// exactly once, from any thread.
QUORVEL_APP_EXPORT void quorvel_app_deliver(const char* channel, const uint8_t* bytes, size_t size,
                                            QuorvelReplyFn reply, void* reply_context);
// An event of the view window; the event and its text are valid only during the call.
QUORVEL_APP_EXPORT void quorvel_app_view_event(const QuorvelViewEvent* event);
// One of the kQuorvelLifecycle messages.
QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char* message);
// Ends the application; the engine unloads app.dll afterwards.
QUORVEL_APP_EXPORT void quorvel_app_stop();
}

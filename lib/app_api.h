// The C interface between the runner's engine and app.dll: both sides can be rebuilt apart and
// meet only here. Everything is called on the platform thread unless said otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define QUORVEL_APP_EXPORT __declspec(dllexport)
#else
#define QUORVEL_APP_EXPORT
#endif

inline constexpr int kQuorvelAppAbiVersion = 2;

// Lifecycle messages the engine hands to quorvel_app_lifecycle.
inline constexpr char kQuorvelLifecycleExitRequest[] = "exit_request";  // the user or system asks to exit
inline constexpr char kQuorvelLifecycleDetached[] = "detached";         // the view is gone; stop comes next

extern "C" {

// Receives the one answer to a message. No bytes (size 0) means no handler took it.
typedef void (*QuorvelReplyFn)(void* reply_context, const uint8_t* bytes, size_t size);

// What the engine offers the application; valid from quorvel_app_start until quorvel_app_stop returns.
struct QuorvelHostApi {
  void* host;
  // Sends bytes on a named channel to the platform side; reply (may be null) gets the answer once,
  // on the platform thread. May be called from any thread.
  void (*send)(void* host, const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
               void* reply_context);
  // The application asks the engine to end the program with exit_code.
  void (*request_exit)(void* host, int exit_code);
};

// Version of this interface; the engine refuses an app.dll with another one.
QUORVEL_APP_EXPORT int quorvel_app_abi_version();
// Starts the application with its UTF-8 arguments; 0 on success.
QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int argc, const char* const* argv);
// A message from the platform side on channel. The application calls reply(reply_context, ...)
// exactly once, from any thread.
QUORVEL_APP_EXPORT void quorvel_app_deliver(const char* channel, const uint8_t* bytes, size_t size,
                                            QuorvelReplyFn reply, void* reply_context);
// One of the kQuorvelLifecycle messages.
QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char* message);
// Ends the application; the engine unloads app.dll afterwards.
QUORVEL_APP_EXPORT void quorvel_app_stop();
}

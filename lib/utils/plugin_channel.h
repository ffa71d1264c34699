// The application's side of the native plugin's channels: method calls as futures, events as
// callbacks. Calls are made and their answers awaited on the application loop.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "toolkit/async/future.h"
#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/encodable_value.h"

namespace app {

// The plugin answered a call with an error.
class PlatformChannelException : public std::runtime_error {
 public:
  PlatformChannelException(std::string code, std::string message);
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::string code_;
  std::string message_;
};

// Nobody on the other side serves the call.
class MissingPluginException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginChannel {
 public:
  using EventHandler = std::function<void(const toolkit::EncodableValue& event)>;

  // The messenger must outlive the channel and every call in flight.
  PluginChannel(toolkit::BinaryMessenger* messenger, std::string methodChannel, std::string eventChannel);

  // Completes with the answer, or fails with PlatformChannelException / MissingPluginException.
  toolkit::Future<toolkit::EncodableValue> invokeMethod(const std::string& method,
                                                        toolkit::EncodableValue arguments = {});

  // Starts listening to the event channel; a failed listen or an error event is logged.
  // onListening (may be empty) runs on the application loop once the plugin accepted the listen.
  void listenEvents(EventHandler handler, std::function<void()> onListening = {});
  void cancelEvents();

 private:
  toolkit::BinaryMessenger* messenger_;
  std::string methodChannel_;
  std::string eventChannel_;
  bool listening_ = false;
};

// The text of a failure as the engine logs and shows it.
std::string describeError(const std::exception_ptr& error);

}  // namespace app

/*
 * Bridges the native plugin's channels to the application loop. A method call gives its channel
 * three callbacks that share one completer, so the returned future ends with the first outcome to
 * arrive: a value, an error, or the news that nobody serves the call. Listening captures the loop
 * current at that moment and posts events to it, and a flag remembers that a cancel is due.
 */
#include "lib/utils/plugin_channel.h"

#include <memory>

#include "lib/utils/app_log.h"
#include "toolkit/async/event_loop.h"
#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/method_channel.h"

namespace app {

PlatformChannelException::PlatformChannelException(std::string code, std::string message)
    : std::runtime_error("PlatformException(" + code + ", " + message + ")"),
      code_(std::move(code)),
      message_(std::move(message)) {}

PluginChannel::PluginChannel(toolkit::BinaryMessenger* messenger, std::string methodChannel,
                             std::string eventChannel)
    : messenger_(messenger), methodChannel_(std::move(methodChannel)), eventChannel_(std::move(eventChannel)) {}

toolkit::Future<toolkit::EncodableValue> PluginChannel::invokeMethod(const std::string& method,
                                                                     toolkit::EncodableValue arguments) {
  toolkit::Completer<toolkit::EncodableValue> answer;
  auto future = answer.future();
  // Each callback captures the completer by value because it may run after this method has
  // returned. The isCompleted checks let the first outcome win.
  auto handler = std::make_unique<toolkit::MethodResultFunctions>(
      [answer](const toolkit::EncodableValue& value) {
        if (!answer.isCompleted()) answer.complete(value);
      },
      [answer](const std::string& code, const std::string& message, const toolkit::EncodableValue&) {
        if (!answer.isCompleted()) {
          answer.completeError(std::make_exception_ptr(PlatformChannelException(code, message)));
        }
      },
      [answer, method, channel = methodChannel_] {
        if (!answer.isCompleted()) {
          answer.completeError(std::make_exception_ptr(MissingPluginException(
              "No implementation found for method " + method + " on channel " + channel)));
        }
      });
  try {
    toolkit::MethodChannel channel(messenger_, methodChannel_);
    std::unique_ptr<toolkit::EncodableValue> args;
    // A null value is sent as a null pointer, which means a call without arguments.
    if (!arguments.IsNull()) args = std::make_unique<toolkit::EncodableValue>(std::move(arguments));
    channel.InvokeMethod(method, std::move(args), std::move(handler));
  } catch (...) {
    // A throw while sending becomes a failed future, so callers meet every failure in one place.
    if (!answer.isCompleted()) answer.completeError(std::current_exception());
  }
  return future;
}

void PluginChannel::listenEvents(EventHandler handler, std::function<void()> onListening) {
  toolkit::EventChannel channel(messenger_, eventChannel_);
  toolkit::EventHandlers handlers;
  // Taken here, on the calling thread, since the callbacks may run on a thread with another loop
  // or none. When there is no link, they call the handler directly.
  auto link = toolkit::currentLoopLink();
  // Events may arrive on the platform thread; they are handled on the application loop.
  handlers.on_event = [link, handler = std::move(handler)](const toolkit::EncodableValue& event) {
    if (link) {
      // The task runs after the callback has returned, so it carries its own copies of the handler
      // and the event.
      link->post([handler, event] { handler(event); });
    } else {
      handler(event);
    }
  };
  handlers.on_error = [](const std::string& code, const std::string& message, const toolkit::EncodableValue&) {
    appLog("Native event channel error: " + code + " " + message);
  };
  if (onListening) {
    handlers.on_listen = [link, onListening = std::move(onListening)] {
      if (link) {
        link->post(onListening);
      } else {
        onListening();
      }
    };
  }
  channel.Listen(std::move(handlers));
  listening_ = true;
}

void PluginChannel::cancelEvents() {
  if (!listening_) return;
  // Cleared before Cancel, so a repeated call sends nothing.
  listening_ = false;
  toolkit::EventChannel(messenger_, eventChannel_).Cancel();
}

std::string describeError(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    // An exception_ptr cannot be looked into, so it is rethrown here and caught by type.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace app

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/encodable_value.h"
#include "toolkit/channels/standard_codec.h"

namespace toolkit {

// Sends the events of one listened stream to the other side, from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  void Success(const EncodableValue& event = EncodableValue()) { SuccessInternal(event); }
  void Error(const std::string& code, const std::string& message = "",
             const EncodableValue& details = EncodableValue()) {
    ErrorInternal(code, message, details);
  }
  void EndOfStream() { EndOfStreamInternal(); }

 protected:
  virtual void SuccessInternal(const EncodableValue& event) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message,
                             const EncodableValue& details) = 0;
  virtual void EndOfStreamInternal() = 0;
};

struct StreamHandlerError {
  std::string code;
  std::string message;
  EncodableValue details;
};

// The platform side of an event channel: told when the other side listens and cancels.
class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  virtual std::optional<StreamHandlerError> OnListen(const EncodableValue* arguments,
                                                     std::unique_ptr<EventSink> events) = 0;
  virtual std::optional<StreamHandlerError> OnCancel(const EncodableValue* arguments) = 0;
};

// What a listener on the application side is told.
struct EventHandlers {
  std::function<void(const EncodableValue& event)> on_event;
  std::function<void(const std::string& code, const std::string& message,
                     const EncodableValue& details)>
      on_error;
  std::function<void()> on_done;
  // The other side accepted the listen.
  std::function<void()> on_listen;
};

// A stream of events on one named channel: "listen" and "cancel" are method calls one way,
// events are envelopes the other way and an empty message ends the stream.
class EventChannel {
 public:
  EventChannel(BinaryMessenger* messenger, std::string name,
               const StandardMethodCodec* codec = &StandardMethodCodec::GetInstance());

  const std::string& name() const { return name_; }

  // Platform side: serves listen and cancel with handler, which the messenger's registration owns
  // from now on (the channel object may be released). Null removes it.
  void SetStreamHandler(std::unique_ptr<StreamHandler> handler) const;

  // Application side: receives the events and asks the other side to start sending them. A
  // refused or unserved listen arrives as on_error (code "NOT_IMPLEMENTED" when nobody serves it).
  void Listen(EventHandlers handlers, const EncodableValue& arguments = EncodableValue()) const;
  // Stops receiving and tells the other side.
  void Cancel(const EncodableValue& arguments = EncodableValue()) const;

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace toolkit

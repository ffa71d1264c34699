/*
 * Checks that channel messages cross a C function table between an application and its host in
 * both directions, and that answers find their way back. What the application sends goes through
 * the table's `send` into the fake engine, which records it and, while `serve` is set, hands it to
 * the platform's handlers. What the platform sends goes through `Deliver` to the handlers set on
 * the messenger. Answers travel back as a plain function with a context pointer, so the tests look
 * closely at how often that function is called and how long the context stays usable. The table
 * points at the engine, which therefore has to outlive the messenger using it.
 */
#include "toolkit/view/host_api_messenger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/channels/event_channel.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/channels/method_result.h"

namespace toolkit {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
// Built from a pointer range, so a null pointer with size 0 gives an empty string.
std::string Text(const uint8_t* bytes, size_t size) { return std::string(bytes, bytes + size); }

// The engine's side in memory: what the application sends is served by the platform handlers,
// and the platform sends to the application through the messenger's Deliver.
class FakeEngine {
 public:
  // Holds copies of the name and the bytes, together with the reply function and its context, so
  // that a test can look at the message and answer it after `send` has returned.
  struct Sent {
    std::string channel;
    std::string bytes;
    QuorvelReplyFn reply;
    void* context;
  };

  FakeEngine() {
    api_.host = this;
    // A lambda without captures, as the table takes a plain function pointer; the engine is found
    // again through `host`. That pointer is the engine's own address, so an engine must not be
    // copied or moved.
    api_.send = [](void* host, const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
                   void* context) {
      auto* self = static_cast<FakeEngine*>(host);
      self->sent.push_back({channel, Text(bytes, size), reply, context});
      if (!self->serve) return;
      // The reply and its context are captured by value, as the handler may answer after this
      // call. A null reply means that the sender wants no answer, so the platform's one is
      // dropped.
      self->platform.Dispatch(channel, Bytes(Text(bytes, size)), [reply, context](std::vector<uint8_t> answer) {
        if (reply != nullptr) reply(context, answer.data(), answer.size());
      });
    };
  }

  const QuorvelHostApi* api() const { return &api_; }

  bool serve = true;  // false: keeps what was sent unanswered
  std::vector<Sent> sent;
  InProcessMessenger platform;  // unlinked: the platform's handlers

 private:
  QuorvelHostApi api_{};
};

// Delivers from the platform side into the application, as the engine does.
class ToApplication : public BinaryMessenger {
 public:
  explicit ToApplication(const HostApiMessenger& app, InProcessMessenger& platform) : app_(app), platform_(platform) {}
  void Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply) const override {
    // The reply moves to the heap because only a plain pointer can pass through the C interface.
    // The callback takes it back and frees it, so `Deliver` has to call back exactly once: without
    // a call it would leak, and a second one would use freed memory.
    auto* pending = new BinaryReply(std::move(reply));
    app_.Deliver(channel.c_str(), message.data(), message.size(),
                 [](void* context, const uint8_t* bytes, size_t size) {
                   std::unique_ptr<BinaryReply> own(static_cast<BinaryReply*>(context));
                   if (*own) (*own)(std::vector<uint8_t>(bytes, bytes + size));
                 },
                 pending);
  }
  // The two directions part here: sending goes to the application, while a handler set on this
  // object serves what the application sends, and so belongs to the platform's messenger.
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    platform_.SetMessageHandler(channel, std::move(handler));
  }

 private:
  const HostApiMessenger& app_;
  InProcessMessenger& platform_;
};

struct Replies {
  std::vector<std::string> answers;
  static void Record(void* context, const uint8_t* bytes, size_t size) {
    static_cast<Replies*>(context)->answers.push_back(Text(bytes, size));
  }
};

TEST(HostApiMessengerTest, SendsThroughTheHostAndTakesItsAnswerOnce) {
  FakeEngine engine;
  engine.serve = false;
  HostApiMessenger messenger(engine.api());
  std::vector<std::string> answers;
  messenger.Send("plugin/a", Bytes("ping"), [&](std::vector<uint8_t> reply) {
    answers.push_back(std::string(reply.begin(), reply.end()));
  });
  messenger.Send("plugin/b", Bytes("fire and forget"));
  ASSERT_EQ(engine.sent.size(), 2u);
  EXPECT_EQ(engine.sent[0].channel, "plugin/a");
  EXPECT_EQ(engine.sent[0].bytes, "ping");
  ASSERT_NE(engine.sent[0].reply, nullptr);
  EXPECT_EQ(engine.sent[1].reply, nullptr) << "no answer wanted, none asked for";

  const std::string pong = "pong";
  engine.sent[0].reply(engine.sent[0].context, reinterpret_cast<const uint8_t*>(pong.data()), pong.size());
  EXPECT_EQ(answers, std::vector<std::string>{"pong"});
}

TEST(HostApiMessengerTest, AnAnswerAfterTheMessengerIsGoneIsDropped) {
  FakeEngine engine;
  engine.serve = false;
  int answers = 0;
  {
    // The inner block ends the messenger while its message is still unanswered. The host then
    // answers with the context it was given, so that context must stay valid without the
    // messenger.
    HostApiMessenger messenger(engine.api());
    messenger.Send("plugin/slow", {}, [&](std::vector<uint8_t>) { ++answers; });
  }
  ASSERT_EQ(engine.sent.size(), 1u);
  engine.sent[0].reply(engine.sent[0].context, nullptr, 0);
  EXPECT_EQ(answers, 0);
}

TEST(HostApiMessengerTest, DeliveredMessagesAreAnsweredExactlyOnce) {
  FakeEngine engine;
  HostApiMessenger messenger(engine.api());
  messenger.SetMessageHandler("app/echo", [](const std::vector<uint8_t>& message, BinaryReply reply) {
    reply(std::vector<uint8_t>(message.rbegin(), message.rend()));
    reply(Bytes("second"));  // ignored
  });
  // Drops its reply without calling it; the sender still has to get an answer, an empty one.
  messenger.SetMessageHandler("app/silent", [](const std::vector<uint8_t>&, BinaryReply) {});
  Replies replies;
  const std::string abc = "abc";
  messenger.Deliver("app/echo", reinterpret_cast<const uint8_t*>(abc.data()), abc.size(), &Replies::Record, &replies);
  messenger.Deliver("app/silent", nullptr, 0, &Replies::Record, &replies);
  messenger.Deliver("app/nobody", nullptr, 0, &Replies::Record, &replies);
  messenger.Deliver(nullptr, nullptr, 0, &Replies::Record, &replies);
  // One answer for each delivery, in order: the reversed text without the "second", then an empty
  // one each for the silent handler, the channel without a handler and the null channel name.
  EXPECT_EQ(replies.answers, (std::vector<std::string>{"cba", "", "", ""}));
}

// The standard channels over the messenger: a method call answered by the platform, and a
// listened event stream fed by a platform stream handler.
class SendOnListen : public StreamHandler {
 public:
  std::optional<StreamHandlerError> OnListen(const EncodableValue*, std::unique_ptr<EventSink> events) override {
    // Sent before `OnListen` has returned, so the test also covers an event that arrives while
    // listening is still being set up. The sink is kept only afterwards, for later events.
    events->Success(EncodableMap{{EncodableValue("type"), EncodableValue("status")}});
    sink = std::move(events);
    return std::nullopt;
  }
  std::optional<StreamHandlerError> OnCancel(const EncodableValue*) override {
    sink.reset();
    ++cancels;
    return std::nullopt;
  }
  std::unique_ptr<EventSink> sink;
  int cancels = 0;
};

TEST(HostApiMessengerTest, MethodCallsAndEventStreamsCrossBothWays) {
  FakeEngine engine;
  HostApiMessenger messenger(engine.api());
  ToApplication platform(messenger, engine.platform);

  // The channel object is a temporary; its handler stays registered with the platform's messenger
  // and answers the calls made further down.
  MethodChannel(&platform, "xray_client_windows")
      .SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method_name() == "getXrayStatus") {
          result->Success(EncodableValue("stopped"));
        } else {
          result->NotImplemented();
        }
      });
  auto streams = std::make_unique<SendOnListen>();
  // Taken before ownership moves to the channel, so that the test can still reach the sink and the
  // cancel count.
  SendOnListen* handler = streams.get();
  EventChannel(&platform, "xray_client_windows_events").SetStreamHandler(std::move(streams));

  std::string status;
  bool missing = false;
  MethodChannel app(&messenger, "xray_client_windows");
  app.InvokeMethod("getXrayStatus", nullptr,
                   std::make_unique<MethodResultFunctions>(
                       [&](const EncodableValue& value) { status = std::get<std::string>(value); }, nullptr, nullptr));
  app.InvokeMethod("unknown", nullptr,
                   std::make_unique<MethodResultFunctions>(nullptr, nullptr, [&] { missing = true; }));
  // Checked straight after the calls: with this engine the whole round trip runs inside
  // `InvokeMethod`, with no loop to turn.
  EXPECT_EQ(status, "stopped");
  EXPECT_TRUE(missing);

  std::vector<EncodableValue> events;
  int accepted = 0;
  EventChannel listener(&messenger, "xray_client_windows_events");
  listener.Listen({.on_event = [&](const EncodableValue& event) { events.push_back(event); },
                   .on_listen = [&] { ++accepted; }});
  EXPECT_EQ(accepted, 1);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_NE(handler->sink, nullptr);
  // Uses the sink kept from `OnListen`. It has to come before `Cancel`, which makes the handler
  // give the sink up.
  handler->sink->Success(EncodableValue(int32_t{7}));
  EXPECT_EQ(events.size(), 2u);
  listener.Cancel();
  EXPECT_EQ(handler->cancels, 1);
}

}  // namespace
}  // namespace toolkit

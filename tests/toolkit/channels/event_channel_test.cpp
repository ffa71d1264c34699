/*
 * Checks an event channel between two linked messengers: the application side listens, the
 * platform side's handler receives a sink, and what goes into the sink comes back through the
 * listener's callbacks. On the platform thread this happens within the call, while events from
 * another thread wait until the runner is turned. The fixture keeps the sink and the counters, so
 * a test can act as the platform side and check the listener's view.
 */
#include "toolkit/channels/event_channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/toolkit/channels/channel_test_support.h"

namespace toolkit {
namespace {

// Keeps the latest sink, as a platform-side plugin does.
class KeepingStreamHandler : public StreamHandler {
 public:
  // Both pointers lead into the fixture, because the channel takes ownership of the handler and
  // the test could not reach its members.
  KeepingStreamHandler(std::unique_ptr<EventSink>* sink, int* cancels)
      : sink_(sink), cancels_(cancels) {}

  std::optional<StreamHandlerError> OnListen(const EncodableValue* arguments,
                                             std::unique_ptr<EventSink> events) override {
    // get_if returns null for a null pointer as well as for another type, so a listen without text
    // is accepted.
    const auto* text = std::get_if<std::string>(arguments);
    // On refusal events is destroyed unused and the sink kept earlier stays in place.
    if (text && *text == "refuse") return StreamHandlerError{"REFUSED", "no", EncodableValue()};
    *sink_ = std::move(events);
    return std::nullopt;
  }
  std::optional<StreamHandlerError> OnCancel(const EncodableValue*) override {
    sink_->reset();
    ++*cancels_;
    return std::nullopt;
  }

 private:
  std::unique_ptr<EventSink>* sink_;
  int* cancels_;
};

struct Received {
  std::vector<EncodableValue> events;
  std::vector<std::string> errors;
  int done = 0;
  int accepted = 0;  // listens the other side accepted
};

class EventChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    served.SetStreamHandler(std::make_unique<KeepingStreamHandler>(&sink, &cancels));
  }

  void Listen(const EncodableValue& arguments = EncodableValue()) {
    listener.Listen({[this](const EncodableValue& e) { received.events.push_back(e); },
                     [this](const std::string& code, const std::string&, const EncodableValue&) {
                       received.errors.push_back(code);
                     },
                     [this] { ++received.done; },
                     [this] { ++received.accepted; }},
                    arguments);
  }

  LogCapture log;
  LinkedSides sides;
  EventChannel listener{&sides.application, "xray_client_windows_events"};
  EventChannel served{&sides.platform, "xray_client_windows_events"};
  // Declared after the channels, so a sink still held at the end is destroyed while the messengers
  // exist.
  std::unique_ptr<EventSink> sink;
  int cancels = 0;
  Received received;
};

TEST_F(EventChannelTest, CarriesEventsErrorsAndTheEnd) {
  Listen();
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(received.accepted, 1);
  sink->Success(EncodableMap{{"type", "status"}, {"data", "running"}});
  sink->Error("XRAY", "core exited");
  sink->EndOfStream();
  ASSERT_EQ(received.events.size(), 1u);
  EXPECT_EQ(received.events[0],
            EncodableValue(EncodableMap{{"type", "status"}, {"data", "running"}}));
  EXPECT_EQ(received.errors, std::vector<std::string>{"XRAY"});
  EXPECT_EQ(received.done, 1);
}

TEST_F(EventChannelTest, EventsFromAWorkerArriveOnThePlatformThread) {
  Listen();
  std::thread([this] { sink->Success(int32_t{1}); }).join();
  // The worker has been joined, so the event is already waiting in the runner; RunPending()
  // delivers it on this thread.
  EXPECT_TRUE(received.events.empty());
  sides.runner.RunPending();
  EXPECT_EQ(received.events, std::vector<EncodableValue>{int32_t{1}});
}

TEST_F(EventChannelTest, CancelStopsDelivery) {
  Listen();
  // Moved out so that the second listen does not destroy it when it stores its own sink.
  auto first = std::move(sink);
  Listen();
  EXPECT_NE(sink, nullptr);
  listener.Cancel();
  // Two listens and one cancel give a count of 1, so replacing a listener does not itself call
  // OnCancel.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(sink, nullptr);
  // The sink object is still alive, but its listen is over and the event goes nowhere.
  first->Success("late");
  EXPECT_TRUE(received.events.empty());
}

TEST_F(EventChannelTest, RefusedListenArrivesAsAnError) {
  Listen("refuse");
  EXPECT_EQ(received.errors, std::vector<std::string>{"REFUSED"});
  EXPECT_EQ(received.accepted, 0);
}

TEST_F(EventChannelTest, ListenWithoutAStreamHandlerIsReported) {
  served.SetStreamHandler(nullptr);
  Listen();
  // A missing handler reaches the listener through its error callback, just like a refusal.
  EXPECT_EQ(received.errors, std::vector<std::string>{"NOT_IMPLEMENTED"});
  EXPECT_EQ(received.accepted, 0);
}

}  // namespace
}  // namespace toolkit

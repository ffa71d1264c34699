/*
 * Exercises the plugin channel end to end against a scripted plugin: calls and their arguments go
 * out, and answers, errors and events come back. Replies and events are delivered by the loop and
 * not inside the call that causes them, so each test runs the loop before it looks at the results.
 */
#include "lib/utils/plugin_channel.h"

#include <gtest/gtest.h>

#include "tests/lib/fixtures/engine_fakes.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

class PluginChannelTest : public ::testing::Test {
 protected:
  // Runs the loop dry and expects the future to be done by then. It suits only calls the plugin
  // answers at once; a held one would fail the check.
  template <class T>
  toolkit::Future<T> settled(toolkit::Future<T> future) {
    loop.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    return future;
  }

  toolkit::VirtualTimeLoop loop;
  ScriptedPlugin plugin;
};

TEST_F(PluginChannelTest, AnswersErrorsAndMissingMethodsCrossTheCodec) {
  // 1 << 40 does not fit in 32 bits, so a codec that narrowed integers would lose the value.
  plugin.answer("echo", EncodableMap{{EncodableValue("n"), EncodableValue(int64_t{1} << 40)}});
  auto answer = settled(plugin.channel()->invokeMethod("echo", EncodableValue("x")));
  EXPECT_EQ(std::get<EncodableMap>(answer.get()).at(EncodableValue("n")).IntegerValue(), int64_t{1} << 40);
  EXPECT_EQ(std::get<std::string>(plugin.calls().back().arguments), "x");

  plugin.fail("broken", "TUN_ERROR", "no adapter");
  auto failed = settled(plugin.channel()->invokeMethod("broken"));
  try {
    failed.get();
    FAIL() << "no error";
  } catch (const PlatformChannelException& e) {
    EXPECT_EQ(e.code(), "TUN_ERROR");
    EXPECT_EQ(e.message(), "no adapter");
    EXPECT_EQ(std::string(e.what()), "PlatformException(TUN_ERROR, no adapter)");
  }

  // No answer was scripted for this name, which has to surface as its own exception type and not
  // as a platform error.
  auto missing = settled(plugin.channel()->invokeMethod("unknownMethod"));
  EXPECT_THROW(missing.get(), MissingPluginException);
}

TEST_F(PluginChannelTest, HeldAnswerArrivesLater) {
  plugin.hold("slow");
  auto pending = plugin.channel()->invokeMethod("slow");
  loop.runUntilIdle();
  EXPECT_FALSE(pending.isCompleted());
  // The reply object outlives the call, so the plugin can answer at a later time; the future
  // completes on the next run of the loop.
  plugin.held("slow").front()->Success(EncodableValue(true));
  loop.runUntilIdle();
  ASSERT_TRUE(pending.isCompleted());
  EXPECT_TRUE(std::get<bool>(pending.get()));
}

TEST_F(PluginChannelTest, AcceptedListenIsToldAndEventsArriveOnTheLoop) {
  std::vector<EncodableValue> events;
  int listening = 0;
  plugin.channel()->listenEvents([&](const EncodableValue& event) { events.push_back(event); },
                                 [&] { ++listening; });
  EXPECT_TRUE(plugin.listening());
  EXPECT_EQ(listening, 0) << "told on the loop, not inside the answer";
  loop.runUntilIdle();
  EXPECT_EQ(listening, 1);

  plugin.sendEvent(EncodableMap{{EncodableValue("type"), EncodableValue("status")}});
  // Still empty right after sending, which shows that the event was queued and not handed over
  // directly.
  EXPECT_TRUE(events.empty());
  loop.runUntilIdle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<std::string>(std::get<EncodableMap>(events[0]).at(EncodableValue("type"))), "status");
}

}  // namespace
}  // namespace app::testing

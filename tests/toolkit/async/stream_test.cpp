/*
 * Checks that a stream controller hands values, errors and the end to its listeners through the
 * loop: add(), addError() and close() only queue a delivery, and runUntilIdle() carries it out.
 * What a listener sees therefore depends on its subscription at both moments, when the event is
 * added and when it is delivered.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/async/stream.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

TEST(Stream, BroadcastsAsynchronouslyWithErrorsAndDone) {
  VirtualTimeLoop loop;
  StreamController<std::string> controller;
  std::vector<std::string> a, b;
  auto subA = controller.stream().listen([&](const std::string& v) { a.push_back(v); },
                                         [&](std::exception_ptr) { a.push_back("error"); },
                                         [&] { a.push_back("done"); });
  auto subB = controller.stream().listen([&](const std::string& v) { b.push_back(v); });
  controller.add("one");
  EXPECT_TRUE(a.empty()) << "delivery goes through the loop";
  loop.runUntilIdle();
  controller.addError(std::make_exception_ptr(std::runtime_error("bad")));
  controller.add("two");
  subB.cancel();  // before delivery: b sees nothing more
  loop.runUntilIdle();
  // Closing delivers done, which also ends subA, and makes a later add() throw.
  controller.close();
  loop.runUntilIdle();
  EXPECT_EQ(a, (std::vector<std::string>{"one", "error", "two", "done"}));
  EXPECT_EQ(b, std::vector<std::string>{"one"});
  EXPECT_FALSE(subA.isActive());
  EXPECT_THROW(controller.add("late"), std::logic_error);
}

TEST(Stream, ListenerArrivingLaterMissesEarlierEventsAndHooksTrackListeners) {
  VirtualTimeLoop loop;
  StreamController<int> controller;
  std::vector<std::string> hooks;
  controller.setOnListen([&] { hooks.push_back("listen"); });
  controller.setOnCancel([&] { hooks.push_back("cancel"); });
  // Nobody listens yet and the event is not kept, so seen holds just the 2.
  controller.add(1);
  std::vector<int> seen;
  auto sub = controller.stream().listen([&](const int& v) { seen.push_back(v); });
  controller.add(2);
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<int>{2});
  EXPECT_TRUE(controller.hasListener());
  sub.cancel();
  EXPECT_FALSE(controller.hasListener());
  // Both hooks have run by now, and the cancel hook needed no further turn of the loop.
  EXPECT_EQ(hooks, (std::vector<std::string>{"listen", "cancel"}));
}

}  // namespace
}  // namespace toolkit

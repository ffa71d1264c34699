/*
 * Checks which listeners a notification reaches when they add, remove or notify while it is
 * running, and that setting an equal value notifies nobody.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/foundation/change_notifier.h"

namespace toolkit {
namespace {

TEST(ChangeNotifier, ListenersMayRemoveAndAddDuringANotification) {
  ChangeNotifier n;
  std::vector<std::string> calls;
  ListenerId second = 0;
  n.addListener([&] {
    calls.push_back("first");
    n.removeListener(second);  // not called any more in this round
    // Each round adds one more listener, which waits for the next round. Round two therefore calls
    // "first" and the one added in round one, but not the one it adds itself.
    n.addListener([&] { calls.push_back("added"); });
  });
  second = n.addListener([&] { calls.push_back("second"); });
  n.notifyListeners();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(ChangeNotifier, NestedNotifyAndRemovingItselfAreSafe) {
  ChangeNotifier n;
  int outer = 0, inner = 0;
  ListenerId self = 0;
  self = n.addListener([&] {
    ++outer;
    n.removeListener(self);
    n.notifyListeners();  // nested round: this listener is gone already
  });
  n.addListener([&] { ++inner; });
  // The first listener's nested round calls the second once, then the outer round goes on and
  // calls it again: inner is 2, outer 1.
  n.notifyListeners();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 2);
  n.dispose();
  n.notifyListeners();
  EXPECT_EQ(inner, 2);
  EXPECT_FALSE(n.hasListeners());
}

TEST(ValueNotifier, NotifiesOnlyOnChange) {
  ValueNotifier<int> v(1);
  int calls = 0;
  v.addListener([&] { ++calls; });
  v.setValue(1);
  v.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.value(), 2);
}

}  // namespace
}  // namespace toolkit

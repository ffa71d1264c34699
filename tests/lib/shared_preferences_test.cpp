#include "lib/utils/shared_preferences.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

using StorePtr = std::shared_ptr<platform::PreferenceStore>;

// Whether the store a waiter was given is the one recorded when it resumed.
toolkit::Future<bool> recordedOnResume(std::shared_ptr<SharedPreferences> preferences) {
  StorePtr store = co_await preferences->getInstance();
  co_return store != nullptr && preferences->openedStore() == store;
}

// The start hands the recorded store to the services right after its own wait: an opening that
// answers at once or later must both have recorded it by then.
TEST(SharedPreferencesOpening, TheStoreIsRecordedBeforeAnyWaiterResumes) {
  toolkit::VirtualTimeLoop loop;
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "opened at once" : "opened later");
    auto store = std::make_shared<platform::InMemoryPreferenceStore>();
    toolkit::Completer<StorePtr> opening;
    int opens = 0;
    auto preferences = std::make_shared<SharedPreferences>([&] {
      ++opens;
      if (atOnce) opening.complete(store);
      return opening.future();
    });
    toolkit::Future<bool> first = recordedOnResume(preferences);
    toolkit::Future<bool> second = recordedOnResume(preferences);
    if (!atOnce) {
      loop.runUntilIdle();
      EXPECT_FALSE(preferences->openedStore());
      opening.complete(store);
    }
    loop.runUntilIdle();
    ASSERT_TRUE(first.isCompleted() && second.isCompleted());
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(preferences->openedStore(), store);
    EXPECT_EQ(opens, 1);
  }
}

TEST(SharedPreferencesOpening, AFailedOpeningFailsItsWaitersAndTheNextCallOpensAgain) {
  toolkit::VirtualTimeLoop loop;
  auto store = std::make_shared<platform::InMemoryPreferenceStore>();
  int opens = 0;
  auto preferences = std::make_shared<SharedPreferences>([&]() -> toolkit::Future<StorePtr> {
    if (++opens == 1) return toolkit::Future<StorePtr>::error(std::make_exception_ptr(std::runtime_error("locked")));
    return toolkit::Future<StorePtr>::value(store);
  });
  toolkit::Future<bool> failed = recordedOnResume(preferences);
  loop.runUntilIdle();
  ASSERT_TRUE(failed.isCompleted());
  EXPECT_TRUE(failed.hasError());
  EXPECT_FALSE(preferences->openedStore());
  toolkit::Future<bool> opened = recordedOnResume(preferences);
  loop.runUntilIdle();
  ASSERT_TRUE(opened.isCompleted());
  EXPECT_TRUE(opened.get());
  EXPECT_EQ(opens, 2);
}

}  // namespace
}  // namespace app::testing
